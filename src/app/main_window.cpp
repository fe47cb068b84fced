/*
 * Runs the main window: it builds the menu, tool bar and status bar, and carries out the commands
 * that open, save, edit and close a package. Menu items and buttons reach their handlers through
 * RunHandler(), and their enabled state is switched by object name through the commands_ table.
 * The package, its file name and its undo history live in the shared state_, while guard_ is
 * consulted before files are opened or written and keeps the recovery copy. Commands that would
 * replace or leave the package ask ConfirmDiscardChanges() first, and an opened or recovered
 * package is displayed by ShowCurrentPackage().
 */
#include "app/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>

#include "app/about_box.h"
#include "app/client_area.h"
#include "app/data_folder.h"
#include "app/package_guard.h"
#include "app/recent_files.h"
#include "classroom/class_window.h"
#include "editors/editor_binding.h"
#include "editors/editor_page_base.h"
#include "editors/editor_pages.h"
#include "model/packet_file.h"
#include "model/question_kind.h"
#include "model/recovery_copy.h"
#include "platform/qt/help_files.h"
#include "platform/qt/model_text.h"
#include "settings/options_window.h"
#include "shell/exchange_commands.h"
#include "shell/package_dialog.h"
#include "shell/print_commands.h"
#include "shell/question_list_panel.h"
#include "shell/question_preview.h"
#include "shell/question_type_dialog.h"
#include "shell/sealed_package_commands.h"
#include "shell/statistics_window.h"
#include "shell/test_settings_dialog.h"
#include "tester/used_time.h"
#include "ui/app_state.h"
#include "ui/error_display.h"
#include "ui/forms.h"
#include "ui/icons.h"
#include "ui/package_commands.h"
#include "ui/screen_fit.h"

namespace kvelta {

namespace {

const QString kStartCaption = QStringLiteral("Ловара");

QString Title() { return QString::fromUtf16(ApplicationTitle); }

}  // namespace

TfrmMain::TfrmMain(TAppState& state, TForms& forms, QWidget* parent)
    : QMainWindow(parent), state_(state), forms_(forms) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(kStartCaption);
    setWindowIcon(ProgramIcon());
    // As designed, unless the screen is smaller (large text on a small
    // screen): the menu and the tool bar must stay on it.
    setMinimumSize(BoundedToScreen(*this, QSize(760, 580)));
    resize(BoundedToScreen(*this, QSize(772, 580)));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centres the window in the part of the screen that panels leave free. On a free area of
        // 1920 by 1040 at the origin, a window of 772 by 580 lands at 574, 230.
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // The tool bar and menu are fixed parts of the window, not optional panels.
    setContextMenuPolicy(Qt::NoContextMenu);

    clientArea_ = new TClientArea(this);
    setCentralWidget(clientArea_);

    // Made before the menu, because BuildMenu() fills the submenu of recent files from it.
    recent_ =
        std::make_unique<TRecentFiles>(UserDataFolder() + QStringLiteral("/recent-files.txt"));
    BuildMenu();
    BuildToolBar();

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(true);
    statusPanel_ = new QLabel(bar);
    statusPanel_->setObjectName(QStringLiteral("StatusBarPanel0"));
    statusPanel_->setTextFormat(Qt::PlainText);
    bar->addWidget(statusPanel_, 1);
    setStatusBar(bar);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Once a second: the time left is shown in minutes and seconds, and the
    // time used is saved every few seconds. What a tick sees is the time the
    // test has used by the monotonic clock, not a count of ticks.
    Timer1->setInterval(TimeTickMs);
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, [this] { RunHandler(&TfrmMain::Timer1Timer); });

    // The guard is made after the start values are set. Until then guard_ is null, which is why
    // SetPacketCaption() tests it.
    FormCreate();
    guard_ = std::make_unique<TPackageGuard>(state_, this);
}

TfrmMain::~TfrmMain() {
    // The package is released while the guard still exists, and the guard goes while the window it
    // was given is still whole.
    FormDestroy();
    guard_.reset();
}

// The paths derive from the folder the process was started in, taken before any package changes
// the current folder. The log's name is provisional: UseResultsFolder() replaces it once the
// options are known.
void TfrmMain::FormCreate() {
    state_.StartDir = QDir::currentPath();
    state_.MainHelpFile = state_.StartDir + QStringLiteral("/Test.hlp");
    state_.ApplicationHelpFile = state_.MainHelpFile;
    state_.LogFileName = state_.StartDir + QStringLiteral("/test.log");
}

void TfrmMain::FormDestroy() {
    UseSealedPackage(state_, nullptr);
    state_.CurrentPacket.reset();
}

// Creates an item and files it in commands_ under its object name, which is how
// SetCommandEnabled() finds it later. A name must therefore be unique among menu items, buttons
// and gaps: a second insert under one name would take the first control out of reach. Without a
// handler the item is left unconnected.
QAction* TfrmMain::AddMenuItem(QMenu* menu, const char* name, const QString& caption,
                               const char* icon, void (TfrmMain::*handler)()) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    if (icon) action->setIcon(ThemedIcon(icon));
    if (handler)
        connect(action, &QAction::triggered, this, [this, handler] { RunHandler(handler); });
    menu->addAction(action);
    commands_.insert(action->objectName(), action);
    return action;
}

