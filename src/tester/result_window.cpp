#include "tester/result_window.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/number_text.h"
#include "platform/qt/model_text.h"
#include "tester/score_sum.h"
#include "ui/app_state.h"
#include "ui/error_display.h"
#include "ui/forms.h"
#include "ui/main_commands.h"

namespace kvelta {

namespace {

constexpr int Margin = 12;
constexpr int ColumnWidth = 200;
constexpr int ColumnGap = 16;
constexpr int RightColumn = Margin + ColumnWidth + ColumnGap;
constexpr int FullWidth = 2 * ColumnWidth + ColumnGap;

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

}  // namespace

TfrmResult::TfrmResult(TAppState& state, TForms& forms, QWidget* parent)
    : QDialog(parent), state_(state), forms_(forms) {
    setObjectName(QStringLiteral("frmResult"));
    setWindowTitle(QStringLiteral("Ваши результаты"));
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

    buttonsTop_ = top;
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
    PlaceButtons();

    connect(Button2, &QPushButton::clicked, this,
            [this] { RunCommand(state_.Services, this, [this] { Button2Click(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    hide();
}

void TfrmResult::SetResults(double rightCount, double totalScore, const QString& grade) {
    const char separator = state_.Services.Regional.DecimalSeparator;
    NRightEdit->setText(QString::fromStdString(FloatToStr(rightCount, separator)));
    TotalEdit->setText(QString::fromStdString(FloatToStr(totalScore, separator)));
    OcenkaEdit->setText(grade);
}

void TfrmResult::SetResults(double rightCount, const TScoreSum& score, const QString& grade) {
    const char separator = state_.Services.Regional.DecimalSeparator;
    NRightEdit->setText(QString::fromStdString(FloatToStr(rightCount, separator)));
    TotalEdit->setText(QString::fromStdString(score.Text(separator)));
    OcenkaEdit->setText(grade);
}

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
    if (!NotSavedLabel->isHidden()) {
        const int height = NotSavedLabel->heightForWidth(FullWidth);
        NotSavedLabel->setGeometry(Margin, top, FullWidth, height);
        top += height + 10;
    }
    Button2->setGeometry(Margin, top, 120, 25);
    Button1->setGeometry(Margin + FullWidth - 100, top, 100, 25);
    setFixedSize(2 * Margin + FullWidth, top + 25 + Margin);
}

void TfrmResult::SetNotSaved(const QString& text) {
    NotSavedLabel->setText(text);
    NotSavedLabel->setAccessibleName(text);
    NotSavedLabel->setHidden(text.isEmpty());
    PlaceButtons();
}

void TfrmResult::reject() {
    // A result kept nowhere is on this window only: a stray Esc or click on
    // the close box must not take it away.
    if (!NotSavedLabel->isHidden()) return;
    QDialog::reject();
}

void TfrmResult::Button2Click() {
    state_.Services.Messages->Show(
        this, QStringLiteral("Квелта"),
        QStringLiteral("Неверные ответы:") + FromModel(state_.Test.WrongAnswers), TMsgIcon::None,
        mbOK);
}

void TfrmResult::Button1Click() { accept(); }

}  // namespace kvelta
