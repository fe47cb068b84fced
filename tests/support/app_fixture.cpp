#include "support/app_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace kvelta::test {

QString TestData(const QString& name) {
    return QStringLiteral(KVELTA_TEST_DATA) + u'/' + name;
}

QObject* FindObject(QObject* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    return root->findChild<QObject*>(name, Qt::FindChildrenRecursively);
}

QObject* FindAnywhere(const QString& name) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (QObject* found = FindObject(window, name)) return found;
    return nullptr;
}

bool IsControlEnabled(const QString& name) {
    QObject* object = FindControl<QObject>(name);
    if (auto* action = qobject_cast<QAction*>(object)) return action->isEnabled();
    if (auto* widget = qobject_cast<QWidget*>(object)) return widget->isEnabled();
    ADD_FAILURE() << name.toStdString() << " has no enabled state";
    return false;
}

void ClickControl(const QString& name) {
    QObject* object = FindControl<QObject>(name);
    if (!IsControlEnabled(name)) {
        ADD_FAILURE() << name.toStdString() << " is disabled";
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

bool RunModal(const std::function<void()>& trigger, const std::function<void(QWidget*)>& drive,
              int timeoutMs) {
    struct TProgress {
        bool driven = false;
        bool finished = false;
        QElapsedTimer clock;
    };
    auto progress = std::make_shared<TProgress>();
    progress->clock.start();

    auto poll = std::make_shared<std::function<void()>>();
    *poll = [progress, poll, drive, timeoutMs]() {
        if (progress->finished || progress->driven) return;
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal) {
            if (progress->clock.elapsed() < timeoutMs) QTimer::singleShot(5, *poll);
            return;
        }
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
    QTimer::singleShot(0, *poll);
    trigger();
    progress->finished = true;
    if (!progress->driven) ADD_FAILURE() << "No modal window appeared";
    // Break the self-reference of the poll function.
    *poll = nullptr;
    return progress->driven;
}

void ProcessEvents() {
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
    scripted_ = std::make_unique<TScriptedServices>();
}

void TAppFixture::TearDown() {
    StopApplication();
    if (scripted_) {
        EXPECT_TRUE(scripted_->AllPresetsConsumed()) << scripted_->DescribePending().toStdString();
    }
    scripted_.reset();
    QDir::setCurrent(previousDir_);
    tempDir_.reset();
}

TApplication& TAppFixture::StartApplication(bool showMainWindow) {
    if (!app_) {
        app_ = std::make_unique<TApplication>(scripted_->Services);
        if (showMainWindow && app_->ShouldRun() && app_->Forms().frmMain) {
            app_->Forms().frmMain->show();
            ProcessEvents();
        }
    }
    return *app_;
}

void TAppFixture::StopApplication() {
    if (!app_) return;
    // Close what a test left open before the windows go.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window != app_->Forms().frmMain) window->hide();
    app_.reset();
    ProcessEvents();
}

TApplication& TAppFixture::RestartApplication(bool showMainWindow) {
    StopApplication();
    EXPECT_TRUE(scripted_->AllPresetsConsumed()) << scripted_->DescribePending().toStdString();
    auto registry = scripted_->Registry;
    scripted_ = std::make_unique<TScriptedServices>(registry);
    return StartApplication(showMainWindow);
}

TApplication& TAppFixture::App() { return StartApplication(); }

TfrmMain& TAppFixture::Main() { return *App().Forms().frmMain; }

QString TAppFixture::TempDir() const { return tempPath_; }

QString TAppFixture::TempPath(const QString& name) const { return TempDir() + u'/' + name; }

}  // namespace kvelta::test
