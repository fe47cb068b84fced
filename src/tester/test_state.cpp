/*
 * Books each judged answer into a test's totals and counts its questions.
 */
#include "tester/test_state.h"

namespace kvelta {

void ApplyVerdict(TTestState& state, const TQuestProperties& question, std::int32_t questionIndex,
                  bool right, float partialWeight) {
    if (right) {
        state.RightCount += 1;
        state.Score.Add(question.Weight);
        // Reread from the exact sum, so rounding errors don't pile up.
        state.TotalScore = state.Score.Value();
    } else {
        if (partialWeight != 0) {
            state.Score.Add(partialWeight);
            state.TotalScore = state.Score.Value();
        }
        state.WrongAnswers += ' ';
        // Widened first, so adding 1 can't overflow; index 4 appends "5".
        state.WrongAnswers += std::to_string(static_cast<std::int64_t>(questionIndex) + 1);
    }
    state.Judged.push_back(questionIndex);
}

std::int32_t AskedCount(const TTestState& state, const TPacketInfo& packet) {
    // An empty draw can't stand for zero questions.
    return state.Drawn.empty() ? packet.Number : static_cast<std::int32_t>(state.Drawn.size());
}

}  // namespace kvelta
