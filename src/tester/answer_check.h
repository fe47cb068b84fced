#pragma once
// The judgement of one answer: a pure function of the question, what the
// student gave and whether the hint was used.

#include <optional>
#include <string>
#include <vector>

#include "model/packet.h"

namespace kvelta {

// What the tester window's answer controls hold, by question type.
struct TStudentAnswer {
    // qtSelectText / qtSelectPicture: the slot (0-based) of the checked radio button.
    std::optional<int> CheckedSlot;
    // qtCompletion: the edit's text; qtSequence: the text of the "Answer" control.
    // Absent when the control was not built.
    std::optional<std::string> Text;
    // qtMatching: the answer edits' texts in creation order.
    std::vector<std::string> Texts;
};

// The answer as the results store keeps it, UTF-8: the chosen option's
// number, the typed text (or a sequence's order), or the matching rows one
// per line.
std::string StoredAnswerText(const TStudentAnswer& given);

// Right or wrong. Throws EConvertError when a select question's RightAnswer is
// not an integer and a radio button is checked.
bool CheckAnswer(const TQuestProperties& question, const TStudentAnswer& answer, bool hintUsed);

}  // namespace kvelta
