#pragma once
// The run's access mode, chosen once at start-up: author mode unlocks the
// author commands; testing mode (StudentSession) leaves only opening a package
// and starting a test.

namespace kvelta {

struct TAppState;
struct TForms;
class TfrmOptions;

// Enables "Создать пакет", "Настройки", "Новый..." and "Опции", in that order.
void UnlockAuthorCommands(TAppState& state, TForms& forms);

// The start-up step of the options window's creation: read the options (or
// take the defaults), fill the options window's controls, then either show the
// password dialog modally or run UnlockAuthorCommands. `window` is the options
// window being created (forms.frmOptions when not given). A refused run leaves
// state.TerminateRequested set.
void RunStartupAccessStep(TAppState& state, TForms& forms, TfrmOptions* window = nullptr);

}  // namespace kvelta