void TfrmMain::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto addMenu = [&](const char* name, const QString& caption) {
        QMenu* menu = bar->addMenu(caption);
        menu->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    auto addSeparator = [&](QMenu* menu, const char* name) {
        menu->addSeparator()->setObjectName(QString::fromLatin1(name));
    };

    QMenu* file = addMenu("N1", QStringLiteral("&Файл"));
    AddMenuItem(file, "N7", QStringLiteral("&Новый..."), "document-new", &TfrmMain::N7Click)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    addSeparator(file, "N8");
    QAction* open = AddMenuItem(file, "N15", QStringLiteral("&Открыть..."), "document-open",
                                &TfrmMain::SpeedButton7Click);
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    recentMenu_ = file->addMenu(QStringLiteral("Недавние &файлы"));
    recentMenu_->setObjectName(QStringLiteral("RecentFiles"));
    recentMenu_->menuAction()->setObjectName(QStringLiteral("RecentFilesItem"));
    // Opening from the list is opening: allowed exactly when "Открыть..." is.
    connect(open, &QAction::changed, this,
            [this, open] { recentMenu_->menuAction()->setEnabled(open->isEnabled()); });
    // The empty submenu is filled at once, so that it shows the stored names or its placeholder
    // before any package is opened.
    RefreshRecentMenu();
    addSeparator(file, "N14");
    AddMenuItem(file, "N11", QStringLiteral("&Сохранить"), "document-save",
                &TfrmMain::SpeedButton3Click)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    QAction* saveAs = AddMenuItem(file, "N13", QStringLiteral("Сохранить &как..."),
                                  "document-save-as", &TfrmMain::N13Click);
    addSeparator(file, "N25");
    QAction* import = AddMenuItem(file, "N23", QStringLiteral("&Импорт..."), "document-import",
                                  &TfrmMain::N23Click);
    QAction* exportItem = AddMenuItem(file, "N24", QStringLiteral("&Экспорт..."), "document-export",
                                      &TfrmMain::N24Click);
    QAction* seal =
        AddMenuItem(file, "PrepareForStudents", QStringLiteral("Подготовить для &учеников..."),
                    "document-encrypt", &TfrmMain::PrepareForStudentsClick);
    QAction* print = AddMenuItem(file, "PrintTest", QStringLiteral("&Печать..."), "document-print",
                                 &TfrmMain::PrintTestClick);
    print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    // Exchange works on the package as a whole, as saving does, so the items
    // follow Save As wherever that is switched (the question list, the
    // editing pages, the package dialog, testing mode).
    connect(saveAs, &QAction::changed, this, [saveAs, import, exportItem, seal, print] {
        import->setEnabled(saveAs->isEnabled());
        // The signal comes with any change of Save As, not just its enabled state. Repeating the
        // same value is harmless, and since nothing here changes Save As in turn, there is no
        // loop.
        exportItem->setEnabled(saveAs->isEnabled());
        seal->setEnabled(saveAs->isEnabled());
        print->setEnabled(saveAs->isEnabled());
    });
    addSeparator(file, "N12");
    AddMenuItem(file, "N9", QStringLiteral("В&ыход"), "application-exit", &TfrmMain::N9Click);

    QMenu* edit = addMenu("N10", QStringLiteral("&Правка"));
    AddMenuItem(edit, "N16", QStringLiteral("&Добавить"), "list-add",
                &TfrmMain::bttnAddQuestionClick);
    AddMenuItem(edit, "N17", QStringLiteral("&Удалить"), "list-remove",
                &TfrmMain::SpeedButton2Click);
    AddMenuItem(edit, "N18", QStringLiteral("&Редактировать"), "document-edit",
                &TfrmMain::SpeedButton5Click);
    // Comes after the delete item, which BuildHistoryMenu() looks up as N17 and uses without a
    // null test.
    BuildHistoryMenu(edit);

    QMenu* options = addMenu("N2", QStringLiteral("&Опции"));
    AddMenuItem(options, "N22", QStringLiteral("&Опции"), "preferences-system",
                &TfrmMain::SpeedButton8Click);

    QMenu* test = addMenu("N3", QStringLiteral("&Тест"));
    QAction* begin = AddMenuItem(test, "N6", QStringLiteral("&Начать"), "media-playback-start",
                                 &TfrmMain::SpeedButton13Click);
    // A class takes the test when a pupil here could: it follows "Начать".
    QAction* runClass = test->addAction(QStringLiteral("Провести в &классе..."), this, [this] {
        RunCommand(state_.Services, this, [this] { RunClass(state_, this); });
    });
    runClass->setObjectName(QStringLiteral("RunClass"));
    // This item is not in commands_, so SetCommandEnabled() cannot reach it; it changes when N6
    // does.
    connect(begin, &QAction::changed, runClass,
            [begin, runClass] { runClass->setEnabled(begin->isEnabled()); });
    QAction* preview = test->addAction(QStringLiteral("&Просмотр"), this, [this] {
        RunCommand(state_.Services, this,
                   [this] { PreviewSelectedQuestion(state_, forms_, this); });
    });
    preview->setObjectName(QStringLiteral("QuestionPreview"));
    preview->setShortcut(QKeySequence(Qt::Key_F5));
    FollowPreviewConditions(preview, state_, forms_);
    // The test's own settings are the author's, of a package that can be saved.
    QAction* settings = test->addAction(QStringLiteral("Пара&метры теста..."), this, [this] {
        RunCommand(state_.Services, this, [this] { ShowTestSettings(state_, forms_, this); });
    });
    settings->setObjectName(QStringLiteral("TestSettings"));
    connect(test, &QMenu::aboutToShow, settings, [this, settings] {
        // Worked out each time the menu is about to open, so no other code has to switch this item
        // when a package is opened or a session begins.
        settings->setEnabled(state_.CurrentPacket && !state_.SealedPackage &&
                             !state_.StudentSession);
    });
    AddMenuItem(test, "N19", QStringLiteral("&Статистика"), "office-chart-bar",
                &TfrmMain::SpeedButton11Click);

    QMenu* help = addMenu("N4", QStringLiteral("По&мощь"));
    AddMenuItem(help, "N21", QStringLiteral("&Помощь"), "help-contents", &TfrmMain::N21Click)
        ->setShortcut(QKeySequence(Qt::Key_F1));
    addSeparator(help, "N20");
    AddMenuItem(help, "N5", QStringLiteral("&О программе..."), "help-about", &TfrmMain::N5Click);

    // Start states: only opening, help, About and exit.
    for (const char* name : {"N7", "N11", "N13", "N23", "N24", "PrepareForStudents", "PrintTest",
                             "N16", "N17", "N18", "N22", "N6", "N19"})
        SetCommandEnabled(QString::fromLatin1(name), false);
}

