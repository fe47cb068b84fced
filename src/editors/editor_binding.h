#pragma once
// Moves one question between the package and the editing page of its type.

#include <cstdint>

namespace kvelta {

struct TAppState;
struct TForms;

// Fills the page of the question's type from question `index`; does not show it.
void LoadQuestionToEditor(TAppState& state, TForms& forms, std::int32_t index);
// Writes the page of the question's type into question `index`.
void StoreEditorToQuestion(TAppState& state, TForms& forms, std::int32_t index);
// Shows the page of `type` beside the question list, without waiting. For a
// question just created by the type dialog (`newQuestion`), a select-from-text
// page hides its AnswersCheckBox, and leaving the page without OK reports
// the question as abandoned (TEditorPage::NewQuestionAbandoned). Unknown
// types show nothing.
void ShowEditorPage(TAppState& state, TForms& forms, std::int8_t type, bool newQuestion);
// True while one of the five pages is shown.
bool IsEditorPageShown(const TForms& forms);
class TEditorPage;
// The page shown now, or nullptr.
TEditorPage* ShownEditorPage(const TForms& forms);

}  // namespace kvelta
