/*
 * Collects a title and theme for a new package in a window that leaves the main window usable, and
 * puts the new package into the shared state on OK. Showing it saves and switches off a set of
 * main window commands and resets the inputs; hiding it gives those commands their saved states
 * back. OK therefore closes first and sets up the question list afterwards, so that the command
 * states for the empty package are written last. Cancel leaves CurrentPacket as it was.
 */
#include "shell/package_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/model_text.h"
#include "shell/question_list_panel.h"
#include "shell/sealed_package_commands.h"
#include "ui/app_state.h"
#include "ui/application_title.h"
#include "ui/error_display.h"
#include "ui/forms.h"
#include "ui/help_key.h"
#include "ui/main_commands.h"
#include "ui/package_commands.h"

namespace kvelta {

namespace {

// FormShow preselects index 0, so the first entry is also the theme a package gets when the author
// leaves the box alone.
const char* const kThemes[] = {"Алгебра",    "Астрономия", "Биология",     "Геометрия", "История",
                               "Литература", "Право",      "Схемотехника", "Физика",    "Химия",
                               "Экология",   "Экономика",  "Электроника"};

}  // namespace

TOKBottomDlg::TOKBottomDlg(TAppState& state, TForms& forms, QWidget* parent)
    : QDialog(parent), state_(state), forms_(forms) {
    setObjectName(QStringLiteral("OKBottomDlg"));
    setWindowTitle(QStringLiteral("Введите тему"));
    // Without modality the author can still reach the main window, which is why showEvent has to
    // lock the commands.
    setModal(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    hide();

    Label2 = new QLabel(QStringLiteral("&Название:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    PacketTitle = new QLineEdit(this);
    PacketTitle->setObjectName(QStringLiteral("PacketTitle"));
    // QLineEdit stops at 32767 characters by default; this raises the limit to 32767 * 1024 =
    // 33553408.
    PacketTitle->setMaxLength(32767 * 1024);
    Label2->setBuddy(PacketTitle);

    Label1 = new QLabel(QStringLiteral("&Тема теста:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ThemComboBox = new QComboBox(this);
    ThemComboBox->setObjectName(QStringLiteral("ThemComboBox"));
    ThemComboBox->setEditable(true);
    // A typed theme reaches the package through currentText but does not join the list.
    ThemComboBox->setInsertPolicy(QComboBox::NoInsert);
    for (const char* theme : kThemes) ThemComboBox->addItem(QString::fromUtf8(theme));
    Label1->setBuddy(ThemComboBox);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Отмена"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // In a dialog a focused auto-default button takes over Enter. With this off, Enter still means
    // OK while the focus is on Cancel.
    CancelBtn->setAutoDefault(false);
    AddHelpKey(this, state_.Services, guide::Packet);

    auto* fields = new QVBoxLayout;
    fields->addWidget(Label2);
    fields->addWidget(PacketTitle);
    fields->addSpacing(6);
    fields->addWidget(Label1);
    fields->addWidget(ThemComboBox);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Bevel1"));
    frame->setFrameShape(QFrame::StyledPanel);
    // Setting the layout also makes the labels and inputs children of the frame instead of the
    // dialog.
    frame->setLayout(fields);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    // The dialog keeps the size its layout asks for and cannot be resized, so the frame's minimum
    // width below sets how wide it is.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    frame->setMinimumWidth(300);

    connect(OKBtn, &QPushButton::clicked, this,
            [this] { RunCommand(state_.Services, this, [this] { OKBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this,
            [this] { RunCommand(state_.Services, this, [this] { CancelBtnClick(); }); });
}

const QStringList& TOKBottomDlg::LockedCommands() {
    // Everything that could change the tree or CurrentPacket before OK: open,
    // create, add, delete, edit, save and start test.
    static const QStringList names = {QStringLiteral("SpeedButton7"),
                                      QStringLiteral("N15"),
                                      QStringLiteral("SpeedButton1"),
                                      QStringLiteral("N7"),
                                      QStringLiteral("bttnAddQuestion"),
                                      QStringLiteral("N16"),
                                      QStringLiteral("SpeedButton2"),
                                      QStringLiteral("N17"),
                                      QStringLiteral("SpeedButton5"),
                                      QStringLiteral("N18"),
                                      QStringLiteral("SpeedButton3"),
                                      QStringLiteral("N11"),
                                      QStringLiteral("N13"),
                                      QStringLiteral("SpeedButton13"),
                                      QStringLiteral("N6")};
    return names;
}

// Saves the state of each command before switching it off. The locked_ test matters: a second run
// would save the states already switched off, and RestoreCommands would then leave the commands
// disabled.
void TOKBottomDlg::LockCommands() {
    if (locked_ || !forms_.frmMain) return;
    savedStates_.clear();
    for (const QString& name : LockedCommands()) {
        savedStates_.insert(name, forms_.frmMain->IsCommandEnabled(name));
        forms_.frmMain->SetCommandEnabled(name, false);
    }
    locked_ = true;
}

// Writes back exactly what LockCommands saved, whatever has happened to the commands since. Code
// that wants other states must set them after the dialog is hidden.
void TOKBottomDlg::RestoreCommands() {
    if (!locked_) return;
    for (auto it = savedStates_.cbegin(); it != savedStates_.cend(); ++it)
        forms_.frmMain->SetCommandEnabled(it.key(), it.value());
    locked_ = false;
}

void TOKBottomDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimized window is
    // restored. Handling them here would wipe a title the author is still typing.
    if (event->spontaneous()) return;
    LockCommands();
    RunCommand(state_.Services, this, [this] { FormShow(); });
}

void TOKBottomDlg::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // This covers OK, Cancel and the close box alike, since each of them ends in a hide made by
    // the program.
    if (event->spontaneous()) return;
    RestoreCommands();
}

void TOKBottomDlg::keyPressEvent(QKeyEvent* event) {
    // Esc is the Cancel button; the window's close box only hides the dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        CancelBtn->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Resets the inputs at each showing, so nothing typed before a cancel comes back. The title is
// selected so that typing replaces it.
void TOKBottomDlg::FormShow() {
    PacketTitle->setFocus();
    PacketTitle->setText(QStringLiteral("Новый пакет1"));
    PacketTitle->selectAll();
    ThemComboBox->setCurrentIndex(0);
}

void TOKBottomDlg::OKBtnClick() {
    if (PacketTitle->text().isEmpty()) {
        state_.Services.Beep->Beep();
        // OK in the message keeps the dialog open with the commands still locked; the other answer
        // closes it without creating a package.
        const TModalResult answer = state_.Services.Messages->Show(
            this, QString::fromUtf16(ApplicationTitle) + QStringLiteral(" - ошибка"),
            QStringLiteral("Вы не ввели название пакета - повторить?"), TMsgIcon::None,
            mbOK | mbCancel);
        if (answer == TModalResult::OK)
            PacketTitle->setFocus();
        else
            close();
        return;
    }
    auto packet = std::make_unique<TPacketInfo>();
    packet->Title = ToModel(PacketTitle->text());
    packet->Theme = ToModel(ThemComboBox->currentText());
    // A sealed package's testing-only state and pictures go with it.
    UseSealedPackage(state_, nullptr);
    state_.CurrentPacket = std::move(packet);
    // The new package has no file yet. PrintPackage, for one, takes an empty name as a sign to
    // look for pictures in StartDir.
    state_.PacketFileName.clear();
    StartPackageHistory(state_);
    // Closing runs hideEvent and so RestoreCommands at once. Done after the steps below, it would
    // overwrite the command states of the new package with those of the old one.
    close();

    TfrmQuestionList* list = forms_.frmQuestionList;
    IMainCommands* main = forms_.frmMain;
    // FormShow only switches commands on, and ShowPanel calls it only for a hidden panel. A panel
    // already shown thus needs its commands switched off first and FormShow called directly.
    if (list->IsPanelShown()) {
        // The commands take the state of a new, empty package, as if the
        // panel were shown for it now.
        for (const char* name : PackageCommandNames)
            main->SetCommandEnabled(QString::fromLatin1(name), false);
        list->FormShow();
    } else {
        list->ShowPanel();
    }
    // The old nodes must go first: the list takes top-level node 0 as the package node, and a new
    // one is added at the end.
    list->ClearTree();
    list->AddPackageNode(FromModel(state_.CurrentPacket->Title));
    main->SetPacketCaption();
}

void TOKBottomDlg::CancelBtnClick() {
    // The package shown before the command stays current, with its list.
    close();
}

}  // namespace kvelta
