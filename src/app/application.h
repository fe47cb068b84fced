#pragma once
// Start-up and shutdown: the process-wide state takes its start values, the
// title is set, the sixteen windows are created hidden in their fixed order
// (each running its creation handler), and the message loop runs. Destroying
// the application destroys the windows; the options window then writes the
// options.

#include <QString>
#include <memory>
#include <vector>

#include "ui/app_state.h"
#include "ui/forms.h"

namespace kvelta {

class TfrmMain;

class TApplication {
public:
    // Steps 1 to 3 of start-up. An error escaping them is shown by the default
    // error display and leaves StartupFailed() true.
    explicit TApplication(TServices& services);
    ~TApplication();

    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    TAppState& State() { return state_; }
    TForms& Forms() { return forms_; }
    // The window table holds the main window as the other windows see it;
    // this is the window itself (nullptr when start-up failed before it).
    TfrmMain* MainWindow() const;

    // False when start-up failed or the password dialog refused the run.
    bool ShouldRun() const;
    bool StartupFailed() const;
    // The objectNames of the windows in the order they were created.
    const std::vector<QString>& CreationOrder() const { return creationOrder_; }
    // Shows the main window and runs the message loop until the exit command
    // or the main window's close box; returns the exit code. A package file
    // named here (a file manager's "open with") is opened once the window is
    // up, as the open command would; a file that cannot be read is reported.
    int Run(const QString& packageFile = {});

    // SIGTERM or SIGHUP reached the running program (`insisted`: a second one
    // within a few seconds). Ends the run, except during a test in exam mode,
    // where the first asks for the teacher's password like the close request.
    void EndRequested(bool insisted);

private:
    void EndNow();

    TAppState state_;
    TForms forms_;
    bool startupFailed_ = false;
    std::vector<QString> creationOrder_;
    struct TWindows;
    std::unique_ptr<TWindows> windows_;
};

}  // namespace kvelta
