#include "settings/access.h"

#include "app/app_state.h"
#include "app/forms.h"
#include "app/main_window.h"
#include "settings/options.h"

namespace kvelta {

void UnlockAuthorCommands(TAppState&, TForms& forms) {
    for (const char* name : {"SpeedButton1", "SpeedButton8", "N7", "N22"})
        forms.frmMain->SetCommandEnabled(QString::fromLatin1(name), true);
}

// Provisional: no password dialog yet.
void RunStartupAccessStep(TAppState& state, TForms& forms) {
    if (!ReadOptions(*state.Services.Registry, state.ProgramOptions))
        SetDefaultOptions(state.ProgramOptions);
    if (!state.ProgramOptions.Password) UnlockAuthorCommands(state, forms);
}

}  // namespace kvelta
