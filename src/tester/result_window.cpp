/*
 * Shows the outcome of a test in a dialog of fixed size: read-only fields, an optional table of
 * answers and an optional warning text. The constructor lays out the upper part once and stores
 * where it ends. SetReview and SetNotSaved change what stands below and call PlaceButtons, which
 * lays that part out again from the stored height and resizes the window. The review lines are
 * kept so that the same table can be opened in a dialog of its own when it does not fit here.
 */
#include "tester/result_window.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/number_text.h"
#include "platform/qt/model_text.h"
#include "tester/score_sum.h"
#include "ui/app_state.h"
#include "ui/error_display.h"
#include "ui/forms.h"
#include "ui/main_commands.h"
#include "ui/screen_fit.h"

namespace kvelta {

namespace {

constexpr int Margin = 12;
constexpr int ColumnWidth = 200;
constexpr int ColumnGap = 16;
// 12 + 200 + 16 = 228, and the full width is 2 * 200 + 16 = 416.
constexpr int RightColumn = Margin + ColumnWidth + ColumnGap;
constexpr int FullWidth = 2 * ColumnWidth + ColumnGap;
// The review needs room for the answers side by side.
constexpr int ReviewWidth = 640;
constexpr int ReviewHeight = 220;
constexpr int MinReviewHeight = 100;

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top,
                  bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    label->move(left, top);
    // No layout manages these labels, so the size must be set here: callers read the label's
    // height to place what comes below it.
    label->adjustSize();
    return label;
}

// A caption above its read-only field.
QLineEdit* MakeField(QWidget* parent, const char* labelName, const QString& caption,
                     const char* editName, int left, int top, int width) {
    QLabel* label = MakeLabel(parent, labelName, caption, left, top);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(editName));
    edit->setReadOnly(true);
    // The field hangs from the caption's real height, so a larger font moves it down. Callers go
    // on from the field's bottom edge rather than from a fixed step.
    edit->setGeometry(left, top + label->height() + 3, width, 21);
    label->setBuddy(edit);
    return edit;
}

QFrame* MakeBevel(QWidget* parent, const char* name, int top) {
    auto* bevel = new QFrame(parent);
    bevel->setObjectName(QString::fromLatin1(name));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(Margin, top, FullWidth, 4);
    return bevel;
}

// The review's rows in `tree`, wrong ones said in words and marked in colour.
void FillReview(QTreeWidget& tree, const QList<TReviewLine>& lines, bool withRight) {
    // Clearing first lets a review be set again without doubling its rows.
    tree.clear();
    QStringList headers{QStringLiteral("№"), QStringLiteral("Вопрос"), QStringLiteral("Ваш ответ")};
    if (withRight) headers << QStringLiteral("Верный ответ");
    headers << QStringLiteral("Итог");
    tree.setColumnCount(static_cast<int>(headers.size()));
    tree.setHeaderLabels(headers);
    // The verdict is the last column: index 3 without the right answers, 4 with them.
    const int verdict = static_cast<int>(headers.size()) - 1;
    for (const TReviewLine& line : lines) {
        auto* item = new QTreeWidgetItem(&tree);
        item->setText(0, QString::number(line.Number));
        item->setText(1, line.Question);
        item->setText(2, line.Given.isEmpty() ? QStringLiteral("(нет ответа)") : line.Given);
        if (withRight) item->setText(3, line.Right);
        item->setText(verdict, line.IsRight ? QStringLiteral("верно")
                                            : (line.Given.isEmpty() ? QStringLiteral("без ответа")
                                                                    : QStringLiteral("неверно")));
        // A line without an answer is coloured too, unless it counts as right.
        if (!line.IsRight)
            for (int column = 0; column < headers.size(); ++column)
                item->setForeground(column, QColor(0xb0, 0, 0));
    }
    // This leaves 510 pixels for the text columns: 170 each when there are three, 255 each when
    // there are two. The 70 taken off is the verdict column.
    const int textWidth = ReviewWidth - 40 - 70 - 20;
    tree.setColumnWidth(0, 32);
    const int columns = withRight ? 3 : 2;
    for (int column = 1; column <= columns; ++column)
        tree.setColumnWidth(column, textWidth / columns);
    tree.setColumnWidth(verdict, 70);
}

QTreeWidget* MakeReviewTree(QWidget* parent) {
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(QStringLiteral("ReviewList"));
    tree->setAccessibleName(QStringLiteral("Ответы по вопросам"));
    tree->setRootIsDecorated(false);
    tree->setWordWrap(true);
    tree->setUniformRowHeights(false);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tree headers stretch their last column by default, which would override the width FillReview
    // gives the verdict.
    tree->header()->setStretchLastSection(false);
    return tree;
}

}  // namespace