// The counterpart of AddMenuItem() for the tool bar, sharing the same commands_ table and
// RunHandler(). The hint doubles as the accessible name, since the button shows an icon and no
// text.
QToolButton* TfrmMain::AddToolButton(const char* name, const QString& hint, const char* icon,
                                     void (TfrmMain::*handler)()) {
    auto* button = new QToolButton(toolBar_);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setAutoRaise(true);
    // A click leaves the keyboard focus where it was, for instance in a field being edited.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(23, 23);
    button->setIconSize(QSize(16, 16));
    if (icon) button->setIcon(ThemedIcon(icon));
    if (handler)
        connect(button, &QToolButton::clicked, this, [this, handler] { RunHandler(handler); });
    toolBar_->addWidget(button);
    commands_.insert(button->objectName(), button);
    return button;
}

// Spaces the groups with a disabled, borderless button of the given width. It has no handler, but
// is filed in commands_ like the real buttons, so its name must not clash with theirs.
void TfrmMain::AddGap(const char* name, int width) {
    auto* gap = new QToolButton(toolBar_);
    gap->setObjectName(QString::fromLatin1(name));
    gap->setAutoRaise(true);
    gap->setFocusPolicy(Qt::NoFocus);
    gap->setEnabled(false);
    gap->setFixedSize(width, 23);
    // Nothing to show: the gap only spaces the groups of buttons.
    gap->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    toolBar_->addWidget(gap);
    commands_.insert(gap->objectName(), gap);
}

void TfrmMain::BuildToolBar() {
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("ToolBar1"));
    toolBar_->setWindowTitle(QStringLiteral("Панель инструментов"));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setFixedHeight(29);
    toolBar_->setIconSize(QSize(16, 16));
    toolBar_->setContentsMargins(2, 0, 2, 0);
    addToolBar(Qt::TopToolBarArea, toolBar_);

    AddToolButton("SpeedButton1", QStringLiteral("Создать пакет"), "document-new",
                  &TfrmMain::SpeedButton1Click);
    AddToolButton("SpeedButton7", QStringLiteral("Открыть пакет"), "document-open",
                  &TfrmMain::SpeedButton7Click);
    AddToolButton("SpeedButton3", QStringLiteral("Сохранить пакет"), "document-save",
                  &TfrmMain::SpeedButton3Click);
    AddGap("SpeedButton4", 10);
    AddToolButton("bttnAddQuestion", QStringLiteral("Добавить вопрос"), "list-add",
                  &TfrmMain::bttnAddQuestionClick);
    AddToolButton("SpeedButton2", QStringLiteral("Удалить вопрос"), "list-remove",
                  &TfrmMain::SpeedButton2Click);
    AddGap("SpeedButton9", 1);
    AddToolButton("SpeedButton5", QStringLiteral("Редактировать вопрос"), "document-edit",
                  &TfrmMain::SpeedButton5Click);
    AddGap("SpeedButton6", 10);
    AddToolButton("SpeedButton13", QStringLiteral("Начать тестирование"), "media-playback-start",
                  &TfrmMain::SpeedButton13Click);
    AddToolButton("SpeedButton11", QStringLiteral("Показать статистику"), "office-chart-bar",
                  &TfrmMain::SpeedButton11Click);
    AddToolButton("SpeedButton8", QStringLiteral("Настройки"), "preferences-system",
                  &TfrmMain::SpeedButton8Click);
    AddGap("SpeedButton12", 10);
    AddToolButton("SpeedButton10", QStringLiteral("Помощь"), "help-contents",
                  &TfrmMain::SpeedButton10Click);

    // The buttons for opening and for help are left out of this list and stay usable from the
    // start.
    for (const char* name : {"SpeedButton1", "SpeedButton3", "bttnAddQuestion", "SpeedButton2",
                             "SpeedButton5", "SpeedButton13", "SpeedButton11", "SpeedButton8"})
        SetCommandEnabled(QString::fromLatin1(name), false);
}

// Every handler given to AddMenuItem() or AddToolButton() passes through here, so an item and a
// button that share one run in the same way.
void TfrmMain::RunHandler(void (TfrmMain::*handler)()) {
    RunCommand(state_.Services, this, [this, handler] { (this->*handler)(); });
}

