#pragma once
// The main window: tool bar, menu, status bar, the package commands, and the
// client area where the question list and one editing page at a time live.

#include <QMainWindow>
#include <QString>

class QTimer;
class QStatusBar;

namespace kvelta {

struct TAppState;
struct TForms;

class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    TfrmMain(TAppState& state, TForms& forms);
    ~TfrmMain() override;

    // Tool-bar buttons and menu items are separate controls, each with its own
    // enabled state; both are found by their control name (objectName).
    void SetCommandEnabled(const QString& controlName, bool enabled);
    bool IsCommandEnabled(const QString& controlName) const;

    // Panel 0 of the status bar.
    void SetStatusText(const QString& text);
    QString StatusText() const;

    // The area right of the tool bar and above the status bar, parent of the
    // question list panel and of the editing pages.
    QWidget* ClientArea() const;

    // Disabled at start, 60000 ms; its handler is Timer1Timer.
    QTimer* Timer1 = nullptr;

    // Command handlers, named after their controls.
    void SpeedButton1Click();   // create package (N7Click does the same)
    void SpeedButton7Click();   // open package
    void SpeedButton3Click();   // save package
    void N13Click();            // save as
    void bttnAddQuestionClick();
    void SpeedButton2Click();   // delete question
    void SpeedButton5Click();   // edit question
    void SpeedButton13Click();  // start testing (defined with the testing session)
    void SpeedButton8Click();   // options
    void SpeedButton10Click();  // help
    void N5Click();             // About
    void N9Click();             // exit
    void Timer1Timer();         // one minute of a timed test (defined with the testing session)

private:
    TAppState& state_;
    TForms& forms_;
};

}  // namespace kvelta
