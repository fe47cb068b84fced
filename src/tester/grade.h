#pragma once
// Grades from 2 to 5 by the share of right answers.

#include <string>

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

}  // namespace kvelta