// Switches one control by its object name. A command with both a menu item and a button needs two
// calls, such as N6 and SpeedButton13. An unknown name yields a null pointer, both casts fail and
// nothing is switched. The undo items are refreshed each time because they depend on the state of
// the add button.
void TfrmMain::SetCommandEnabled(const QString& controlName, bool enabled) {
    QObject* control = commands_.value(controlName);
    if (auto* action = qobject_cast<QAction*>(control))
        action->setEnabled(enabled);
    else if (auto* widget = qobject_cast<QWidget*>(control))
        widget->setEnabled(enabled);
    UpdateHistoryItems();
}

// An unknown name counts as disabled.
bool TfrmMain::IsCommandEnabled(const QString& controlName) const {
    QObject* control = commands_.value(controlName);
    if (auto* action = qobject_cast<QAction*>(control)) return action->isEnabled();
    if (auto* widget = qobject_cast<QWidget*>(control)) return widget->isEnabled();
    return false;
}

void TfrmMain::SetStatusText(const QString& text) { statusPanel_->setText(text); }

QString TfrmMain::StatusText() const { return statusPanel_->text(); }

QWidget* TfrmMain::ClientArea() const { return clientArea_; }

TFileDialogRequest TfrmMain::OpenDialog(const QString& initialDirectory) {
    TFileDialogRequest request;
    request.Caption = QStringLiteral("Открыть пакет");
    request.Directory = initialDirectory;
    request.Filter =
        QStringLiteral("Тестовый пакет (*.tst);;Пакет для учеников (*.tstx);;Все файлы (*)");
    return request;
}

TFileDialogRequest TfrmMain::SaveDialog() {
    TFileDialogRequest request;
    request.Caption = QStringLiteral("Сохранить пакет");
    request.Filter = QStringLiteral("Файлы тестов (*.tst)");
    request.DefaultSuffix = QStringLiteral("tst");
    return request;
}

// Refreshes the lock before the title, because the read-only mark is taken from the guard's
// current answer. Without a package the title stays as it is.
void TfrmMain::SetPacketCaption() {
    // The package dialog's OK ends here too: a new package holds no file's lock.
    if (guard_) guard_->FollowPackage();
    if (state_.CurrentPacket)
        setWindowTitle(
            Title() + QStringLiteral(" - ") + FromModel(state_.CurrentPacket->Title) +
            (guard_ && guard_->ReadOnly() ? QStringLiteral(" (только для чтения)") : QString()));
}

// Returns true only when a recovery copy has become the current package. The copy is read into a
// local object first, so one that cannot be read leaves the state as it was and passes its error
// on to the caller.
bool TfrmMain::OfferRecovery() {
    const std::optional<TRecoveryCopy> copy = guard_->AskToRecover();
    if (!copy) return false;
    std::unique_ptr<TPacketInfo> packet;
    try {
        packet = std::make_unique<TPacketInfo>(ReadRecoveryCopy(*copy));
    } catch (...) {
        // A copy that cannot be read would be offered at every start.
        RemoveRecoveryCopy(*copy);
        throw;
    }
    const QString fileName = QFile::decodeName(copy->PackageFile.c_str());
    // The package's folder may be gone since the copy was made; the current folder then stays,
    // while the package keeps its file name.
    if (!fileName.isEmpty() && QFileInfo(fileName).dir().exists()) ChangeToFileDirectory(fileName);
    state_.CurrentPacket = std::move(packet);
    UseSealedPackage(state_, nullptr);
    state_.PacketFileName = fileName;
    state_.StartDir = QDir::currentPath();
    // Not saved yet: the package file is as the lost run left it, and no
    // undo brings it back to a saved state.
    StartPackageHistory(state_);
    state_.History->resetClean();
    state_.Modified = true;
    guard_->Recovered(*copy);
    ShowCurrentPackage();
    return true;
}

bool TfrmMain::CanAnswer() const { return isVisible() && !isMinimized(); }

// Answers whether the program may end, true meaning yes. Without a package, in a student session
// or with nothing unsaved it agrees at once. With canAsk false it also agrees, but keeps the
// recovery copy; otherwise the user decides.
bool TfrmMain::AnswerEndOfSession(bool canAsk) {
    if (state_.StudentSession || !state_.CurrentPacket) return true;
    TEditorPage* page = ShownEditorPage(forms_);
    // The page is asked separately: text typed there has not reached the package yet, so Modified
    // alone would miss it.
    if (!state_.Modified && !(page && page->IsChanged())) return true;
    // Aside first: a session that ends the program before the answer loses nothing.
    guard_->WriteRecoveryCopy();
    if (!canAsk) {
        guard_->KeepRecoveryCopy();
        return true;
    }
    // Starts as a refusal, so a command that breaks off before the answer does not end the
    // session.
    bool goOn = false;
    RunCommand(state_.Services, this, [&] { goOn = ConfirmDiscardChanges(); });
    // The user has saved the work or given it up, so the copy has served its purpose. After a
    // cancel it stays.
    if (goOn) guard_->RemoveRecoveryCopy();
    return goOn;
}

// ---- package commands ------------------------------------------------------

void TfrmMain::SpeedButton1Click() {
    if (!ConfirmDiscardChanges()) return;
    // The open package stays current, untouched and shown, until the dialog's
    // OK replaces it: every other way out of the dialog leaves it as it was.
    forms_.OKBottomDlg->show();
    forms_.OKBottomDlg->raise();
    forms_.OKBottomDlg->activateWindow();
}

