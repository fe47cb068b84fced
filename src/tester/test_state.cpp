#include "tester/test_state.h"

namespace kvelta {

void ApplyVerdict(TTestState& state, const TQuestProperties& question, std::int32_t questionIndex,
                  bool right) {
    if (right) {
        state.RightCount += 1;
        state.TotalScore += static_cast<double>(question.Weight);
    } else {
        state.WrongAnswers += ' ';
        state.WrongAnswers += std::to_string(static_cast<std::int64_t>(questionIndex) + 1);
    }
}

}  // namespace kvelta
