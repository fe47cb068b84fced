#include "editors/editor_binding.h"

#include "app/app_state.h"
#include "app/forms.h"

namespace kvelta {

// Provisional until the editing pages are built.
void LoadQuestionToEditor(TAppState&, TForms&, std::int32_t) {}
void StoreEditorToQuestion(TAppState&, TForms&, std::int32_t) {}
void ShowEditorPage(TAppState&, TForms&, std::int8_t, bool) {}
bool IsEditorPageShown(const TForms&) { return false; }

}  // namespace kvelta