void TfrmMain::N7Click() { SpeedButton1Click(); }

// Picks where a file dialog starts: beside the open package if it has a file name, else the folder
// last used if it still exists, else the start folder.
QString TfrmMain::DialogFolder() const {
    if (!state_.PacketFileName.isEmpty()) return QFileInfo(state_.PacketFileName).absolutePath();
    const QString last = recent_->LastFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    return state_.StartDir;
}

// Rebuilds the whole submenu from the stored names; it must be called after each change to them,
// as the callers here do. An empty list shows one disabled placeholder.
void TfrmMain::RefreshRecentMenu() {
    recentMenu_->clear();
    const QStringList& names = recent_->Names();
    for (int i = 0; i < names.size(); ++i) {
        const QString name = names[i];
        // The path is filled in last, so that a file name containing %1 or %2 is not itself taken
        // for a place to fill. The first entry reads "&1" followed by its path, and the digit is
        // its access key.
        QAction* item = recentMenu_->addAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(name)));
        item->setObjectName(QStringLiteral("RecentFile%1").arg(i + 1));
        // Both lambdas hold their own copy of the name. Opening the file leads back to
        // RefreshRecentMenu(), whose clear() deletes this very item while its command is still
        // running.
        connect(item, &QAction::triggered, this, [this, name] {
            RunCommand(state_.Services, this, [this, name] { OpenRecentFile(name); });
        });
    }
    if (names.isEmpty()) recentMenu_->addAction(QStringLiteral("(пусто)"))->setEnabled(false);
}

void TfrmMain::OpenRecentFile(const QString& fileName) {
    if (!ConfirmDiscardChanges()) return;
    // Checked before loading, for a missing file would read as a new empty package. The stale name
    // leaves the list, and the open package stays.
    if (!QFileInfo(fileName).isFile()) {
        recent_->Remove(fileName);
        RefreshRecentMenu();
        state_.Services.Messages->Show(
            this, Title(),
            QStringLiteral("Файл «%1» не найден: возможно, он перемещён, переименован или удалён. "
                           "Он убран из списка недавних файлов; откройте пакет командой "
                           "«Открыть...».")
                .arg(QDir::toNativeSeparators(fileName)),
            TMsgIcon::Warning, mbOK);
        return;
    }
    OpenPackageFile(fileName);
}

void TfrmMain::SpeedButton7Click() {
    if (!ConfirmDiscardChanges()) return;
    // An empty result means the dialog was cancelled, and the open package stays current.
    const std::optional<QString> chosen =
        state_.Services.Files->GetOpenFileName(this, OpenDialog(DialogFolder()));
    if (!chosen) return;
    OpenPackageFile(*chosen);
}

// Loads a package and makes it current. Nothing in here asks about unsaved changes, so callers
// must have done that before. The steps that can refuse or fail come before the current package is
// replaced: the password, the guard's check and the reading of the file.
void TfrmMain::OpenPackageFile(const QString& givenName) {
    // The current folder moves to the package's below: a name relative to the
    // old one would then name another file (or none, read as an empty package).
    const QString fileName = QFileInfo(givenName).absoluteFilePath();
    // A sealed package asks for its test password first; cancelling that
    // leaves everything as it was.
    std::unique_ptr<TPacketInfo> loaded;
    std::shared_ptr<const TSealedContents> sealed;
    if (IsSealedPackageFile(ToPath(fileName))) {
        std::optional<TSealedPacket> opened = AskAndOpenSealedPackage(this, fileName);
        if (!opened) return;
        loaded = std::make_unique<TPacketInfo>(std::move(opened->Packet));
        sealed = std::make_shared<const TSealedContents>(std::move(opened->Contents));
    }
    // Somebody else's package opens for reading only, if at all.
    if (!sealed && !guard_->BeforeOpen(fileName)) return;
    ChangeToFileDirectory(fileName);

    // Read into a new package: a file that fails to load leaves the current
    // package, its file name, the tree and the commands as they were.
    if (!loaded) loaded = std::make_unique<TPacketInfo>(LoadPacket(ToPath(fileName)));
    // The package is replaced first, then what describes it: sealed contents, file name, folder
    // and a fresh history, so that no undo step of the former package can be applied to this one.
    state_.CurrentPacket = std::move(loaded);
    UseSealedPackage(state_, std::move(sealed));
    state_.PacketFileName = fileName;
    state_.StartDir = QDir::currentPath();
    StartPackageHistory(state_);
    // A sealed package is never saved: it takes no lock.
    guard_->Opened(sealed ? QString() : fileName);
    recent_->Add(fileName);
    RefreshRecentMenu();
    ShowCurrentPackage();
}

