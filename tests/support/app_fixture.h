#pragma once
// The GUI tests' fixture and helpers: a fresh application with scripted
// services in a temporary working directory, and ways to reach and drive its
// controls by their names.
//
//   class MyTest : public kvelta::test::TAppFixture {};
//   TEST_F(MyTest, OpensAPackage) {
//       Scripted().Files->PushFileName(TestData("three.tst"));  // the open dialog's answer
//       Click("SpeedButton7");                                  // asserts it is enabled
//       EXPECT_EQ(Main().windowTitle(), "Квелта - ...");
//   }
//
// - SetUp makes a temporary directory the current directory, another one
//   XDG_DATA_HOME (so the data folder is DataDir()), and builds fresh
//   scripted services; the application itself starts on the first call of
//   App(), State(), Forms() or Main() (or StartApplication()), so a test can
//   preset registry values (Scripted().Registry->Keys) before start-up.
//   StartApplication() shows the main window as the message loop would, unless
//   told not to.
// - TearDown destroys the application (the options are written then), fails
//   the test when a preset answer or file name was not used, and restores the
//   previous current directory.
// - Find<T>(name) finds a control (widget, action, any QObject) by objectName
//   in the main window and every other window of the application; a missing
//   control (or one of another type) fails the test and throws, ending it.
//   Where a name repeats (Button1, Label1, Edit1 ...), the control in the
//   active modal window wins, then a visible one; FindObject<T>(root, name)
//   searches one window only.
// - Click(name) clicks a button or triggers an action after checking that it
//   is enabled; Enabled(name) reads the enabled state.
// - RunModal(trigger, drive): `trigger` opens a modal dialog with exec();
//   `drive` gets the dialog once it is up and acts on it. A dialog that drive
//   leaves open is closed (rejected) so a failing test cannot hang, and the
//   test fails if no modal dialog appeared.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <stdexcept>

#include "app/application.h"
#include "app/main_window.h"
#include "support/qt_printers.h"
#include "support/scripted_services.h"

namespace kvelta::test {

// Thrown by the helpers after they record a failure, to end the test.
class TTestAbort : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A fixture file: KVELTA_TEST_DATA + "/" + name.
QString TestData(const QString& name);

// Finds an object of type T named `name` below `root` (root included);
// nullptr when none. Names may repeat across types (a menu and the item that
// opens it share theirs), so the type takes part in the search.
template <typename T = QObject>
T* FindObject(QObject* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name)
        if (T* typed = qobject_cast<T*>(root)) return typed;
    return root->findChild<T*>(name, Qt::FindChildrenRecursively);
}

// Finds `name` among all the application's windows and their children (a
// dialog's parent need not be known). Names repeat across windows (every
// editing page has a Button1, so has the password dialog), so the match
// inside the active modal window wins, then a visible one, then any.
template <typename T = QObject>
T* FindAnywhere(const QString& name) {
    if (QWidget* modal = QApplication::activeModalWidget())
        if (T* found = FindObject<T>(modal, name)) return found;
    T* hidden = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QList<T*> matches = window->findChildren<T*>(name, Qt::FindChildrenRecursively);
        if (window->objectName() == name)
            if (T* typed = qobject_cast<T*>(window)) matches.prepend(typed);
        for (T* match : matches) {
            auto* widget = qobject_cast<QWidget*>(match);
            if (!widget || widget->isVisible()) return match;
            if (!hidden) hidden = match;
        }
    }
    return hidden;
}

template <typename T = QObject>
T* FindControl(const QString& name) {
    if (T* typed = FindAnywhere<T>(name)) return typed;
    QObject* object = FindAnywhere<QObject>(name);
    if (!object) {
        ADD_FAILURE() << "No control named " << name.toStdString();
        throw TTestAbort("missing control " + name.toStdString());
    }
    ADD_FAILURE() << "Control " << name.toStdString() << " is a "
                  << object->metaObject()->className() << ", not the type asked for";
    throw TTestAbort("control of another type " + name.toStdString());
}

// Whether a button, action or widget named `name` is enabled.
bool IsControlEnabled(const QString& name);

// Clicks a button or triggers an action; fails the test when it is disabled.
void ClickControl(const QString& name);

// Runs `trigger`, which shows a modal dialog, and calls `drive` with that
// dialog. True when drive ran; false (and a test failure) when no modal dialog
// appeared within `timeoutMs`.
bool RunModal(const std::function<void()>& trigger, const std::function<void(QWidget*)>& drive,
              int timeoutMs = 5000);

// Waits for posted events (deferred deletes, queued signals) to be handled.
void ProcessEvents();

class TAppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the application (once); shows the main window when asked.
    TApplication& StartApplication(bool showMainWindow = true);
    // Ends the run as the process would: the windows are destroyed, the options written.
    void StopApplication();
    // A new run on the same registry store, with fresh doubles otherwise.
    TApplication& RestartApplication(bool showMainWindow = true);

    TApplication& App();
    TAppState& State() { return App().State(); }
    TForms& Forms() { return App().Forms(); }
    TfrmMain& Main();
    TScriptedServices& Scripted() { return *scripted_; }

    // The temporary working directory (the current directory at start).
    QString TempDir() const;
    QString TempPath(const QString& name) const;
    // The example package and its pictures copied into the temporary
    // directory: opening a package locks it, and tests run side by side must
    // not meet on the one in the source tree.
    QString ExamplePackage(const QString& name) const;
    // The application's data folder (test.log, test-results.csv,
    // results.sqlite): inside a temporary XDG_DATA_HOME of the test's own.
    QString DataDir() const;
    QString DataPath(const QString& name) const;

    template <typename T = QObject>
    T* Find(const QString& name) {
        App();
        return FindControl<T>(name);
    }
    void Click(const QString& name) {
        App();
        ClickControl(name);
    }
    bool Enabled(const QString& name) {
        App();
        return IsControlEnabled(name);
    }

private:
    std::unique_ptr<QTemporaryDir> tempDir_;
    std::unique_ptr<QTemporaryDir> dataHome_;
    QByteArray previousDataHome_;
    bool hadDataHome_ = false;
    QString previousDir_;
    QString tempPath_;
    std::unique_ptr<TScriptedServices> scripted_;
    std::unique_ptr<TApplication> app_;
};

}  // namespace kvelta::test
