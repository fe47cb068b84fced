#include "tester/grade.h"

namespace kvelta {

// The share is compared as a ratio, not as rightCount >= bound * number: the
// product rounds (0.55 * 20 is 11.000000000000002, which would deny 11 of 20
// its "3"), while a division is correctly rounded, so a share that equals a
// bound gives the very double the bound's literal gives, and a share below it
// differs by far more than rounding can close.
std::string GradeFor(double rightCount, int numberOfQuestions, const TThresholds& thresholds) {
    if (numberOfQuestions <= 0) return "2";
    const double ratio = rightCount / numberOfQuestions;
    if (ratio >= thresholds.Five) return "5";
    if (ratio >= thresholds.Four) return "4";
    if (ratio >= thresholds.Three) return "3";
    return "2";
}

}  // namespace kvelta
