#include "editors/editor_binding.h"

#include <QCheckBox>
#include <QPlainTextEdit>

#include "editors/completion_page.h"
#include "editors/matching_page.h"
#include "editors/select_picture_page.h"
#include "editors/select_text_page.h"
#include "editors/sequence_page.h"
#include "ui/app_state.h"
#include "ui/forms.h"
#include "ui/package_commands.h"

namespace kvelta {

namespace {

TEditorPage* PageFor(const TForms& forms, std::int8_t type) {
    switch (type) {
        case qtSelectText:
            return forms.frmSelectText;
        case qtSelectPicture:
            return forms.frmSelectPicture;
        case qtCompletion:
            return forms.frmDopoln;
        case qtMatching:
            return forms.frmSoot;
        case qtSequence:
            return forms.frmPosled;
        default:
            return nullptr;
    }
}

}  // namespace

void LoadQuestionToEditor(TAppState& state, TForms& forms, std::int32_t index) {
    if (!state.CurrentPacket) return;
    const TQuestProperties& question = state.CurrentPacket->Questions[index];
    if (TEditorPage* page = PageFor(forms, question.Type)) page->LoadQuestion(question);
}

void StoreEditorToQuestion(TAppState& state, TForms& forms, std::int32_t index) {
    if (!state.CurrentPacket) return;
    const TQuestProperties& question = state.CurrentPacket->Questions[index];
    TEditorPage* page = PageFor(forms, question.Type);
    if (!page) return;
    TQuestProperties updated = question;
    page->StoreQuestion(updated);
    PushReplaceQuestion(state, forms, index, std::move(updated));
}

void ShowEditorPage(TAppState&, TForms& forms, std::int8_t type, bool newQuestion) {
    TEditorPage* page = PageFor(forms, type);
    if (!page) return;
    if (newQuestion && type == qtSelectText) forms.frmSelectText->AnswersCheckBox->hide();
    page->SetNewQuestion(newQuestion);
    page->show();
    page->raise();
    // The author starts with the question text.
    page->QuestionMemo->setFocus();
}

TEditorPage* ShownEditorPage(const TForms& forms) {
    for (std::int8_t type = qtSelectText; type <= qtSequence; ++type) {
        TEditorPage* page = PageFor(forms, type);
        if (page && !page->isHidden()) return page;
    }
    return nullptr;
}

bool IsEditorPageShown(const TForms& forms) { return ShownEditorPage(forms) != nullptr; }

}  // namespace kvelta
