/*
 * Drives the real application from inside a test: controls are looked up by name, clicked or
 * triggered, and modal dialogs are answered from a timer while their own event loop runs. The
 * fixture surrounds this with a temporary working directory, a data home and scripted services.
 * The services must outlive the application built on them, so teardown stops the application
 * first, then checks for unused presets, and only then restores the environment.
 */
#include "support/app_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

namespace kvelta::test {

QString TestData(const QString& name) { return QStringLiteral(KVELTA_TEST_DATA) + u'/' + name; }

namespace {

// The control a click or an enabled state refers to: an action or a widget
// of that name (a menu's own name also names the item that opens it).
QObject* CommandControl(const QString& name) {
    // An action wins over a widget of the same name, even a hidden action. With neither present,
    // FindControl records the failure and throws, so callers get no null.
    if (QObject* action = FindAnywhere<QAction>(name)) return action;
    return FindControl<QWidget>(name);
}

}  // namespace

bool IsControlEnabled(const QString& name) {
    QObject* object = CommandControl(name);
    if (auto* action = qobject_cast<QAction*>(object)) return action->isEnabled();
    if (auto* widget = qobject_cast<QWidget*>(object)) return widget->isEnabled();
    ADD_FAILURE() << name.toStdString() << " has no enabled state";
    return false;
}

void ClickControl(const QString& name) {
    QObject* object = CommandControl(name);
    if (!IsControlEnabled(name)) {
        ADD_FAILURE() << name.toStdString() << " is disabled";
        // ADD_FAILURE only records; the throw is what keeps the test from going on as if the click
        // had happened.
        throw TTestAbort("disabled control " + name.toStdString());
    }
    if (auto* action = qobject_cast<QAction*>(object)) {
        action->trigger();
    } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        button->click();
    } else {
        ADD_FAILURE() << name.toStdString() << " is neither a button nor an action";
        throw TTestAbort("not clickable " + name.toStdString());
    }
}

// The first poll is queued before `trigger` runs and fires inside the event loop that the dialog's
// exec() spins, as `trigger` does not return until the dialog closes. `timeoutMs` limits the wait
// for a window, not the time `drive` takes.
bool RunModal(const std::function<void()>& trigger, const std::function<void(QWidget*)>& drive,
              int timeoutMs) {
    struct TProgress {
        bool driven = false;
        bool finished = false;
        QElapsedTimer clock;
    };
    auto progress = std::make_shared<TProgress>();
    progress->clock.start();

    // The poll function reschedules itself through a weak reference, so it
    // goes away with this call.
    auto poll = std::make_shared<std::function<void()>>();
    // The function stores `schedule`, so a strong pointer in there would make it own itself and
    // never be freed.
    std::weak_ptr<std::function<void()>> weakPoll = poll;
    auto schedule = [weakPoll](int delay) {
        QTimer::singleShot(delay, qApp, [weakPoll] {
            if (auto alive = weakPoll.lock(); alive && *alive) (*alive)();
        });
    };
    *poll = [progress, schedule, drive, timeoutMs]() {
        if (progress->finished || progress->driven) return;
        // A QPointer turns null if `drive` destroys the dialog, so the check afterwards does not
        // touch a dead object.
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal) {
            if (progress->clock.elapsed() < timeoutMs) schedule(5);
            return;
        }
        // Set before the call, so that `drive` is not entered a second time for this dialog.
        progress->driven = true;
        drive(modal);
        // A dialog the driver left open would block the test for ever.
        if (modal && modal->isVisible()) {
            ADD_FAILURE() << "The modal window " << modal->objectName().toStdString()
                          << " was left open; closing it";
            if (auto* dialog = qobject_cast<QDialog*>(modal.data()))
                dialog->reject();
            else
                modal->close();
        }
    };
    schedule(0);
    trigger();
    progress->finished = true;
    if (!progress->driven) ADD_FAILURE() << "No modal window appeared";
    return progress->driven;
}

