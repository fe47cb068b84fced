#include "tester/grade.h"

namespace kvelta {

namespace {

// The bounds are decimal fractions that a double holds only approximately
// (0.55 * 20 is 11.000000000000002), yet a share exactly on a bound must earn
// the higher grade. Comparing counts instead of ratios, with a tolerance far
// below one answer, keeps 11 of 20 at "3" and 4 of 5 at "5".
bool Reaches(double rightCount, int numberOfQuestions, double bound) {
    const double needed = bound * numberOfQuestions;
    return rightCount >= needed - 1e-9 * numberOfQuestions;
}

}  // namespace

std::string GradeFor(double rightCount, int numberOfQuestions, const TThresholds& thresholds) {
    if (numberOfQuestions <= 0) return "2";
    if (Reaches(rightCount, numberOfQuestions, thresholds.Five)) return "5";
    if (Reaches(rightCount, numberOfQuestions, thresholds.Four)) return "4";
    if (Reaches(rightCount, numberOfQuestions, thresholds.Three)) return "3";
    return "2";
}

}  // namespace kvelta
