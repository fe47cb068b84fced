#pragma once
// What the windows ask of the main window. The main window is the top of the
// program and includes every window; a window reaches it only through this,
// so nothing below the application depends on the application.

#include "ui/forms.h"

class QString;
class QWidget;

namespace kvelta {

class IMainCommands {
public:
    // Tool-bar buttons and menu items are separate controls, each with its own
    // enabled state; both are found by their control name (objectName).
    virtual void SetCommandEnabled(const QString& controlName, bool enabled) = 0;
    virtual bool IsCommandEnabled(const QString& controlName) const = 0;

    // Panel 0 of the status bar.
    virtual void SetStatusText(const QString& text) = 0;
    virtual QString StatusText() const = 0;

    // The caption for the current package ("Квелта - <Title>").
    virtual void SetPacketCaption() = 0;

    // The parent of the question list and of the editing pages.
    virtual QWidget* ClientArea() const = 0;

    // The main window itself: what dialogs centre on and message boxes stand over.
    virtual QWidget* Widget() = 0;

    // The minute of a timed test: true (re)starts it, false stops it.
    virtual void SetTimer1Enabled(bool enabled) = 0;

    // Command handlers the windows run as the main window's controls would;
    // they raise errors for the caller's RunCommand.
    virtual void SpeedButton2Click() = 0;  // delete question
    virtual void SpeedButton3Click() = 0;  // save package
    virtual void SpeedButton5Click() = 0;  // edit question

protected:
    // Never deleted through this: the application owns the main window.
    ~IMainCommands() = default;
};

// The main window as a widget; nullptr while there is none.
inline QWidget* MainWidget(const TForms& forms) {
    return forms.frmMain ? forms.frmMain->Widget() : nullptr;
}

}  // namespace kvelta
