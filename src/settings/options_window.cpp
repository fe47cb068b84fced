#include "settings/options_window.h"

#include "app/app_state.h"
#include "app/forms.h"
#include "settings/access.h"
#include "settings/options.h"

namespace kvelta {

TfrmOptions::TfrmOptions(TAppState& state, TForms& forms, QWidget* parent)
    : QDialog(parent), state_(state), forms_(forms) {
    setObjectName(QStringLiteral("frmOptions"));
    hide();
    RunStartupAccessStep(state_, forms_);
}

TfrmOptions::~TfrmOptions() {
    WriteOptions(*state_.Services.Registry, state_.ProgramOptions);
}

}  // namespace kvelta
