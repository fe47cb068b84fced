/*
 * Takes the student's first name and surname and, on OK, hands them to the results window together
 * with the current packet's number, title and theme. The results form's edits serve as the shared
 * store: TExamLock reads the student's name for its bar from the same FIOEdit. So forms_.frmResult
 * must exist before OK is pressed. Cancelling, or a failed check, leaves those edits untouched.
 */
#include "tester/login_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "platform/number_text.h"
#include "platform/qt/model_text.h"
#include "tester/cp1251_validator.h"
#include "tester/result_window.h"
#include "ui/app_state.h"
#include "ui/error_display.h"
#include "ui/forms.h"
#include "ui/help_key.h"
#include "ui/main_commands.h"

namespace kvelta {

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

// The edit owns its validator, which is deleted with it. Both names pass through here, so neither
// can gain a character that the log's encoding lacks.
QLineEdit* MakeEdit(QWidget* parent, const char* name, int top) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(8, top, 209, 21);
    edit->setValidator(new TCp1251Validator(edit));
    return edit;
}

// Positions are fixed for the 227 by 151 window: the right button ends at 144 + 75 = 219, and both
// end at 120 + 25 = 145.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int left) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, 120, 75, 25);
    return button;
}

}  // namespace

TfrmLogin::TfrmLogin(TAppState& state, TForms& forms, QWidget* parent)
    : QDialog(parent), state_(state), forms_(forms) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Квелта"));
    // CustomizeWindowHint drops the default title bar hints, so the title and the close button
    // have to be asked for by name.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                   Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(227, 151);

    Label1 = MakeLabel(this, "Label1", QStringLiteral("Введите имя:"), 8, 16);
    NameEdit = MakeEdit(this, "NameEdit", 32);
    Label2 = MakeLabel(this, "Label2", QStringLiteral("Введите фамилию:"), 8, 64);
    LastNameEdit = MakeEdit(this, "LastNameEdit", 80);
    Button1 = MakeButton(this, "Button1", QStringLiteral("OK"), 64);
    Button2 = MakeButton(this, "Button2", QStringLiteral("Отмена"), 144);
    Label1->setBuddy(NameEdit);
    Label2->setBuddy(LastNameEdit);
    // Enter is "OK" (its checks name a missing name), Esc is "Отмена".
    Button1->setDefault(true);
    AddHelpKey(this, state_.Services, guide::Test);

    connect(Button1, &QPushButton::clicked, this,
            [this] { RunCommand(state_.Services, this, [this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    hide();
}

// Runs at each show, so a dialog shown again is centred and focused anew, while the names typed
// before stay in the edits.
void TfrmLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TfrmLogin::FormShow() {
    // Centred over the main window.
    if (const QWidget* owner = MainWidget(forms_); owner && owner->isVisible()) {
        // Works with the outer frames, title bar included, because move() places a window by its
        // frame's corner.
        QRect frame = frameGeometry();
        frame.moveCenter(owner->frameGeometry().center());
        move(frame.topLeft());
    }
    activateWindow();
    NameEdit->setFocus(Qt::OtherFocusReason);
}

// Checks one field at a time and returns at the first empty one, with the focus put there. Only
// emptiness counts: a single blank passes as a name.
void TfrmLogin::Button1Click() {
    if (NameEdit->text().isEmpty()) {
        // No caption of its own: the message box shows the system's default one.
        state_.Services.Messages->Show(this, QString(), QStringLiteral("Вы не ввели имя!"),
                                       TMsgIcon::Warning, mbOK);
        NameEdit->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (LastNameEdit->text().isEmpty()) {
        state_.Services.Messages->Show(this, QStringLiteral("Ошибка"),
                                       QStringLiteral("Вы не ввели фамилию!"), TMsgIcon::Warning,
                                       mbOK);
        LastNameEdit->setFocus(Qt::OtherFocusReason);
        return;
    }

    // The names exactly as typed: blanks around them are kept.
    TfrmResult& results = *forms_.frmResult;
    results.FIOEdit->setText(NameEdit->text() + u' ' + LastNameEdit->text());
    const TPacketInfo* packet = state_.CurrentPacket.get();
    // Without a current packet the number becomes 0 and the texts empty, which also clears what an
    // earlier test left.
    results.NEdit->setText(QString::fromStdString(IntToStr(packet ? packet->Number : 0)));
    results.TitleEdit->setText(packet ? FromModel(packet->Title) : QString());
    results.ThemeEdit->setText(packet ? FromModel(packet->Theme) : QString());
    // Comes last, so the results form is already filled when the caller sees the dialog accepted.
    accept();
}

void TfrmLogin::Button2Click() { reject(); }

}  // namespace kvelta
