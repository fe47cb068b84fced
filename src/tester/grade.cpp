#include "tester/grade.h"

#include <cmath>
#include <cstdio>

namespace kvelta {

namespace {

// The share is compared as a ratio, not as rightCount >= bound * number: the
// product rounds (0.55 * 20 is 11.000000000000002, which would deny 11 of 20
// its "3"), while a division is correctly rounded, so a share that equals a
// bound gives the very double the bound's literal gives, and a share below it
// differs by far more than rounding can close.
std::string GradeForShare(double share, const TThresholds& thresholds) {
    if (share >= thresholds.Five) return "5";
    if (share >= thresholds.Four) return "4";
    if (share >= thresholds.Three) return "3";
    return "2";
}

std::string Percent(double share) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", std::round(share * 10000.0) / 100.0);
    return std::string(buffer) + " %";
}

}  // namespace

std::string GradeFor(double rightCount, int numberOfQuestions, const TThresholds& thresholds) {
    if (numberOfQuestions <= 0) return "2";
    return GradeForShare(rightCount / numberOfQuestions, thresholds);
}

bool IsTeachersScale(const std::optional<TGradeScale>& scale) {
    return scale && scale->Basis != TGradeBasis::RightCount;
}

std::string GradeByScale(const std::optional<TGradeScale>& scale, const TGradeInput& input,
                         const TThresholds& fixed) {
    if (!IsTeachersScale(scale)) return GradeFor(input.RightCount, input.Questions, fixed);
    const TThresholds teachers{scale->Five, scale->Four, scale->Three};
    const double pointShare = input.MaxScore > 0 ? input.Score / input.MaxScore : 0;
    switch (scale->Basis) {
        case TGradeBasis::RightShare:
            return GradeFor(input.RightCount, input.Questions, teachers);
        case TGradeBasis::PointShare:
            return input.MaxScore > 0 ? GradeForShare(pointShare, teachers) : "2";
        case TGradeBasis::PassFail:
            return input.MaxScore > 0 && pointShare >= scale->Pass ? PassGrade : FailGrade;
        case TGradeBasis::RightCount:
            break;
    }
    return GradeFor(input.RightCount, input.Questions, fixed);
}

std::string ScaleDescription(const std::optional<TGradeScale>& scale) {
    if (!IsTeachersScale(scale)) return {};
    if (scale->Basis == TGradeBasis::PassFail)
        return std::string("зачёт от ") + Percent(scale->Pass) + " баллов";
    return std::string(scale->Basis == TGradeBasis::PointShare ? "по доле баллов"
                                                               : "по доле верных ответов") +
           ": «3» от " + Percent(scale->Three) + ", «4» от " + Percent(scale->Four) + ", «5» от " +
           Percent(scale->Five);
}

}  // namespace kvelta
