#pragma once
// Every change to the package is a command on the package's undo stack, so
// "Правка" → "Отменить"/"Повторить" can take it back whichever way it came
// (an editing page's OK, the list's keys or a drag, delete, import). A command
// holds what it needs to undo itself and, once done or undone, asks the
// question list to show the package again.

#include <QString>
#include <cstdint>
#include <vector>

#include "model/packet.h"

namespace kvelta {

struct TAppState;
struct TForms;

// Puts `questions` in at `index` (0 to Number), the first of them at `index`.
void PushInsertQuestions(TAppState& state, TForms& forms, std::int32_t index,
                         std::vector<TQuestProperties> questions, const QString& actionText);
// Takes question `index` out.
void PushRemoveQuestion(TAppState& state, TForms& forms, std::int32_t index);
// Moves question `from` so that it stands at `to`; the ones between close up.
void PushMoveQuestion(TAppState& state, TForms& forms, std::int32_t from, std::int32_t to);
// Question `index` becomes `after`; nothing is pushed when it already is.
void PushReplaceQuestion(TAppState& state, TForms& forms, std::int32_t index,
                         TQuestProperties after);
// A copy of question `index` right below it.
void PushDuplicateQuestion(TAppState& state, TForms& forms, std::int32_t index);

// The test's own settings become `after`; nothing is pushed when they already are.
void PushChangeTestSettings(TAppState& state, TForms& forms, TTestSettings after);

// The package was written: undoing back to this point is "not modified".
void MarkPackageSaved(TAppState& state);
// Another package became current (created or opened): nothing before it can be undone.
void StartPackageHistory(TAppState& state);

}  // namespace kvelta
