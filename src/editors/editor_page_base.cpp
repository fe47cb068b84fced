/*
 * Holds what the editing pages share: the question, weight, help and mark fields, the strip with
 * OK, and the keys. LoadQuestion fills the fields and StoreQuestion reads them back, each leaving
 * the answers to the derived page's LoadAnswers or StoreAnswers. Showing a page goes through
 * setVisible, which snapshots the fields for IsChanged and locks tree dragging and a list of main
 * window commands until the page is hidden. A page is left either by Button1Click, which checks
 * the input and hands it to the package as one command, or by DropPage, which discards it. A
 * derived constructor calls FormCreate once its own widgets exist.
 */
#include "editors/editor_page_base.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "editors/editor_binding.h"
#include "editors/editor_pages.h"
#include "editors/question_marks_row.h"
#include "platform/errors.h"
#include "platform/number_text.h"
#include "platform/qt/model_text.h"
#include "ui/app_state.h"
#include "ui/application_title.h"
#include "ui/error_display.h"
#include "ui/forms.h"
#include "ui/main_commands.h"
#include "ui/package_commands.h"
#include "ui/question_tree.h"

namespace kvelta {

namespace {

const QString kQuestionDefault = QStringLiteral("Впишите в это поле вопрос...");

// The role only picks the colour; without autoFillBackground the widget would not fill its
// background with it. Base is the palette's ground for input fields, so the colour follows the
// palette.
void MakeWhiteGround(QWidget* widget) {
    widget->setAutoFillBackground(true);
    widget->setBackgroundRole(QPalette::Base);
}

// The weight as the model holds it, narrowed to 32 bits. A comma and a point
// are both taken, as package files take them, and the largest weight the
// field shows itself reads back as that weight.
float WeightFromText(const std::string& cp1251) {
    return NearestFloat(StrToFloatAnySeparator(cp1251), cp1251);
}

}  // namespace

// FormShow disables these names and FormHide enables them. Both walk this one list, so a name
// added here is locked and handed back without further changes.
const QList<QString>& TEditorPage::LockedCommands() {
    static const QList<QString> names = {
        QStringLiteral("N7"),
        QStringLiteral("N15"),
        QStringLiteral("N11"),
        QStringLiteral("N13"),
        QStringLiteral("N16"),
        QStringLiteral("N17"),
        QStringLiteral("N18"),
        QStringLiteral("N6"),
        QStringLiteral("SpeedButton3"),
        QStringLiteral("SpeedButton7"),
        QStringLiteral("SpeedButton1"),
        QStringLiteral("bttnAddQuestion"),
        QStringLiteral("SpeedButton2"),
        QStringLiteral("SpeedButton5"),
        QStringLiteral("SpeedButton13"),
    };
    return names;
}

// True when the text is a whole number from 1 to count. With a count of 4, "1" and "4" pass while
// "0" and "5" do not. Text that StrToInt rejects gives false instead of an error, and a count of 0
// accepts nothing.
bool NamesSlot(const std::string& rightAnswer, std::int32_t count) {
    try {
        const std::int32_t n = StrToInt(rightAnswer);
        return n >= 1 && n <= count;
    } catch (const EConvertError&) {
        return false;
    }
}

QLineEdit* NewItemEdit(QWidget* parent, const QString& objectName) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setFrame(false);
    MakeWhiteGround(edit);
    return edit;
}

QPlainTextEdit* NewItemMemo(QWidget* parent, const QString& objectName) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(objectName);
    memo->setFrameShape(QFrame::NoFrame);
    // Tab moves on to the next field instead of typing a tab character into the text.
    memo->setTabChangesFocus(true);
    return memo;
}

