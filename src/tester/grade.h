#pragma once
// Grades from 2 to 5 by the share of right answers, or by the teacher's scale.

#include <optional>
#include <string>

#include "model/test_settings.h"

namespace kvelta {

struct TThresholds {
    double Five;
    double Four;
    double Three;
};

inline constexpr TThresholds FinishThresholds{0.85, 0.7, 0.55};
inline constexpr TThresholds TimeLimitThresholds{0.8, 0.6, 0.5};

// "5", "4", "3" or "2"; every bound is inclusive. A package without questions
// gets "2" (no division by zero).
std::string GradeFor(double rightCount, int numberOfQuestions, const TThresholds& thresholds);

// The texts of a pass/fail scale (UTF-8).
inline constexpr const char* PassGrade = "зачёт";
inline constexpr const char* FailGrade = "незачёт";

// What a grade is taken from.
struct TGradeInput {
    double RightCount = 0;
    int Questions = 0;
    double Score = 0;     // the weights of the questions answered right
    double MaxScore = 0;  // the weights of every question of the test
};

// The grade (UTF-8) by the teacher's scale; without one, or with the fixed
// one, by `fixed` on the share of right answers exactly as GradeFor gives
// it, so a test without a scale grades as it always has. A scale on points
// with no points to earn gives "2" (or "незачёт").
std::string GradeByScale(const std::optional<TGradeScale>& scale, const TGradeInput& input,
                         const TThresholds& fixed);

// The scale in words for the results window, the journal and the log
// (UTF-8): "по доле баллов: «3» от 50 %, «4» от 70 %, «5» от 85 %"; "" for
// no scale or the fixed one.
std::string ScaleDescription(const std::optional<TGradeScale>& scale);

// Whether the scale is one of the teacher's (not the program's fixed one).
bool IsTeachersScale(const std::optional<TGradeScale>& scale);

}  // namespace kvelta
