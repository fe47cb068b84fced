#include "settings/teacher_password_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    // Enter in the field is the teacher's way of confirming here.
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(Password);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(OkButton, &QPushButton::clicked, this, &TTeacherPasswordDlg::OkButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    Password->setFocus();
}

void TTeacherPasswordDlg::OkButtonClick() {
    std::optional<std::string> entered = PasswordBytes(Password->text());
    const TPasswordCheck check = entered
                                     ? CheckPassword(*entered, state_.ProgramOptions.PassString)
                                     : TPasswordCheck::Wrong;
    Wipe(entered);
    if (check == TPasswordCheck::Right) {
        ClearPasswordField(Password);
        accept();
        return;
    }
    const QString text =
        check == TPasswordCheck::Damaged
            ? QStringLiteral("Сохранённый пароль повреждён, и проверить его нельзя. Тест "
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