TfrmResult::TfrmResult(TAppState& state, TForms& forms, QWidget* parent)
    : QDialog(parent), state_(state), forms_(forms) {
    setObjectName(QStringLiteral("frmResult"));
    setWindowTitle(QStringLiteral("Ваши результаты"));
    // CustomizeWindowHint turns off the default title bar hints, so the title and the close box
    // have to be asked for by name.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    int top = Margin;
    Label1 =
        MakeLabel(this, "Label1", QStringLiteral("Информация о тестировании:"), Margin, top, true);
    top += Label1->height() + 8;
    TitleEdit = MakeField(this, "Label2", QStringLiteral("Название теста:"), "TitleEdit", Margin,
                          top, ColumnWidth);
    ThemeEdit = MakeField(this, "Label3", QStringLiteral("Тема теста:"), "ThemeEdit", RightColumn,
                          top, ColumnWidth);
    // QRect::bottom() is the last pixel row inside the field, so adding 8 leaves 7 rows clear.
    top = TitleEdit->geometry().bottom() + 8;
    FIOEdit = MakeField(this, "Label4", QStringLiteral("Имя и фамилия ученика:"), "FIOEdit", Margin,
                        top, FullWidth);
    top = FIOEdit->geometry().bottom() + 12;
    Bevel1 = MakeBevel(this, "Bevel1", top);
    top += 12;
    Label9 =
        MakeLabel(this, "Label9", QStringLiteral("Результат тестирования:"), Margin, top, true);
    top += Label9->height() + 8;
    NEdit = MakeField(this, "Label5", QStringLiteral("Кол-во вопросов:"), "NEdit", Margin, top,
                      ColumnWidth);
    NRightEdit = MakeField(this, "Label6", QStringLiteral("Кол-во правильных ответов:"),
                           "NRightEdit", RightColumn, top, ColumnWidth);
    top = NEdit->geometry().bottom() + 8;
    TotalEdit = MakeField(this, "Label7", QStringLiteral("Итоговый балл:"), "TotalEdit", Margin,
                          top, ColumnWidth);
    OcenkaEdit = MakeField(this, "Label8", QStringLiteral("Оценка:"), "OcenkaEdit", RightColumn,
                           top, ColumnWidth);
    top = TotalEdit->geometry().bottom() + 12;
    Bevel2 = MakeBevel(this, "Bevel2", top);
    top += 14;

    // Everything above this height is placed once. PlaceButtons starts from it on each call, so
    // repeated calls do not push the buttons further down.
    buttonsTop_ = top;
    ReviewList = MakeReviewTree(this);
    ReviewList->hide();
    ReviewButton = new QPushButton(QStringLiteral("Ответы по вопросам"), this);
    ReviewButton->setObjectName(QStringLiteral("ReviewButton"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a field could
    // then press one.
    ReviewButton->setAutoDefault(false);
    ReviewButton->hide();
    NotSavedLabel = new QLabel(this);
    NotSavedLabel->setObjectName(QStringLiteral("NotSavedLabel"));
    NotSavedLabel->setWordWrap(true);
    NotSavedLabel->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    NotSavedLabel->hide();
    Button2 = new QPushButton(QStringLiteral("Неверные ответы"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    Button1 = new QPushButton(QStringLiteral("Закрыть"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    // Needs the table, the warning and all three buttons to exist, as it moves or hides them.
    PlaceButtons();

    connect(Button2, &QPushButton::clicked, this,
            [this] { RunCommand(state_.Services, this, [this] { Button2Click(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(ReviewButton, &QPushButton::clicked, this, [this] { ReviewButtonClick(); });
    hide();
}

void TfrmResult::SetResults(double rightCount, double totalScore, const QString& grade) {
    const char separator = state_.Services.Regional.DecimalSeparator;
    NRightEdit->setText(QString::fromStdString(FloatToStr(rightCount, separator)));
    TotalEdit->setText(QString::fromStdString(FloatToStr(totalScore, separator)));
    OcenkaEdit->setText(grade);
}

// Differs from the overload above only in the total, whose text comes from the score sum itself
// instead of a double.
void TfrmResult::SetResults(double rightCount, const TScoreSum& score, const QString& grade) {
    const char separator = state_.Services.Regional.DecimalSeparator;
    NRightEdit->setText(QString::fromStdString(FloatToStr(rightCount, separator)));
    TotalEdit->setText(QString::fromStdString(score.Text(separator)));
    OcenkaEdit->setText(grade);
}

// Centring waits until the window is shown, because PlaceButtons may change its size before that.
// Without a visible main window the position is left as it is.
void TfrmResult::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QWidget* owner = MainWidget(forms_); owner && owner->isVisible()) {
        QRect frame = frameGeometry();
        frame.moveCenter(owner->frameGeometry().center());
        move(frame.topLeft());
    }
}

void TfrmResult::PlaceButtons() {
    int top = buttonsTop_;
    const int notSaved = [&] {
        // isHidden tells whether the label itself was hidden. isVisible would also be false while
        // the dialog is not yet shown, and the warning would then get no room.
        if (NotSavedLabel->isHidden()) return 0;
        return NotSavedLabel->heightForWidth(review_.isEmpty() ? FullWidth : ReviewWidth) + 10;
    }();
    // The height of the window without the table: the gap under the table, the warning, the button
    // row of 25 and the bottom margin.
    const int rest = top + 10 + notSaved + 25 + Margin;
    // The review stands on the window where it has room for a few rows;
    // otherwise (large text on a small screen) it opens from a button.
    int reviewHeight = 0;
    if (!review_.isEmpty()) {
        const int room =
            BoundedToScreen(*this, QSize(ReviewWidth, rest + ReviewHeight)).height() - rest;
        // A room of 150 gives a table 150 high and a room of 300 is cut to 220. A room of 80 is
        // under the minimum of 100, so the height stays 0 and the table is hidden.
        if (room >= MinReviewHeight) reviewHeight = std::min(room, ReviewHeight);
    }
    ReviewList->setHidden(reviewHeight == 0);
    // The table and the button that opens it exclude each other; with no review both are hidden.
    ReviewButton->setHidden(review_.isEmpty() || reviewHeight > 0);
    const int width = reviewHeight > 0 ? ReviewWidth : FullWidth;
    if (reviewHeight > 0) {
        ReviewList->setGeometry(Margin, top, width, reviewHeight);
        top += reviewHeight + 10;
    }
    if (!NotSavedLabel->isHidden()) {
        const int height = NotSavedLabel->heightForWidth(width);
        NotSavedLabel->setGeometry(Margin, top, width, height);
        top += height + 10;
    }
    Button2->setGeometry(Margin, top, 120, 25);
    ReviewButton->setGeometry(Margin + 120 + 8, top, 150, 25);
    // Kept to the right edge: at the narrow width it starts at 12 + 416 - 100 = 328, clear of
    // ReviewButton, which ends at 290.
    Button1->setGeometry(Margin + width - 100, top, 100, 25);
    // The window is 440 pixels wide, or 664 with the table.
    setFixedSize(2 * Margin + width, top + 25 + Margin);
}

void TfrmResult::SetReview(const QList<TReviewLine>& lines, bool withRight) {
    // Stored before PlaceButtons, which decides by review_ whether there is a table to make room
    // for, and kept for ReviewButtonClick.
    review_ = lines;
    reviewWithRight_ = withRight;
    FillReview(*ReviewList, lines, withRight);
    PlaceButtons();
}

void TfrmResult::ReviewButtonClick() {
    // The dialog lives on the stack and owns the table, button and layout, so they all go when
    // exec returns and this method ends.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ReviewDialog"));
    dialog.setWindowTitle(QStringLiteral("Ответы по вопросам"));
    QTreeWidget* tree = MakeReviewTree(&dialog);
    FillReview(*tree, review_, reviewWithRight_);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), &dialog);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(tree);
    layout->addWidget(close, 0, Qt::AlignRight);
    dialog.resize(BoundedToScreen(dialog, QSize(ReviewWidth, 2 * ReviewHeight)));
    dialog.exec();
}

// An empty text hides the warning, and with it lifts the block in reject.
void TfrmResult::SetNotSaved(const QString& text) {
    NotSavedLabel->setText(text);
    NotSavedLabel->setAccessibleName(text);
    NotSavedLabel->setHidden(text.isEmpty());
    PlaceButtons();
}

// QDialog sends both Esc and the close box through here; returning without the base call keeps the
// window open.
void TfrmResult::reject() {
    // A result kept nowhere is on this window only: a stray Esc or click on
    // the close box must not take it away.
    if (!NotSavedLabel->isHidden()) return;
    QDialog::reject();
}

// Takes the list from the shared state at the moment of the press, not from the review lines.
void TfrmResult::Button2Click() {
    state_.Services.Messages->Show(
        this, QStringLiteral("Квелта"),
        QStringLiteral("Неверные ответы:") + FromModel(state_.Test.WrongAnswers), TMsgIcon::None,
        mbOK);
}

// accept does not pass through reject, so this button closes the window even while the warning is
// shown.
void TfrmResult::Button1Click() { accept(); }

}  // namespace kvelta
