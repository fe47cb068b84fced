#pragma once
// The window layer's registry of the tester's answer controls: per question
// type, what builds its controls and how the pupil's answer is read from them
// and put back. A type without an entry shows only the answer group box and
// gives no answer.

#include <cstdint>
#include <span>

#include "tester/question_controls.h"

namespace kvelta {

struct TAnswerControlEntry {
    std::int8_t Type;
    TControlFactory Build;
    TAnswerGatherer Gather;
    TAnswerPutter Put;
};

// Every entry, in the order of the type codes.
std::span<const TAnswerControlEntry> AnswerControlEntries();

// The entry of `type`, or nullptr.
const TAnswerControlEntry* AnswerControlsFor(std::int8_t type);

}  // namespace kvelta
