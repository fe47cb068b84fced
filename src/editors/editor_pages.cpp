/*
 * Maps a question type code to its editing page through one constant table. The three public
 * functions all read that table, two of them by a linear search for the type, so a new type needs
 * just one more entry.
 */
#include "editors/editor_pages.h"

#include <array>

#include "editors/completion_page.h"
#include "editors/matching_page.h"
#include "editors/select_picture_page.h"
#include "editors/select_text_page.h"
#include "editors/sequence_page.h"
#include "editors/several_right_page.h"
#include "model/packet.h"
#include "ui/forms.h"

namespace kvelta {

namespace {

// Each function reads its member of TForms when called, so the table itself holds no page
// pointers. The array size must match the entries: a larger one would leave a zeroed entry whose
// Page is null.
const std::array<TEditorPageEntry, 6> Pages{{
    {qtSelectText, [](const TForms& f) -> TEditorPage* { return f.frmSelectText; },
     "type-select-text"},
    {qtSelectPicture, [](const TForms& f) -> TEditorPage* { return f.frmSelectPicture; },
     "type-select-picture"},
    {qtCompletion, [](const TForms& f) -> TEditorPage* { return f.frmDopoln; }, "type-completion"},
    {qtMatching, [](const TForms& f) -> TEditorPage* { return f.frmSoot; }, "type-matching"},
    {qtSequence, [](const TForms& f) -> TEditorPage* { return f.frmPosled; }, "type-sequence"},
    {qtSeveralRight, [](const TForms& f) -> TEditorPage* { return f.frmSeveralRight; },
     "type-several-right"},
}};

const TEditorPageEntry* EntryFor(std::int8_t type) {
    for (const TEditorPageEntry& entry : Pages)
        if (entry.Type == type) return &entry;
    return nullptr;
}

}  // namespace

std::span<const TEditorPageEntry> EditorPages() { return Pages; }

TEditorPage* EditorPageFor(const TForms& forms, std::int8_t type) {
    const TEditorPageEntry* entry = EntryFor(type);
    return entry ? entry->Page(forms) : nullptr;
}

bool HasEditorPage(std::int8_t type) { return EntryFor(type) != nullptr; }

}  // namespace kvelta