// Rebuilds the tree and the commands for the package in state_, which must not be null. The
// package's own node is added first and becomes node 0, which the delete and edit commands refuse
// to act on; the questions follow, numbered from 1 to Number.
void TfrmMain::ShowCurrentPackage() {
    TfrmQuestionList* list = forms_.frmQuestionList;
    list->ClearTree();
    list->ShowPanel();
    const TPacketInfo& packet = *state_.CurrentPacket;
    list->AddPackageNode(FromModel(packet.Title));
    SetPacketCaption();
    list->AddQuestionNodes(1, packet.Number);
    list->treeQuestion->expandAll();
    list->treeQuestion->setFocus();

    // A package without questions enables none of these commands here.
    if (packet.Number > 0 && !IsTestingOnlyPackage(state_))
        for (const char* name : PackageCommandNames)
            SetCommandEnabled(QString::fromLatin1(name), true);
    // A student session gets the start button alone from this line.
    if (state_.StudentSession) SetCommandEnabled(QStringLiteral("SpeedButton13"), true);
    if (state_.SealedPackage && !state_.StudentSession) {
        // Opened for testing only: whatever a plain package had enabled goes.
        for (const char* name : PackageCommandNames)
            SetCommandEnabled(QString::fromLatin1(name), false);
        // Button and menu item are switched on after the loop, so that its disabling cannot undo
        // them. The class item follows N6 by itself.
        SetCommandEnabled(QStringLiteral("SpeedButton13"), true);
        SetCommandEnabled(QStringLiteral("N6"), true);
        SetStatusText(QStringLiteral("Пакет для учеников: только тестирование"));
    }
}

// Writes the current package, which must not be null, and then does what a successful save
// entails. The write comes first: if it throws, the package stays marked as modified, and neither
// the guard nor the recent list hears of the file.
void TfrmMain::WritePacket(const QString& fileName) {
    SavePacket(*state_.CurrentPacket, ToPath(fileName), state_.Services.Regional);
    MarkPackageSaved(state_);
    guard_->Saved(fileName);
    recent_->Add(fileName);
    RefreshRecentMenu();
    SetPacketCaption();
    // Told once in the window's lifetime, however often such a package is saved.
    if (!olderVersionsTold_ && OlderVersionsRefuse(*state_.CurrentPacket)) {
        olderVersionsTold_ = true;
        state_.Services.Messages->Show(
            this, Title(),
            QStringLiteral("Пакет сохранён. В нём есть вопросы с несколькими верными ответами: "
                           "прежние версии программы не откроют их для правки и не засчитают "
                           "ответ на них. Проводите тест в этой версии программы."),
            TMsgIcon::Information, mbOK);
    }
}

namespace {

// A name typed without an extension is given the package extension.
QString WithPacketSuffix(const QString& fileName) {
    // "algebra" becomes "algebra.tst", while "algebra.v2" stays as it is because "v2" already
    // counts as an extension.
    if (QFileInfo(fileName).suffix().isEmpty()) return fileName + QStringLiteral(".tst");
    return fileName;
}

}  // namespace

// Returns true only after the package has been written. False covers no package, a sealed one, a
// cancelled dialog and a refusal by the guard; ConfirmDiscardChanges() passes this result on, so
// any of these keeps the package from being replaced.
bool TfrmMain::SaveCurrentPacket() {
    if (!state_.CurrentPacket || state_.SealedPackage) return false;
    // A package opened for reading only is saved under another name.
    if (!state_.PacketFileName.isEmpty() && !guard_->ReadOnly()) {
        if (!guard_->BeforeSave(state_.PacketFileName)) return false;
        WritePacket(state_.PacketFileName);
        state_.StartDir = QDir::currentPath();
        return true;
    }
    TFileDialogRequest request = SaveDialog();
    request.Directory = DialogFolder();
    if (guard_->ReadOnly()) request.Caption = QStringLiteral("Сохранить пакет под другим именем");
    const std::optional<QString> chosen = state_.Services.Files->GetSaveFileName(this, request);
    if (!chosen) return false;
    const QString fileName = WithPacketSuffix(*chosen);
    // The guard is asked about the name with its suffix added, for that is the file which will be
    // written.
    if (!guard_->BeforeSave(fileName)) return false;
    ChangeToFileDirectory(*chosen);
    state_.PacketFileName = fileName;
    WritePacket(state_.PacketFileName);
    return true;
}

void TfrmMain::SpeedButton3Click() { SaveCurrentPacket(); }

void TfrmMain::N13Click() {
    // Tested here as well as through the item's enabled state: WritePacket() uses the package
    // without a null test, and a sealed one must not be written.
    if (!state_.CurrentPacket || state_.SealedPackage) return;
    TFileDialogRequest request = SaveDialog();
    request.Directory = DialogFolder();
    const std::optional<QString> chosen = state_.Services.Files->GetSaveFileName(this, request);
    if (!chosen) return;
    const QString fileName = WithPacketSuffix(*chosen);
    if (!guard_->BeforeSave(fileName)) return;
    ChangeToFileDirectory(*chosen);
    WritePacket(fileName);
    // Taken over once the write has succeeded. If it throws, Save still goes to the former file.
    state_.PacketFileName = fileName;
}

void TfrmMain::N23Click() {
    // The item follows Save As, but the rule for sealed packages is enforced here whatever state
    // the menu is in.
    if (!state_.SealedPackage) ImportQuestions(state_, forms_, this);
}

void TfrmMain::N24Click() {
    if (!state_.SealedPackage) ExportQuestions(state_, this);
}

// A sealed package's key stays sealed: it is neither exported nor printed.
void TfrmMain::PrintTestClick() {
    if (!state_.SealedPackage) PrintPackage(state_, this);
}

void TfrmMain::SpeedButton11Click() { ShowStatistics(state_, this); }

void TfrmMain::PrepareForStudentsClick() { PrepareForStudents(state_, forms_, this); }

