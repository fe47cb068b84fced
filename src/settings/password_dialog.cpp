#include "settings/password_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "settings/access.h"
#include "settings/options.h"
#include "settings/secret_text.h"
#include "settings/teacher_password_dialog.h"
#include "ui/app_state.h"
#include "ui/application_title.h"
#include "ui/forms.h"
#include "ui/help_key.h"

namespace kvelta {

TPasswordDlg::TPasswordDlg(TAppState& state, TForms& forms, QWidget* parent)
    : QDialog(parent), state_(state), forms_(forms) {
    setObjectName(QStringLiteral("PasswordDlg"));
    setWindowTitle(QStringLiteral("Введите пароль"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    Label1 = new QLabel(QStringLiteral("Пароль:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Password = new QLineEdit(this);
    Password->setObjectName(QStringLiteral("Password"));
    Password->setEchoMode(QLineEdit::Password);
    ShowTypedAsStars(Password);
    Password->setMinimumWidth(200);
    Label1->setBuddy(Password);
    StudentCheckBox = new QCheckBox(QStringLiteral("Вход в режиме тестирования"), this);
    StudentCheckBox->setObjectName(QStringLiteral("StudentCheckBox"));
    WaitLabel = new QLabel(this);
    WaitLabel->setObjectName(QStringLiteral("WaitLabel"));

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Enter is OK, Esc is "Отмена" (reject).
    Button1->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Отмена"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto* fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(Password, 0, 1);
    fields->addWidget(StudentCheckBox, 1, 0, 1, 2);
    fields->addWidget(WaitLabel, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Button1, &QPushButton::clicked, this, &TPasswordDlg::Button1Click);
    // Esc and the close box reach reject(); the button goes the same way.
    connect(CancelBtn, &QPushButton::clicked, this, &TPasswordDlg::reject);
    AddHelpKey(this, state_.Services, guide::Password);
    // Only to count the wait down on the screen: whether a try is checked is
    // decided by the clock when OK is pressed.
    auto* countdown = new QTimer(this);
    countdown->setInterval(250);
    connect(countdown, &QTimer::timeout, this, &TPasswordDlg::UpdateWait);
    countdown->start();
    UpdateWait();
    hide();
}

void TPasswordDlg::UpdateWait() {
    const std::int64_t wait =
        state_.TeacherPasswordWaits.WaitMs(state_.Services.Monotonic->NowMs());
    WaitLabel->setVisible(wait > 0);
    if (wait > 0) WaitLabel->setText(TTeacherPasswordDlg::WaitText(wait));
}

void TPasswordDlg::Button1Click() {
    const TOptions& options = state_.ProgramOptions;
    if (StudentCheckBox->isChecked()) {
        // Testing mode does not need the password, so the field is not looked at.
        if (options.StudentMode) {
            state_.StudentSession = true;
            Finish(Accepted);
        } else {
            state_.Services.Messages->Show(this, TitleWord(),
                                           QStringLiteral("Вход в режиме ученика запрещён!"),
                                           TMsgIcon::Information, mbOK);
        }
        return;
    }

    TPasswordWaits& waits = state_.TeacherPasswordWaits;
    // Too early after a wrong try: the text is not looked at, and stays.
    if (waits.WaitMs(state_.Services.Monotonic->NowMs()) > 0) {
        UpdateWait();
        Password->setFocus();
        return;
    }
    std::optional<std::string> entered = PasswordBytes(Password->text());
    // A character outside Windows-1251 cannot be part of any stored password.
    const TPasswordCheck check =
        entered ? CheckPassword(*entered, options.PassString) : TPasswordCheck::Wrong;
    if (check == TPasswordCheck::Right && PasswordNeedsRehash(options.PassString)) {
        // A hash weaker than today's (or a plain password) is replaced now that
        // the password is known; the end of the run stores it.
        try {
            state_.ProgramOptions.PassString = HashPassword(*entered);
        } catch (const std::exception&) {
        }
    }
    Wipe(entered);
    if (check == TPasswordCheck::Right) {
        waits.Right();
        Finish(Accepted);
        UnlockAuthorCommands(state_, forms_);
        return;
    }
    if (check == TPasswordCheck::Damaged) {
        // No typed text can match it; asking again would only mislead.
        state_.Services.Messages->Show(
            this, TitleWord(),
            QStringLiteral("Сохранённый пароль повреждён, и проверить его нельзя. Войти в режиме "
                           "автора не получится: попросите администратора задать пароль заново."),
            TMsgIcon::Warning, mbOK);
        Password->setFocus();
        Password->selectAll();
        return;
    }

    // No attempt runs yet, so the try is only counted, not recorded.
    waits.Wrong(state_.Services.Monotonic->NowMs());
    UpdateWait();
    const TModalResult answer = state_.Services.Messages->Show(
        this, QStringLiteral("Предупреждение!"),
        QStringLiteral("Вы ввели неправильный пароль. Попробуете ещё раз?"), TMsgIcon::None,
        mbYes | mbNo);
    if (answer == TModalResult::Yes) {
        // The typed text stays, selected, so it can be corrected or typed over.
        Password->setFocus();
        Password->selectAll();
        return;
    }
    state_.TerminateRequested = true;
    Finish(Rejected);
}

void TPasswordDlg::CancelBtnClick() {
    state_.TerminateRequested = true;
    Finish(Rejected);
}

void TPasswordDlg::reject() { CancelBtnClick(); }

void TPasswordDlg::Finish(DialogCode result) {
    ClearPasswordField(Password);
    QDialog::done(result);
}

void TPasswordDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    UpdateWait();
    if (QScreen* where = screen()) move(where->availableGeometry().center() - rect().center());
    Password->setFocus();
}

}  // namespace kvelta
