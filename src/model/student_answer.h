#pragma once
// What a pupil gave for one question, as the answer controls hold it; every
// text is Windows-1251 bytes.

#include <optional>
#include <string>
#include <vector>

namespace kvelta {

// Which member is used follows the question type's answer shape
// (TQuestionKind::Shape): one chosen option, one text, or one text a row.
struct TStudentAnswer {
    // A chosen option: the slot (0-based) of the checked radio button.
    std::optional<int> CheckedSlot;
    // A typed answer (completion; the order of a sequence). Absent when the
    // control was not built.
    std::optional<std::string> Text;
    // One text a row (matching), in the order the rows were built.
    std::vector<std::string> Texts;
};

}  // namespace kvelta
