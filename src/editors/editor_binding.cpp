/*
 * Carries a question between the current package and the page EditorPageFor finds for its type.
 * Without a package, loading and storing do nothing; without a page for the type, each call
 * returns quietly. `index` must name an existing question.
 */
#include "editors/editor_binding.h"

#include <QPlainTextEdit>

#include "editors/editor_page_base.h"
#include "editors/editor_pages.h"
#include "ui/app_state.h"
#include "ui/forms.h"
#include "ui/package_commands.h"

namespace kvelta {

void LoadQuestionToEditor(TAppState& state, TForms& forms, std::int32_t index) {
    if (!state.CurrentPacket) return;
    const TQuestProperties& question = state.CurrentPacket->Questions[index];
    if (TEditorPage* page = EditorPageFor(forms, question.Type)) page->LoadQuestion(question);
}

void StoreEditorToQuestion(TAppState& state, TForms& forms, std::int32_t index) {
    if (!state.CurrentPacket) return;
    const TQuestProperties& question = state.CurrentPacket->Questions[index];
    TEditorPage* page = EditorPageFor(forms, question.Type);
    if (!page) return;
    // The page writes into a copy, so if StoreQuestion throws, the package still holds the
    // question as it was.
    TQuestProperties updated = question;
    page->StoreQuestion(updated);
    PushReplaceQuestion(state, forms, index, std::move(updated));
}

void ShowEditorPage(TAppState&, TForms& forms, std::int8_t type, bool newQuestion) {
    TEditorPage* page = EditorPageFor(forms, type);
    if (!page) return;
    // Comes before show(), because showing a hidden page takes the snapshot IsChanged compares
    // with.
    if (newQuestion) page->PrepareNewQuestion();
    page->SetNewQuestion(newQuestion);
    page->show();
    page->raise();
    // The author starts with the question text.
    page->QuestionMemo->setFocus();
}

TEditorPage* ShownEditorPage(const TForms& forms) {
    for (const TEditorPageEntry& entry : EditorPages()) {
        TEditorPage* page = entry.Page(forms);
        if (page && !page->isHidden()) return page;
    }
    return nullptr;
}

bool IsEditorPageShown(const TForms& forms) { return ShownEditorPage(forms) != nullptr; }

}  // namespace kvelta