void ProcessEvents() {
    // processEvents() alone can leave deferred deletes pending when no event loop is running, so
    // they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void TAppFixture::SetUp() {
    previousDir_ = QDir::currentPath();
    tempDir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(tempDir_->isValid());
    // Canonical, so comparisons with the current directory hold on systems
    // whose temporary directory is reached through a link.
    QDir::setCurrent(tempDir_->path());
    tempPath_ = QDir::current().canonicalPath();
    QDir::setCurrent(tempPath_);
    // The program's own files go to the data folder, not the current one:
    // each test gets a data home of its own.
    hadDataHome_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    // qgetenv() gives an empty array for an unset variable as well as an empty one; hadDataHome_
    // tells TearDown which to restore.
    previousDataHome_ = qgetenv("XDG_DATA_HOME");
    dataHome_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dataHome_->isValid());
    qputenv("XDG_DATA_HOME", QDir(dataHome_->path()).canonicalPath().toLocal8Bit());
    scripted_ = std::make_unique<TScriptedServices>();
}

void TAppFixture::TearDown() {
    StopApplication();
    // Null when an assertion ended SetUp early, since GoogleTest runs TearDown even then.
    if (scripted_) {
        EXPECT_TRUE(scripted_->AllPresetsConsumed()) << scripted_->DescribePending().toStdString();
    }
    scripted_.reset();
    // Leave the temporary directory before it is removed.
    QDir::setCurrent(previousDir_);
    tempDir_.reset();
    if (hadDataHome_)
        qputenv("XDG_DATA_HOME", previousDataHome_);
    else
        qunsetenv("XDG_DATA_HOME");
    dataHome_.reset();
}

// While an application exists it is returned as it stands, and `showMainWindow` has no effect.
TApplication& TAppFixture::StartApplication(bool showMainWindow) {
    if (!app_) {
        app_ = std::make_unique<TApplication>(scripted_->Services);
        if (showMainWindow && app_->ShouldRun() && app_->MainWindow()) {
            app_->MainWindow()->show();
            ProcessEvents();
        }
    }
    return *app_;
}

void TAppFixture::StopApplication() {
    if (!app_) return;
    // Close what a test left open before the windows go.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window != app_->MainWindow()) window->hide();
    app_.reset();
    ProcessEvents();
}

TApplication& TAppFixture::RestartApplication(bool showMainWindow) {
    StopApplication();
    // Checked here because the services are replaced below, and TearDown would see only the new
    // ones.
    EXPECT_TRUE(scripted_->AllPresetsConsumed()) << scripted_->DescribePending().toStdString();
    auto registry = scripted_->Registry;
    scripted_ = std::make_unique<TScriptedServices>(registry);
    return StartApplication(showMainWindow);
}

TApplication& TAppFixture::App() { return StartApplication(); }

// Needs a run that has a main window: the pointer is dereferenced unchecked.
TfrmMain& TAppFixture::Main() { return *App().MainWindow(); }

QString TAppFixture::TempDir() const { return tempPath_; }

QString TAppFixture::TempPath(const QString& name) const { return TempDir() + u'/' + name; }

// Copies the named file plus every .bmp and .htm beside it. QFile::copy() does not overwrite, so a
// second call keeps a copy the test has already changed. The path is returned even if no file
// matched.
QString TAppFixture::ExamplePackage(const QString& name) const {
    const QDir examples(QStringLiteral(KVELTA_EXAMPLES));
    for (const QString& file :
         examples.entryList({name, QStringLiteral("*.bmp"), QStringLiteral("*.htm")}, QDir::Files))
        QFile::copy(examples.filePath(file), TempPath(file));
    return TempPath(name);
}

QString TAppFixture::DataDir() const {
    // Qt reads XDG_DATA_HOME at the time of the call, so the result follows the folder chosen in
    // SetUp.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString TAppFixture::DataPath(const QString& name) const { return DataDir() + u'/' + name; }

}  // namespace kvelta::test
