#include "shell/question_preview.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

#include "platform/qt/model_text.h"
#include "shell/question_list_panel.h"
#include "tester/answer_check.h"
#include "ui/app_state.h"
#include "ui/error_display.h"
#include "ui/forms.h"
#include "ui/main_commands.h"
#include "ui/screen_fit.h"

namespace kvelta {

namespace {

// The tester's question page at the pupil's designed type size: the number,
// the question above the answer box, the box where the factories build.
constexpr int PageWidth = 690;
constexpr int MemoTop = 40;
constexpr int MemoHeight = 57;
constexpr int GroupBoxTop = 90;
constexpr int GroupBoxHeight = 315;
constexpr int BelowGroupBox = 11;

QFont QuestionFont() {
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(16);
    return font;
}

}  // namespace

TfrmQuestionPreview::TfrmQuestionPreview(const TPacketInfo& packet, std::int32_t index,
                                         QWidget* parent)
    : QDialog(parent), question_(packet.Questions[index]) {
    setObjectName(QStringLiteral("frmQuestionPreview"));
    setWindowTitle(QStringLiteral("Просмотр - ") + FromModel(packet.Title) + QStringLiteral(" - ") +
                   QString::number(index + 1));

    QuestionArea = new QScrollArea(this);
    QuestionArea->setObjectName(QStringLiteral("QuestionArea"));
    QuestionArea->setFrameShape(QFrame::NoFrame);
    QuestionArea->setWidgetResizable(false);
    QuestionPage = new QWidget;
    QuestionPage->setObjectName(QStringLiteral("QuestionPage"));
    QuestionArea->setWidget(QuestionPage);

    QuestNumberLabel = new QLabel(QStringLiteral("Вопрос ") + QString::number(index + 1) +
                                      QStringLiteral(" из ") + QString::number(packet.Number),
                                  QuestionPage);
    QuestNumberLabel->setObjectName(QStringLiteral("QuestNumberLabel"));
    QuestNumberLabel->setFont(QuestionFont());
    QuestNumberLabel->move(8, 16);
    QuestNumberLabel->adjustSize();

    QuestionMemo = new QPlainTextEdit(QuestionPage);
    QuestionMemo->setObjectName(QStringLiteral("QuestionMemo"));
    QuestionMemo->setFont(QuestionFont());
    QuestionMemo->setReadOnly(true);
    QuestionMemo->setFrameShape(QFrame::NoFrame);
    QuestionMemo->setBackgroundRole(QPalette::Window);
    QuestionMemo->viewport()->setBackgroundRole(QPalette::Window);
    QuestionMemo->setFocusPolicy(Qt::NoFocus);
    QuestionMemo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QuestionMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QuestionMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    NoticeLabel = new QLabel(this);
    NoticeLabel->setObjectName(QStringLiteral("NoticeLabel"));
    NoticeLabel->setWordWrap(true);
    NoticeLabel->hide();

    VerdictLabel = new QLabel(this);
    VerdictLabel->setObjectName(QStringLiteral("VerdictLabel"));
    VerdictLabel->setWordWrap(true);
    CheckButton = new QPushButton(QStringLiteral("Проверить"), this);
    CheckButton->setObjectName(QStringLiteral("CheckButton"));
    CheckButton->setToolTip(
        QStringLiteral("Показать, засчитал бы тест этот ответ. Ничего не записывается."));
    CloseButton = new QPushButton(QStringLiteral("Закрыть"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    // Enter in a typed answer checks it; a sequence list or a drop-down keeps its keys.
    CheckButton->setDefault(true);
    CloseButton->setAutoDefault(false);
    connect(CheckButton, &QPushButton::clicked, this, [this] { CheckButtonClick(); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 0, 0);
    buttons->addWidget(VerdictLabel, 1);
    buttons->addWidget(CheckButton);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 8);
    layout->addWidget(QuestionArea, 1);
    layout->addWidget(NoticeLabel);
    NoticeLabel->setContentsMargins(8, 0, 0, 0);
    layout->addLayout(buttons);

    BuildQuestion();
}

void TfrmQuestionPreview::BuildQuestion() {
    // As the tester lays the page out: the memo grows to the whole question
    // and pushes the answers down.
    const QString text = FromModel(question_.Question);
    QuestionMemo->setPlainText(text);
    const int margin = static_cast<int>(std::ceil(QuestionMemo->document()->documentMargin()));
    const int memoWidth = 665;
    const int needed =
        WrappedTextHeight(QuestionMemo->font(), text, memoWidth - 2 * margin) + 2 * margin + 2;
    QuestionMemo->setGeometry(16, MemoTop, memoWidth, std::max(MemoHeight, needed));
    const int shift = std::max(0, MemoTop + needed + 4 - GroupBoxTop);

    auto* groupBox = new TAnswerGroupBox(QStringLiteral("Варианты ответов"), QuestionPage);
    groupBox->setObjectName(QStringLiteral("AnswerGroupBox"));
    groupBox->setFont(AnswerFont(12));
    groupBox->setGeometry(8, GroupBoxTop + shift, 675, GroupBoxHeight);

    TQuestionCanvas canvas;
    canvas.Window = QuestionPage;
    canvas.GroupBox = groupBox;
    canvas.AnswerControls = &controls_;
    canvas.Shift = shift;
    try {
        if (TControlFactory factory = FactoryFor(question_.Type)) factory(question_, canvas);
    } catch (const std::exception& error) {
        // What was built stays, as on the tester; the teacher learns why the rest is missing.
        NoticeLabel->setText(QString::fromUtf8(error.what()));
        NoticeLabel->show();
    }
    groupBox->resize(groupBox->width(), std::max(GroupBoxHeight, canvas.GroupHeight));
    const int pageHeight = groupBox->geometry().bottom() + 1 + BelowGroupBox;
    QuestionPage->resize(PageWidth, pageHeight);
    // The whole page when the screen has room for it; otherwise it scrolls
    // and the buttons stay on the screen.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int below = layout()->sizeHint().height() - QuestionArea->sizeHint().height();
    resize(BoundedToScreen(
        *this, QSize(PageWidth + scrollBar + 12, pageHeight + std::max(0, below) + scrollBar)));
    if (canvas.FirstControl) canvas.FirstControl->setFocus(Qt::OtherFocusReason);
}

bool TfrmQuestionPreview::CheckButtonClick() {
    const TStudentAnswer given = GatherStudentAnswer(question_, controls_, *QuestionPage);
    const bool none = !given.CheckedSlot && (!given.Text || given.Text->empty()) &&
                      std::all_of(given.Texts.begin(), given.Texts.end(),
                                  [](const std::string& text) { return text.empty(); });
    bool right = false;
    try {
        right = CheckAnswer(question_, given, false);
    } catch (const std::exception&) {
        // A select question whose key is not a number: the tester counts every answer wrong.
        right = false;
    }
    if (right)
        VerdictLabel->setText(QStringLiteral("Ответ верный: тест засчитал бы его."));
    else if (none)
        VerdictLabel->setText(
            QStringLiteral("Ответ не дан: тест счёл бы его неверным. Дайте ответ и нажмите "
                           "«Проверить»."));
    else
        VerdictLabel->setText(QStringLiteral("Ответ неверный: тест не засчитал бы его."));
    return right;
}

namespace {

bool TeacherWorksOnPackage(const TAppState& state, const IMainCommands& main) {
    if (state.StudentSession || !state.CurrentPacket) return false;
    // "Редактировать" stands for an edited package with no page shown over
    // the list; "Начать" for a sealed one opened by the teacher.
    if (state.SealedPackage) return main.IsCommandEnabled(QStringLiteral("N6"));
    return main.IsCommandEnabled(QStringLiteral("N18"));
}

// The selected question's index; -1 for none, and for the package's own node.
int SelectedQuestion(const TAppState& state, const TForms& forms) {
    if (!forms.frmQuestionList || !state.CurrentPacket) return -1;
    const QTreeWidgetItem* node = forms.frmQuestionList->SelectedNode();
    if (!node || !node->parent()) return -1;
    const int index = node->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(node));
    return index < state.CurrentPacket->Number ? index : -1;
}

}  // namespace

void PreviewSelectedQuestion(TAppState& state, TForms& forms, QWidget* parent) {
    if (!forms.frmMain || !TeacherWorksOnPackage(state, *forms.frmMain)) return;
    const int index = SelectedQuestion(state, forms);
    if (index < 0) return;
    TfrmQuestionPreview preview(*state.CurrentPacket, index, parent);
    preview.exec();
}

void FollowPreviewConditions(QAction* item, TAppState& state, TForms& forms) {
    const auto refresh = [item, &state, &forms] {
        item->setEnabled(forms.frmMain && TeacherWorksOnPackage(state, *forms.frmMain) &&
                         SelectedQuestion(state, forms) >= 0);
    };
    const auto update = [item, &forms, refresh] {
        // The list is made after the menu: its selection is followed from
        // the first change of the commands after that.
        if (forms.frmQuestionList) {
            QTreeWidget* tree = forms.frmQuestionList->treeQuestion;
            if (!tree->property("previewFollowed").toBool()) {
                tree->setProperty("previewFollowed", true);
                QObject::connect(tree, &QTreeWidget::itemSelectionChanged, item, refresh);
            }
        }
        refresh();
    };
    // The commands followed belong to the main window, above the item's menu.
    QObject* root = item;
    while (root->parent()) root = root->parent();
    for (const char* name : {"N18", "N6"})
        if (auto* other = root->findChild<QAction*>(QString::fromLatin1(name)))
            QObject::connect(other, &QAction::changed, item, update);
    update();
}

}  // namespace kvelta
