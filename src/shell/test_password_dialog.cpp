/*
 * Builds a modal password prompt and runs each password typed through the check its caller
 * supplied. OK refuses an empty password and, when there is a second field, one that differs from
 * it, and only then calls the check. No message from the check accepts the dialog, a message
 * empties the fields and asks again, and an exception is kept while the dialog closes as rejected.
 * A caller therefore has to look at Error() after a rejection to tell a failure from a cancel.
 * Closing clears the fields, so the password reaches the caller only through the check.
 */
#include "shell/test_password_dialog.h"

#include <sodium.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/secret_text.h"
#include "ui/wait_cursor.h"

namespace kvelta {

namespace {

// The bytes the key is derived from: UTF-8 in composed form, so the same
// password typed on another keyboard or terminal gives the same key.
std::string PasswordText(const QLineEdit* field) {
    // For example, "й" entered as U+0439 or as "и" followed by U+0306 gives the same bytes D0 B9
    // after composition.
    QByteArray utf8 = field->text().normalized(QString::NormalizationForm_C).toUtf8();
    std::string bytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    // This array is a second copy of the password. sodium_memzero is not optimised away, as a
    // plain memset just before destruction may be. The returned string is the caller's to wipe.
    sodium_memzero(utf8.data(), static_cast<std::size_t>(utf8.size()));
    return bytes;
}

}  // namespace

TTestPasswordDlg::TTestPasswordDlg(TMode mode, const QString& fileName, TCheck check,
                                   QWidget* parent)
    : QDialog(parent), mode_(mode), check_(std::move(check)) {
    setObjectName(QStringLiteral("TestPasswordDlg"));
    setWindowTitle(mode == TMode::Choose ? QStringLiteral("Пароль пакета для учеников")
                                         : QStringLiteral("Пароль теста"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    PromptLabel = new QLabel(this);
    PromptLabel->setObjectName(QStringLiteral("PromptLabel"));
    // A file name containing < or & must appear literally, not be read as rich text.
    PromptLabel->setTextFormat(Qt::PlainText);
    PromptLabel->setWordWrap(true);
    PromptLabel->setText(
        mode == TMode::Choose
            ? QStringLiteral("Придумайте пароль теста для «%1». Без него пакет нельзя будет "
                             "открыть: сообщите его тем, кто проводит тестирование.")
                  .arg(fileName)
            : QStringLiteral("Пакет «%1» защищён паролем. Введите пароль теста.").arg(fileName));

    auto* passwordLabel = new QLabel(QStringLiteral("&Пароль теста:"), this);
    PasswordEdit = new QLineEdit(this);
    PasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    PasswordEdit->setEchoMode(QLineEdit::Password);
    ShowTypedAsStars(PasswordEdit);
    PasswordEdit->setMinimumWidth(220);
    passwordLabel->setBuddy(PasswordEdit);
    auto* fields = new QGridLayout;
    fields->addWidget(passwordLabel, 0, 0);
    fields->addWidget(PasswordEdit, 0, 1);
    // In Open mode ConfirmEdit stays null, and the other methods test that pointer instead of the
    // mode.
    if (mode == TMode::Choose) {
        auto* confirmLabel = new QLabel(QStringLiteral("П&овторите пароль:"), this);
        ConfirmEdit = new QLineEdit(this);
        ConfirmEdit->setObjectName(QStringLiteral("ConfirmEdit"));
        ConfirmEdit->setEchoMode(QLineEdit::Password);
        ShowTypedAsStars(ConfirmEdit);
        confirmLabel->setBuddy(ConfirmEdit);
        fields->addWidget(confirmLabel, 1, 0);
        fields->addWidget(ConfirmEdit, 1, 1);
    }

    MessageLabel = new QLabel(this);
    MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
    MessageLabel->setTextFormat(Qt::PlainText);
    MessageLabel->setWordWrap(true);
    MessageLabel->setStyleSheet(QStringLiteral("QLabel { color: #b00000; }"));
    MessageLabel->hide();

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Отмена"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // An auto-default button takes over Enter while it has the focus; with this off, Enter still
    // means OK.
    CancelBtn->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PromptLabel);
    layout->addLayout(fields);
    layout->addWidget(MessageLabel);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    connect(OKBtn, &QPushButton::clicked, this, &TTestPasswordDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TTestPasswordDlg::reject);
}

// Each way out of this method wipes the local copies of the password first.
void TTestPasswordDlg::OKBtnClick() {
    std::string password = PasswordText(PasswordEdit);
    if (password.empty()) {
        Wipe(password);
        AskAgain(QStringLiteral("Введите пароль теста."));
        return;
    }
    if (ConfirmEdit) {
        std::string again = PasswordText(ConfirmEdit);
        const bool same = again == password;
        Wipe(again);
        if (!same) {
            Wipe(password);
            AskAgain(QStringLiteral("Пароли не совпадают. Введите пароль дважды ещё раз."));
            return;
        }
    }
    std::optional<QString> problem;
    try {
        // Deriving the key takes about a second.
        TWaitCursor wait;
        problem = check_(password);
    } catch (...) {
        // An exception must not travel through Qt's event loop, so it is stored here and handed
        // over by Error().
        error_ = std::current_exception();
    }
    // Standing after the catch, this runs whether the check returned or threw.
    Wipe(password);
    // Tested before the message: a check that threw leaves `problem` empty, which would otherwise
    // count as acceptance.
    if (error_) {
        done(Rejected);
        return;
    }
    if (problem) {
        AskAgain(*problem);
        return;
    }
    done(Accepted);
}

void TTestPasswordDlg::AskAgain(const QString& message) {
    MessageLabel->setText(message);
    MessageLabel->show();
    ClearPasswordField(PasswordEdit);
    if (ConfirmEdit) ClearPasswordField(ConfirmEdit);
    PasswordEdit->setFocus();
}

// OK, Cancel and the window's close button all end here, since QDialog's reject() calls done().
void TTestPasswordDlg::done(int result) {
    // Nothing typed outlives the dialog.
    ClearPasswordField(PasswordEdit);
    if (ConfirmEdit) ClearPasswordField(ConfirmEdit);
    QDialog::done(result);
}

void TTestPasswordDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    PasswordEdit->setFocus();
}

}  // namespace kvelta
