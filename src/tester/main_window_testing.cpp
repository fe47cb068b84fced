#include "app/main_window.h"

#include "app/app_state.h"
#include "app/forms.h"

namespace kvelta {

// Provisional until the testing session is built.
void TfrmMain::SpeedButton13Click() {}
void TfrmMain::Timer1Timer() {}

}  // namespace kvelta
