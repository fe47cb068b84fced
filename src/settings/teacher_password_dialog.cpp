/*
 * Asks for the teacher's password in a modal window and accepts only when it matches the options'
 * PassString. Pressing OK first consults the waits kept in the application state, then converts,
 * checks and wipes the text; a wrong try starts a new wait, and a timer keeps its countdown on the
 * screen. Because the waits belong to the state and not to the dialog, closing and reopening the
 * window does not reset them.
 */
#include "settings/teacher_password_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>
#include <string>

#include "settings/options.h"
#include "settings/secret_text.h"
#include "ui/app_state.h"
#include "ui/application_title.h"

namespace kvelta {

TTeacherPasswordDlg::TTeacherPasswordDlg(TAppState& state, QWidget* parent)
    : QDialog(parent), state_(state) {
    setObjectName(QStringLiteral("TeacherPasswordDlg"));
    setWindowTitle(QStringLiteral("Введите пароль учителя"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    auto* prompt = new QLabel(
        QStringLiteral("Завершить тест досрочно может только учитель.\nВведите пароль учителя:"),
        this);
    Password = new QLineEdit(this);
    Password->setObjectName(QStringLiteral("Password"));
    Password->setEchoMode(QLineEdit::Password);
    ShowTypedAsStars(Password);
    Password->setMinimumWidth(220);
    prompt->setBuddy(Password);
    WaitLabel = new QLabel(this);
    WaitLabel->setObjectName(QStringLiteral("WaitLabel"));

    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    // Enter in the field is the teacher's way of confirming here.
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    // Without this, Cancel would become the default button while it has the focus, and Enter would
    // then cancel instead of confirming.
    CancelButton->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(Password);
    layout->addWidget(WaitLabel);
    layout->addLayout(buttons);
    // Ties the window to the layout's size hint, so it grows and shrinks as the wait label appears
    // and goes.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(OkButton, &QPushButton::clicked, this, &TTeacherPasswordDlg::OkButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Only to count the wait down on the screen: whether a try is checked is
    // decided by the clock when OK is pressed.
    auto* countdown = new QTimer(this);
    countdown->setInterval(250);
    connect(countdown, &QTimer::timeout, this, &TTeacherPasswordDlg::UpdateWait);
    countdown->start();
    // Sets the label before the first timer tick, so a wait left from an earlier dialog shows at
    // once.
    UpdateWait();
    Password->setFocus();
}

void TTeacherPasswordDlg::UpdateWait() {
    const std::int64_t wait =
        state_.TeacherPasswordWaits.WaitMs(state_.Services.Monotonic->NowMs());
    WaitLabel->setVisible(wait > 0);
    if (wait > 0) WaitLabel->setText(WaitText(wait));
}

QString TTeacherPasswordDlg::WaitText(std::int64_t waitMs) {
    // Rounds up to whole seconds: 1 ms and 1000 ms both give 1, 1001 ms gives 2. The text
    // therefore does not say 0 while a wait is still running.
    return QStringLiteral("Следующая попытка через %1 с").arg((waitMs + 999) / 1000);
}

void TTeacherPasswordDlg::OkButtonClick() {
    TPasswordWaits& waits = state_.TeacherPasswordWaits;
    // Too early after a wrong try: the text is not looked at, and stays.
    if (waits.WaitMs(state_.Services.Monotonic->NowMs()) > 0) {
        UpdateWait();
        Password->setFocus();
        return;
    }
    std::optional<std::string> entered = PasswordBytes(Password->text());
    // Text that Windows-1251 cannot hold counts as a wrong try, with the same wait as any other.
    const TPasswordCheck check =
        entered ? CheckPassword(*entered, state_.ProgramOptions.PassString) : TPasswordCheck::Wrong;
    // Wiped before the branches, so the bytes are gone before a message box can hold this function
    // open.
    Wipe(entered);
    if (check == TPasswordCheck::Right) {
        waits.Right();
        ClearPasswordField(Password);
        accept();
        return;
    }
    // A damaged hash is no guess: nothing to slow down.
    if (check == TPasswordCheck::Wrong) {
        // The wait is measured on the monotonic clock, which changes to the system time do not
        // move; OnWrong gets the calendar time instead. The wait starts before the message below
        // opens, so time spent reading it counts.
        waits.Wrong(state_.Services.Monotonic->NowMs());
        if (waits.OnWrong) waits.OnWrong(state_.Services.Clock->Now().toMSecsSinceEpoch());
        UpdateWait();
    }
    const QString text = check == TPasswordCheck::Damaged
                             ? QStringLiteral(
                                   "Сохранённый пароль повреждён, и проверить его нельзя. Тест "
                                   "продолжается; попросите администратора задать пароль заново.")
                             : QStringLiteral("Пароль неверный. Тест продолжается.");
    state_.Services.Messages->Show(this, QString::fromUtf16(ApplicationTitle), text,
                                   TMsgIcon::Warning, mbOK);
    Password->setFocus();
    Password->selectAll();
}

bool AskTeacherPassword(TAppState& state, QWidget* parent) {
    TTeacherPasswordDlg dialog(state, parent);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace kvelta
