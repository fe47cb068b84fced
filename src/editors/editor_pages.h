#pragma once
// The window layer's registry of question types: the editing page of each
// type and its section of the guide. The core's descriptor of a type
// (model/question_kind.h) says everything else; a type without an entry here
// is shown in the list but opens no page.

#include <cstdint>
#include <span>

namespace kvelta {

struct TForms;
class TEditorPage;

struct TEditorPageEntry {
    std::int8_t Type;
    TEditorPage* (*Page)(const TForms& forms);
    // The anchor of the guide's section on the type ("type-select-text").
    const char* GuideSection;
};

// Every page, in the order of the type codes.
std::span<const TEditorPageEntry> EditorPages();

// The page of `type`, or nullptr when no page edits such a question.
TEditorPage* EditorPageFor(const TForms& forms, std::int8_t type);

// Whether a question of `type` can be opened for editing.
bool HasEditorPage(std::int8_t type);

}  // namespace kvelta
