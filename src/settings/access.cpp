#include "settings/access.h"

#include <memory>

#include "settings/high_contrast.h"
#include "settings/options.h"
#include "settings/options_window.h"
#include "settings/password_dialog.h"
#include "ui/app_state.h"
#include "ui/forms.h"
#include "ui/main_commands.h"

namespace kvelta {

void UnlockAuthorCommands(TAppState&, TForms& forms) {
    for (const char* name : {"SpeedButton1", "SpeedButton8", "N7", "N22"})
        forms.frmMain->SetCommandEnabled(QString::fromLatin1(name), true);
}

void RunStartupAccessStep(TAppState& state, TForms& forms, TfrmOptions* window) {
    if (!ReadOptions(*state.Services.Registry, state.ProgramOptions))
        SetDefaultOptions(state.ProgramOptions);
    // Before the first window shows, the password dialog included.
    if (HighContrastWanted(state.ProgramOptions)) ApplyHighContrast();

    if (!window) window = forms.frmOptions;
    if (window) window->OptionsToControls();

    if (!state.ProgramOptions.Password) {
        UnlockAuthorCommands(state, forms);
        return;
    }
    // The dialog is created before the options window; a stand-in is made only
    // when it is missing, so the password is never skipped.
    std::unique_ptr<TPasswordDlg> standIn;
    TPasswordDlg* dialog = forms.PasswordDlg;
    if (!dialog) {
        standIn = std::make_unique<TPasswordDlg>(state, forms);
        dialog = standIn.get();
    }
    dialog->exec();
}

}  // namespace kvelta
