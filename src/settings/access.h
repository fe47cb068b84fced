#pragma once
// The run's access mode: author mode unlocks the author commands; testing mode
// (StudentSession) leaves only opening a package and starting a test.

namespace kvelta {

struct TAppState;
struct TForms;

// Enables "Создать пакет", "Настройки", "Новый..." and "Опции".
void UnlockAuthorCommands(TAppState& state, TForms& forms);

// The start-up step of the options window's creation: read the options (or
// take the defaults), then the password dialog or UnlockAuthorCommands.
void RunStartupAccessStep(TAppState& state, TForms& forms);

}  // namespace kvelta
