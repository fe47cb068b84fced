#pragma once
// The state of a running test and its scoring.

#include <cstdint>
#include <string>
#include <vector>

#include "model/packet.h"
#include "settings/options.h"
#include "tester/answer_check.h"
#include "tester/score_sum.h"
#include "tester/used_time.h"

namespace kvelta {

// One judged question as the pupil answered it, for the review after the test.
struct TGivenAnswer {
    std::int32_t Question = 0;  // index in the package
    TStudentAnswer Answer;
    bool Right = false;
};

struct TTestState {
    // The options this test runs with: the computer's with the test's own
    // settings over them (EffectiveTestOptions), fixed when it begins.
    TOptions Options;
    std::int32_t TestQuestionIndex = 0;
    // What the attempt's shuffle of options follows (see attempt_draw.h); from
    // the attempt's token when the store keeps it, so a continued attempt
    // shows the options where they were.
    std::uint64_t Seed = 0;
    // The questions this attempt asks when the test draws them from its
    // groups (DrawQuestions with the seed), in package order; empty: every
    // question of the package. What the count, the grade and the journal go by.
    std::vector<std::int32_t> Drawn;
    double RightCount = 0;
    // The exact sum of the weights answered right as the teacher typed them,
    // and its nearest double for what needs a plain number.
    TScoreSum Score;
    double TotalScore = 0;
    std::string WrongAnswers;  // " 2 5": each wrong question's number after a blank
    bool HintUsed = false;
    // The indices of the questions judged so far, in answering order. A test
    // ended by the time limit has not asked all of them; the question on the
    // window then is judged as its controls stand.
    std::vector<std::int32_t> Judged;
    // What the pupil gave for each question judged in this run of the
    // program, in answering order (a resumed test has the earlier ones only
    // as the store keeps them).
    std::vector<TGivenAnswer> Given;
    // When the test began, in milliseconds since the epoch by the injected
    // wall clock: for display only, since that clock can be set.
    std::int64_t StartedAt = 0;
    // The time the test has used, by the injected monotonic clock: what the
    // limit ends, the results store keeps and the journal's minutes count.
    TUsedTime Used;
    // Exam mode: when the tester lost the focus (ms since the epoch, by the
    // same clock), for the journal and the results store.
    std::vector<std::int64_t> FocusLostAt;

    void Reset() { *this = TTestState{}; }
};

// Right: RightCount += 1, the weight joins Score (and TotalScore); wrong: the
// question's number (index + 1) is appended to WrongAnswers after a blank.
// Either way the index joins Judged. A wrong answer's `partialWeight`
// (PartialWeight) joins Score; it is still counted wrong.
void ApplyVerdict(TTestState& state, const TQuestProperties& question, std::int32_t questionIndex,
                  bool right, float partialWeight = 0);

// How many questions the test asks: the drawn ones, else the package's Number.
std::int32_t AskedCount(const TTestState& state, const TPacketInfo& packet);

}  // namespace kvelta