// Tells whether the caller may go on to replace or leave the package. True means there was nothing
// to lose, the changes were saved, or they were given up; false means the user cancelled or the
// saving did not happen. New, open, recent files, close and the end of a session all depend on it.
bool TfrmMain::ConfirmDiscardChanges() {
    if (state_.StudentSession || !state_.CurrentPacket) return true;
    // What is typed on a shown page is unsaved work as much as the package's changes.
    TEditorPage* page = ShownEditorPage(forms_);
    // A question just added and left as it came is no work: it goes, and
    // with it the change its adding made.
    if (page && page->HoldsNewQuestion() && !page->IsChanged()) {
        page->DropPage();
        page = nullptr;
    }
    const bool pageChanged = page && page->IsChanged();
    // Modified is read after the untouched new question was dropped, because dropping it takes
    // back the change its adding made. A package with no other change then raises no question.
    if (!state_.Modified && !pageChanged) return true;
    const TModalResult answer =
        state_.Services.Messages->Show(this, Title() + QStringLiteral(" - Внимание!"),
                                       QStringLiteral("Сохранить изменения в пакете?"),
                                       TMsgIcon::Question, mbYes | mbNo | mbCancel);
    if (answer == TModalResult::No) {
        if (page) page->DropPage();
        // Given up on purpose: nothing to offer at the next start.
        guard_->RemoveRecoveryCopy();
        return true;
    }
    // Cancel, or any answer other than the two buttons, stops the caller.
    if (answer != TModalResult::Yes) return false;
    if (pageChanged) {
        // Through the page's own checks: a page they refuse stays with its message.
        page->Button1Click();
        // A page that accepted its contents hides itself; one still shown was refused, so the
        // package is not saved without it.
        if (!page->isHidden()) return false;
    }
    bool saved = false;
    // saved stays false if the command breaks off, so a failed write also keeps the caller from
    // going on.
    RunCommand(state_.Services, this, [&] { saved = SaveCurrentPacket(); });
    return saved;
}

// ---- question commands -----------------------------------------------------

void TfrmMain::bttnAddQuestionClick() { forms_.dlgTypeQuestion->exec(); }

void TfrmMain::SpeedButton2Click() {
    TfrmQuestionList* list = forms_.frmQuestionList;
    QTreeWidgetItem* selected = list->SelectedNode();
    if (!selected || !state_.CurrentPacket || state_.SealedPackage) return;
    const TPacketInfo& packet = *state_.CurrentPacket;
    // The package's own node cannot be deleted, and an empty package has nothing to delete.
    if (packet.Number == 0 || selected == list->NodeAt(0)) return;
    const std::int32_t index = list->SelectedQuestion();
    if (index < 0) return;
    if (!ConfirmDeleteQuestion(index)) return;
    // The removal goes through the history and not straight into the package, which is what makes
    // the promised undo possible.
    PushRemoveQuestion(state_, forms_, index);
    list->treeQuestion->setFocus();
}

// Asks before deleting, quoting the start of the question. The index counts from 0 and must be
// valid; index 4 is shown as question 5. Only the first line is quoted, at most 80 characters of
// it: a line of 95 is cut to 80 and given an ellipsis.
bool TfrmMain::ConfirmDeleteQuestion(std::int32_t index) {
    QString start = FromModel(state_.CurrentPacket->Questions[index].Question).trimmed();
    // The text was trimmed before this split, so leading blank lines do not produce an empty
    // quotation. Two blank lines, then "2 + 2 = ?" and a second line, give "2 + 2 = ?".
    start = start.section(u'\n', 0, 0).trimmed();
    constexpr int kShown = 80;
    if (start.size() > kShown) start = start.left(kShown) + QStringLiteral("…");
    QString text = QStringLiteral("Удалить вопрос %1?").arg(index + 1);
    if (!start.isEmpty()) text += QStringLiteral("\n\n«") + start + QStringLiteral("»");
    text += QStringLiteral("\n\nУдаление можно отменить: «Правка» → «Отменить» (Ctrl+Z).");
    const TModalResult answer = state_.Services.Messages->Show(
        this, Title() + QStringLiteral(" - Внимание!"), text, TMsgIcon::Question, mbYes | mbNo);
    return answer == TModalResult::Yes;
}

// ---- undo and the list's own commands ----------------------------------------

void TfrmMain::BuildHistoryMenu(QMenu* edit) {
    edit->addSeparator()->setObjectName(QStringLiteral("N26"));
    undoItem_ = AddMenuItem(edit, "EditUndo", QStringLiteral("&Отменить"), "edit-undo",
                            &TfrmMain::EditUndoClick);
    undoItem_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z)});
    redoItem_ = AddMenuItem(edit, "EditRedo", QStringLiteral("&Повторить"), "edit-redo",
                            &TfrmMain::EditRedoClick);
    redoItem_->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    edit->addSeparator()->setObjectName(QStringLiteral("N27"));
    QAction* up = AddMenuItem(edit, "EditMoveUp", QStringLiteral("В&ыше"), "go-up",
                              &TfrmMain::EditMoveUpClick);
    up->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    QAction* down = AddMenuItem(edit, "EditMoveDown", QStringLiteral("&Ниже"), "go-down",
                                &TfrmMain::EditMoveDownClick);
    down->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    QAction* duplicate = AddMenuItem(edit, "EditDuplicate", QStringLiteral("Д&ублировать"),
                                     "edit-copy", &TfrmMain::EditDuplicateClick);
    duplicate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    // They act on the selected question as delete does, so they are there
    // when it is.
    QAction* remove = qobject_cast<QAction*>(commands_.value(QStringLiteral("N17")));
    // The lambda is both connected and called once, so the items match the delete item from the
    // start and not just after its next change.
    const auto follow = [remove, up, down, duplicate] {
        for (QAction* item : {up, down, duplicate}) item->setEnabled(remove->isEnabled());
    };
    connect(remove, &QAction::changed, this, follow);
    follow();

    // The history must exist before this window is built. Its index changes with a new step, an
    // undo and a redo, and its clean state with a save, so the items are refreshed after each of
    // them.
    QUndoStack* history = state_.History.get();
    connect(history, &QUndoStack::indexChanged, this, &TfrmMain::UpdateHistoryItems);
    connect(history, &QUndoStack::cleanChanged, this, &TfrmMain::UpdateHistoryItems);
    UpdateHistoryItems();
}