// Builds only the shared widgets. Their places come later from FormResize, which keeps stripHeight
// pixels at the bottom for the strip. A derived page appends its answer fields to UpperLayout, so
// they follow the marks row.
TEditorPage::TEditorPage(TAppState& state, TForms& forms, QWidget* parent, const QString& name,
                         int stripHeight)
    : QWidget(parent), state_(state), forms_(forms), stripHeight_(stripHeight) {
    setObjectName(name);
    // A page is a window of its own over the main window's frame.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    // With large text the question's fields may not fit above the strip: they
    // scroll, so that the strip with the weight and OK always stays in view.
    UpperScroll = new QScrollArea(this);
    UpperScroll->setObjectName(QStringLiteral("UpperScroll"));
    UpperScroll->setFrameShape(QFrame::NoFrame);
    UpperScroll->setWidgetResizable(true);
    UpperScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    Bevel1 = new QFrame;
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    UpperScroll->setWidget(Bevel1);
    UpperLayout = new QVBoxLayout(Bevel1);
    UpperLayout->setContentsMargins(8, 8, 8, 8);
    UpperLayout->setSpacing(4);

    QuestionMemo = new QPlainTextEdit(Bevel1);
    QuestionMemo->setObjectName(QStringLiteral("QuestionMemo"));
    QuestionMemo->setTabChangesFocus(true);
    // A hint only: it is never part of the question.
    QuestionMemo->setPlaceholderText(kQuestionDefault);
    // The stretch of 1 lets the question text take spare height, while the marks row below, added
    // without stretch, does not compete for it.
    UpperLayout->addWidget(QuestionMemo, 1);
    MarksRow = new TQuestionMarksRow(Bevel1);
    UpperLayout->addWidget(MarksRow);

    GroupBox1 = new QGroupBox(QStringLiteral("Параметры вопроса"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1Grid = new QGridLayout(GroupBox1);
    GroupBox1Grid->setContentsMargins(8, 0, 8, 3);
    GroupBox1Grid->setVerticalSpacing(2);
    GroupBox1Grid->setAlignment(Qt::AlignVCenter);
    WeightEdit = AddLabelledEdit(GroupBox1Grid, 1, 0, QStringLiteral("WeightEdit"),
                                 QStringLiteral("Сложность ответа:"));

    GroupBox2 = new QGroupBox(QStringLiteral("Помощь"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2Grid = new QGridLayout(GroupBox2);
    GroupBox2Grid->setContentsMargins(8, 0, 8, 3);
    GroupBox2Grid->setVerticalSpacing(2);
    GroupBox2Grid->setAlignment(Qt::AlignVCenter);
    HelpEdit =
        AddLabelledEdit(GroupBox2Grid, 0, 0, QStringLiteral("HelpEdit"), QStringLiteral("Файл:"));
    ContextEdit = AddLabelledEdit(GroupBox2Grid, 1, 0, QStringLiteral("ContextEdit"),
                                  QStringLiteral("Раздел:"));
    HelpBrowseButton = new QPushButton(QStringLiteral("Обзор..."), GroupBox2);
    HelpBrowseButton->setObjectName(QStringLiteral("HelpBrowseButton"));
    HelpBrowseButton->setAutoDefault(false);
    GroupBox2Grid->addWidget(HelpBrowseButton, 0, 2);
    connect(HelpBrowseButton, &QPushButton::clicked, this,
            [this] { RunCommand(state_.Services, this, [this] { HelpBrowseButtonClick(); }); });
    // Wide enough for every weight the field shows, the largest included.
    WeightEdit->setFixedWidth(qMax(
        ShortEditWidth,
        WeightEdit->fontMetrics().horizontalAdvance(QStringLiteral("-3,40282346638529E38")) + 16));

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(75, 25);
    connect(Button1, &QPushButton::clicked, this, &TEditorPage::Button1Click);
}

// The dialog opens in the package's folder, or in StartDir while the package has no file name.
// Cancelling leaves the field as it was.
void TEditorPage::HelpBrowseButtonClick() {
    const QString folder = state_.PacketFileName.isEmpty()
                               ? state_.StartDir
                               : QFileInfo(state_.PacketFileName).absolutePath();
    TFileDialogRequest request;
    request.Caption = QStringLiteral("Файл подсказки");
    request.Directory = folder;
    request.Filter = QStringLiteral("Файлы подсказки (*.html *.htm *.hlp *.txt);;Все файлы (*)");
    const std::optional<QString> chosen = state_.Services.Files->GetOpenFileName(this, request);
    if (!chosen) return;
    const QFileInfo file(*chosen);
    // Only a file lying directly in StartDir is kept by its bare name. For example,
    // StartDir/a.html becomes "a.html", while StartDir/help/a.html is entered with its full path.
    const bool beside = QDir(file.absolutePath()) == QDir(state_.StartDir);
    HelpEdit->setText(beside ? file.fileName() : file.absoluteFilePath());
    HelpEdit->setFocus();
}

// The caption takes `column` and the field the one after it, which is why the browse button can
// stand in column 2 of the help grid. The grid must already belong to a widget, since that widget
// becomes the parent of both.
QLineEdit* TEditorPage::AddLabelledEdit(QGridLayout* grid, int row, int column,
                                        const QString& objectName, const QString& label) {
    QWidget* owner = grid->parentWidget();
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(objectName);
    auto* caption = new QLabel(label, owner);
    caption->setObjectName(objectName + QStringLiteral("Label"));
    caption->setBuddy(edit);
    grid->addWidget(caption, row, column);
    grid->addWidget(edit, row, column + 1);
    return edit;
}

// Clears text only. newQuestion_ and loadedFields_ keep their values, so a caller that ends the
// editing has to reset the flag itself.
void TEditorPage::ResetCommonFields() {
    QuestionMemo->clear();
    WeightEdit->clear();
    HelpEdit->clear();
    ContextEdit->clear();
    MarksRow->GroupEdit->clear();
    MarksRow->NearSetEdit->clear();
}

// Notes which control holds the text that cannot be encoded before passing the error on. The
// exception itself does not tell the field, and Button1Click needs it to set the focus.
std::string TEditorPage::ModelText(QWidget* control, const QString& text) {
    try {
        return ToModel(text);
    } catch (const EEncodingError&) {
        failedControl_ = control;
        throw;
    }
}

std::string TEditorPage::ModelMemoText(QPlainTextEdit* memo) {
    // The raw text keeps every character as typed (a no-break space stays);
    // only the block and line separators become the model's CR LF.
    QString text = memo->document()->toRawText();
    // Qt's raw text parts blocks with U+2029 and line breaks inside a block with U+2028. Both must
    // be replaced, so that "a" and "b" on two lines are stored as "a", CR LF, "b" however the
    // break was typed.
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return ModelText(memo, text);
}

// The inverse of ModelMemoText: each CR LF becomes the single newline at which setPlainText starts
// a new block.
void TEditorPage::ShowMemoText(QPlainTextEdit* memo, const std::string& cp1251) {
    QString text = FromModel(cp1251);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    memo->setPlainText(text);
}

// Loads all or nothing. If any field fails, the page is emptied before the error goes on to the
// caller, so parts of two questions never stand mixed in the fields.
void TEditorPage::LoadQuestion(const TQuestProperties& question) {
    try {
        ShowMemoText(QuestionMemo, question.Question);
        WeightEdit->setText(QString::fromStdString(FloatToStr(
            static_cast<double>(question.Weight), state_.Services.Regional.DecimalSeparator)));
        // setText leaves the cursor at the end, which would scroll a long number so that its first
        // digits are out of sight.
        WeightEdit->setCursorPosition(0);
        HelpEdit->setText(FromModel(question.HelpFile));
        ContextEdit->setText(FromModel(question.HelpContext));
        MarksRow->GroupEdit->setText(FromModel(QuestionGroup(question)));
        MarksRow->NearSetEdit->setText(FromModel(NearDuplicateSet(question)));
        LoadAnswers(question);
    } catch (...) {
        ResetPage();
        throw;
    }
}

// Reads into a copy and assigns it last, so a field that throws leaves `question` untouched.
// Starting from the old question also keeps the values this page has no field for.
void TEditorPage::StoreQuestion(TQuestProperties& question) {
    failedControl_ = nullptr;
    TQuestProperties updated = question;
    updated.Question = ModelMemoText(QuestionMemo);
    updated.Weight = WeightFromText(ModelText(WeightEdit, WeightEdit->text()));
    updated.HelpFile = ModelText(HelpEdit, HelpEdit->text());
    updated.HelpContext = ModelText(ContextEdit, ContextEdit->text());
    SetQuestionGroup(updated, ModelText(MarksRow->GroupEdit, MarksRow->GroupEdit->text()));
    SetNearDuplicateSet(updated, ModelText(MarksRow->NearSetEdit, MarksRow->NearSetEdit->text()));
    StoreAnswers(updated);
    question = std::move(updated);
}

// Shows the reason and leaves the page open with its input. The focus moves only after the message
// has been answered; a null `field` leaves it where it is.
void TEditorPage::Refuse(const QString& message, QWidget* field) {
    state_.Services.Messages->Show(this, QString::fromUtf16(ApplicationTitle), message,
                                   TMsgIcon::None, mbOK);
    if (field) field->setFocus();
}

void TEditorPage::FocusTree() {
    if (forms_.QuestionTree) forms_.QuestionTree->FocusTree();
}

// Checks run from cheap to complete: required fields, then FieldProblem on the fields as they
// stand, then AnswerProblem on the question read from them. The first one that fails ends the
// command with the page still open and the package unchanged.
void TEditorPage::Button1Click() {
    failedControl_ = nullptr;
    const bool done = RunCommand(state_.Services, this, [this] {
        for (QLineEdit* field : RequiredFields()) {
            if (field->text().isEmpty()) {
                state_.Services.Messages->Show(this, QString::fromUtf16(ApplicationTitle),
                                               QStringLiteral("Вы ввели не все параметры!"),
                                               TMsgIcon::None, mbOK);
                RequiredFieldMissing();
                return;
            }
        }
        QWidget* field = nullptr;
        if (const QString problem = FieldProblem(field); !problem.isEmpty())
            return Refuse(problem, field);
        if (!state_.CurrentPacket) return;
        // This refers to a slot in the package's own list. Shrink below can remove that slot, so
        // from there on only the copy may be used.
        TQuestProperties& question = state_.CurrentPacket->Questions[state_.CurrentQuestion];
        TQuestProperties updated = question;
        StoreQuestion(updated);
        if (const QString problem = AnswerProblem(updated, field); !problem.isEmpty())
            return Refuse(problem, field);
        // The flag and the index are saved before the page is cleared. By now `updated` holds the
        // whole input, so ResetPage may empty the fields, and hide() gives back dragging and the
        // locked commands before the package changes.
        const bool added = newQuestion_;
        const std::int32_t index = state_.CurrentQuestion;
        newQuestion_ = false;
        ResetPage();
        hide();
        if (added && index == state_.CurrentPacket->Number - 1) {
            // The type dialog's stand-in becomes the question only now, as
            // one command, so that one undo takes the whole addition back.
            state_.CurrentPacket->Questions.Shrink();
            state_.CurrentPacket->Number -= 1;
            PushInsertQuestions(state_, forms_, index, {std::move(updated)},
                                QStringLiteral("добавление вопроса"));
        } else {
            // Looking at a question and closing it is not a change to the
            // package: nothing is pushed then.
            PushReplaceQuestion(state_, forms_, index, std::move(updated));
        }
        FocusTree();
    });
    // The author sees at once which field holds the character that cannot be stored.
    if (!done && failedControl_) failedControl_->setFocus();
}

// findChildren searches the whole tree below the page, so a derived page's line edits and memos
// are covered without being registered. State that is not in such a field has to come through
// ExtraState, or IsChanged will not notice it.
QStringList TEditorPage::FieldTexts() const {
    QStringList texts;
    for (const QLineEdit* edit : findChildren<QLineEdit*>()) texts << edit->text();
    for (const QPlainTextEdit* memo : findChildren<QPlainTextEdit*>()) texts << memo->toPlainText();
    texts << ExtraState();
    return texts;
}

// Compares with the snapshot taken when the page was shown, so text typed and then put back counts
// as unchanged.
bool TEditorPage::IsChanged() const { return !isHidden() && FieldTexts() != loadedFields_; }

// The flag is read before it is cleared, and the signal goes out last, so its receivers find the
// page already emptied and hidden.
void TEditorPage::DropPage() {
    const bool abandoned = newQuestion_;
    newQuestion_ = false;
    ResetPage();
    hide();
    FocusTree();
    if (abandoned) emit NewQuestionAbandoned();
}

// Asks only when there is input to lose. Any answer other than Yes keeps the page open as it is.
void TEditorPage::EscapePressed() {
    if (IsChanged()) {
        const TModalResult answer = state_.Services.Messages->Show(
            this, QString::fromUtf16(ApplicationTitle) + QStringLiteral(" - Внимание!"),
            QStringLiteral("Закрыть вопрос, не сохраняя внесённых изменений?"), TMsgIcon::Question,
            mbYes | mbNo);
        if (answer != TModalResult::Yes) return;
    }
    DropPage();
}

// Looks this page up by identity in the EditorPages table; a page not listed there gets the
// general "types" section.
QString TEditorPage::GuideSection() const {
    for (const TEditorPageEntry& entry : EditorPages())
        if (entry.Page(forms_) == this) return QString::fromLatin1(entry.GuideSection);
    return QStringLiteral("types");
}

// FormCreate installs this on the page and its child widgets, so keys arrive here before the
// focused field handles them. Returning true keeps the key from the field.
bool TEditorPage::eventFilter(QObject* watched, QEvent* event) {
    // The cast is valid only for key events, so each use tests the event type first and relies on
    // && to stop there.
    const auto isHelpKey = [event] {
        const auto* key = static_cast<QKeyEvent*>(event);
        return key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier;
    };
    // F1 on a page is the page's own help, not the main window's.
    if (event->type() == QEvent::ShortcutOverride && !isHidden() && isHelpKey()) {
        // Accepting the override tells Qt to deliver F1 as an ordinary key press rather than
        // trigger a shortcut. That key press then reaches the next branch, which opens the help.
        event->accept();
        return false;
    }
    if (event->type() == QEvent::KeyPress && !isHidden() && isHelpKey()) {
        RunCommand(state_.Services, this,
                   [this] { state_.Services.Help->ShowGuideSection(this, GuideSection()); });
        return true;
    }
    if (event->type() == QEvent::KeyPress && !isHidden()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Tests for Ctrl among the modifiers instead of comparing for equality, because Enter on
        // the numeric keypad also carries the keypad modifier. Esc below must come without
        // modifiers.
        if (enter && key->modifiers().testFlag(Qt::ControlModifier)) {
            Button1Click();
            return true;
        }
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            EscapePressed();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TEditorPage::FormCreate() {
    // A page created without a parent moves into the main window's client area; one given a parent
    // stays there.
    if (!parentWidget() && forms_.frmMain) setParent(forms_.frmMain->ClientArea());
    // Ctrl+Enter and Esc act from whichever field has the focus.
    installEventFilter(this);
    // Only widgets that exist at this moment get the filter, so a field created later would not
    // react to these keys. Children that are windows of their own are left out.
    for (QWidget* child : findChildren<QWidget*>())
        if (!child->isWindow()) child->installEventFilter(this);
    // An explicit hide keeps the page from appearing together with its parent when the parent is
    // shown.
    hide();
}

// The snapshot is taken here, so the fields must be filled before the page is shown; anything set
// afterwards counts as the author's change.
void TEditorPage::FormShow() {
    loadedFields_ = FieldTexts();
    // The tree may not swap questions under a shown page: its OK stores into
    // CurrentQuestion.
    if (forms_.QuestionTree) forms_.QuestionTree->SetNodeDragEnabled(false);
    if (!forms_.frmMain) return;
    for (const QString& name : LockedCommands()) forms_.frmMain->SetCommandEnabled(name, false);
}

// Undoes FormShow. It enables every listed command without looking at the state it had before the
// page was shown.
void TEditorPage::FormHide() {
    if (forms_.QuestionTree) forms_.QuestionTree->SetNodeDragEnabled(true);
    if (!forms_.frmMain) return;
    for (const QString& name : LockedCommands()) forms_.frmMain->SetCommandEnabled(name, true);
}

// show() and hide() both end up here, so this one override catches both changes. wasShown has to
// be read before the base call alters it. Showing a page that is already shown runs nothing, and
// so the snapshot survives.
void TEditorPage::setVisible(bool visible) {
    // A page never shown nor hidden yet is not "shown": hiding it at creation
    // must not unlock the commands it would hand back.
    const bool wasShown = testAttribute(Qt::WA_WState_ExplicitShowHide) && !isHidden();
    QWidget::setVisible(visible);
    if (visible && !wasShown) FormShow();
    if (!visible && wasShown) FormHide();
}

// With a height of 400 and a strip of 91, the fields get the upper 309 pixels and the strip starts
// at y 309. On a page lower than its strip the upper part shrinks to 0 and the strip's top goes
// negative, which keeps its lower edge at the page's bottom.
void TEditorPage::FormResize() {
    UpperScroll->setGeometry(0, 0, width(), qMax(0, height() - stripHeight_));
    ArrangeStrip(height() - stripHeight_);
}

// Lays the strip out from the left: the parameters at their preferred width, then the help group,
// then OK. The inset is taken off at top and bottom, so a strip of 91 with an inset of 4 gives
// boxes 83 high.
void TEditorPage::PlaceGroupBoxes(int top, int inset, QWidget* panel) {
    const int boxHeight = qMax(0, stripHeight_ - 2 * inset);
    const int box1Width = GroupBox1->sizeHint().width();
    GroupBox1->setGeometry(Margin, top + inset, box1Width, boxHeight);
    int left = Margin + box1Width + Margin;
    int boxTop = top + inset;
    int right = width() - Margin;
    if (panel) {
        panel->setGeometry(left, top, qMax(0, width() - left), stripHeight_);
        // The panel starts where the help group would have stood, and its children count from its
        // corner, so the left edge restarts at 0 and the top at the inset.
        left = 0;
        boxTop = inset;
        right = panel->width() - Margin;
    }
    // The help group takes the room up to the button, within reason on a wide page.
    const int box2Width = qBound(0, right - Button1->width() - 12 - left, MaxHelpBoxWidth);
    GroupBox2->setGeometry(left, boxTop, box2Width, boxHeight);
    // Only x is worked out here; the button keeps the y it already has.
    Button1->move(left + box2Width + 12, Button1->y());
}

void TEditorPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

}  // namespace kvelta
