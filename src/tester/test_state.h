#pragma once
// The state of a running test and its scoring.

#include <cstdint>
#include <string>

#include "model/packet.h"

namespace kvelta {

struct TTestState {
    std::int32_t TestQuestionIndex = 0;
    double RightCount = 0;
    double TotalScore = 0;
    std::string WrongAnswers;  // " 2 5": each wrong question's number after a blank
    bool HintUsed = false;
    // When the test began, in milliseconds since the epoch by the injected
    // clock: the results journal records the minutes a test took.
    std::int64_t StartedAt = 0;

    void Reset() { *this = TTestState{}; }
};

// Right: RightCount += 1, TotalScore += the weight widened; wrong: the question's
// number (index + 1) is appended to WrongAnswers after a blank.
void ApplyVerdict(TTestState& state, const TQuestProperties& question,
                  std::int32_t questionIndex, bool right);

}  // namespace kvelta