void TfrmMain::UpdateHistoryItems() {
    // SetCommandEnabled() calls this too, possibly before the items are made.
    if (!undoItem_ || !redoItem_) return;
    QUndoStack* history = state_.History.get();
    // Undo changes the package as the list's commands do: not under a shown
    // editing page, not in testing mode, not while no package is being edited.
    const QObject* add = commands_.value(QStringLiteral("bttnAddQuestion"));
    // The add button stands for "the package can be edited now". While the menu is being built
    // there is no tool bar yet, the lookup gives null and both items are disabled.
    const bool editing = add && qobject_cast<const QWidget*>(add)->isEnabled() &&
                         !state_.StudentSession && !state_.SealedPackage;
    undoItem_->setEnabled(editing && history->canUndo());
    redoItem_->setEnabled(editing && history->canRedo());
    // The step's own text is appended, so the menu names what would be undone. The plain caption
    // returns when there is no step, or an old text would linger.
    undoItem_->setText(history->canUndo() ? QStringLiteral("&Отменить ") + history->undoText()
                                          : QStringLiteral("&Отменить"));
    redoItem_->setText(history->canRedo() ? QStringLiteral("&Повторить ") + history->redoText()
                                          : QStringLiteral("&Повторить"));
}

void TfrmMain::EditUndoClick() {
    // The enabled state holds the result of all conditions in UpdateHistoryItems(), so testing it
    // applies them to a direct call as well.
    if (undoItem_->isEnabled()) state_.History->undo();
}

void TfrmMain::EditRedoClick() {
    if (redoItem_->isEnabled()) state_.History->redo();
}

void TfrmMain::EditMoveUpClick() { forms_.frmQuestionList->MoveSelectedQuestion(-1); }

void TfrmMain::EditMoveDownClick() { forms_.frmQuestionList->MoveSelectedQuestion(+1); }

void TfrmMain::EditDuplicateClick() { forms_.frmQuestionList->DuplicateSelectedQuestion(); }

void TfrmMain::SpeedButton5Click() {
    TfrmQuestionList* list = forms_.frmQuestionList;
    QTreeWidgetItem* selected = list->SelectedNode();
    state_.CurrentQuestion = list->SelectedPosition();
    if (!selected || selected == list->NodeAt(0) || !state_.CurrentPacket) return;
    if (state_.SealedPackage) return;
    // CurrentQuestion is a valid index here, since an empty selection and the package's node have
    // been turned away above.
    const std::int8_t type = state_.CurrentPacket->Questions[state_.CurrentQuestion].Type;
    // For a type without an editing page the command does nothing. Otherwise the page is filled
    // first and shown after, so it does not appear with the contents of another question.
    if (!HasEditorPage(type)) return;
    LoadQuestionToEditor(state_, forms_, state_.CurrentQuestion);
    ShowEditorPage(state_, forms_, type, false);
}

// ---- other commands --------------------------------------------------------

void TfrmMain::SpeedButton8Click() { forms_.frmOptions->exec(); }

void TfrmMain::SpeedButton10Click() {
    // A hint of the tester may have pointed the help elsewhere.
    state_.ApplicationHelpFile = state_.MainHelpFile;
    // The program's own help file is used if it can be found; otherwise the built-in guide takes
    // its place.
    if (ResolveHelpFile(state_.ApplicationHelpFile))
        state_.Services.Help->ShowHelp(this, state_.ApplicationHelpFile, std::nullopt);
    else
        state_.Services.Help->ShowBuiltInGuide(this);
}

void TfrmMain::N21Click() { SpeedButton10Click(); }

void TfrmMain::N5Click() { forms_.AboutBox->exec(); }

// Goes through closeEvent(), so the menu's exit asks the same question as the close box.
void TfrmMain::N9Click() { close(); }

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The real frame is known now; the window manager may also have placed
    // the window partly off the screen.
    const QSize fits = BoundedToScreen(*this, size());
    if (fits != size()) {
        // The minimum is lowered before the resize, because a widget cannot be made smaller than
        // its minimum size.
        setMinimumSize(minimumSize().boundedTo(fits));
        resize(fits);
    }
    KeepOnScreen(*this);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // Stays false if the question breaks off, so the window then remains open.
    bool goOn = false;
    RunCommand(state_.Services, this, [&] { goOn = ConfirmDiscardChanges(); });
    if (!goOn) {
        event->ignore();
        return;
    }
    event->accept();
    // Emitted after the close is accepted. Run() ties this signal to quit(), and as closing the
    // last window does not end the program by itself, the message loop would otherwise go on.
    emit Closed();
}

}  // namespace kvelta
