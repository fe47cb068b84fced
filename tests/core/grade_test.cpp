#include "tester/grade.h"

#include <gtest/gtest.h>

namespace kvelta {
namespace {

struct GradeCase {
    double Right;
    int Number;
    const char* Grade;
};

TEST(Grade, FinishThresholds) {
    const GradeCase cases[] = {
        {20, 20, "5"},  {17, 20, "5"},  {16, 20, "4"},
        {14, 20, "4"},  {13, 20, "3"},  {11, 20, "3"},   // exactly 0.55
        {10, 20, "2"},  {0, 20, "2"},   {3, 4, "4"},     // 0.75
        {7, 10, "4"},   {70, 100, "4"}, {85, 100, "5"},  // exactly on 0.7 and 0.85
        {55, 100, "3"}, {54, 100, "2"}, {84, 100, "4"},
        {69, 100, "3"}, {1, 1, "5"},    {0, 1, "2"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(GradeFor(c.Right, c.Number, FinishThresholds).c_str(), c.Grade)
            << c.Right << " of " << c.Number;
}

TEST(Grade, TimeLimitThresholds) {
    const GradeCase cases[] = {
        {10, 10, "5"},  {8, 10, "5"},   {7, 10, "4"},   {6, 10, "4"},
        {5, 10, "3"},   {4, 10, "2"},   {4, 5, "5"},  // exactly 0.8
        {3, 5, "4"},    {1, 2, "3"},    {0, 10, "2"},   {80, 100, "5"},
        {60, 100, "4"}, {50, 100, "3"}, {49, 100, "2"}, {79, 100, "4"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(GradeFor(c.Right, c.Number, TimeLimitThresholds).c_str(), c.Grade)
            << c.Right << " of " << c.Number;
}

TEST(Grade, EveryShareOnABoundEarnsTheHigherGrade) {
    // Any count whose share equals a bound exactly, for every size up to 1000.
    struct Bound {
        int Hundredths;
        const char* Grade;
    };
    const Bound bounds[] = {{85, "5"}, {70, "4"}, {55, "3"}};
    for (int n = 1; n <= 1000; ++n) {
        for (const auto& [hundredths, grade] : bounds) {
            if (hundredths * n % 100 != 0) continue;
            const int right = hundredths * n / 100;
            EXPECT_STREQ(GradeFor(right, n, FinishThresholds).c_str(), grade) << right << "/" << n;
            if (right > 0) {
                EXPECT_STRNE(GradeFor(right - 1, n, FinishThresholds).c_str(), grade)
                    << right - 1 << "/" << n;
            }
        }
    }
}

TEST(Grade, NoQuestionsGivesTwo) {
    EXPECT_EQ(GradeFor(0, 0, FinishThresholds), "2");
    EXPECT_EQ(GradeFor(0, 0, TimeLimitThresholds), "2");
    EXPECT_EQ(GradeFor(3, -1, FinishThresholds), "2");
}

TEST(GradeScale, WithoutATeachersScaleEveryTestGradesAsItAlwaysHas) {
    // Weights play no part without a scale: any score gives today's grade.
    for (const auto& scale : {std::optional<TGradeScale>(), std::optional(TGradeScale{})})
        for (const TThresholds* fixed : {&FinishThresholds, &TimeLimitThresholds})
            for (int number = 0; number <= 40; ++number)
                for (int right = 0; right <= number; ++right)
                    for (double score : {0.0, 0.5 * right, 10.0}) {
                        const TGradeInput input{static_cast<double>(right), number, score, 10};
                        ASSERT_EQ(GradeByScale(scale, input, *fixed),
                                  GradeFor(right, number, *fixed))
                            << right << " of " << number;
                    }
    EXPECT_EQ(ScaleDescription(std::nullopt), "");
    EXPECT_EQ(ScaleDescription(TGradeScale{}), "");
}

TEST(GradeScale, TeachersScales) {
    const TGradeScale points{TGradeBasis::PointShare, 0.5, 0.7, 0.9, 0.5};
    const TGradeScale right{TGradeBasis::RightShare, 0.4, 0.6, 0.8, 0.5};
    TGradeScale passFail{TGradeBasis::PassFail};
    passFail.Pass = 0.6;
    struct Case {
        TGradeScale Scale;
        TGradeInput Input;
        const char* Grade;
    };
    const Case cases[] = {
        // Points, not the count: 1 right of 4 holding 9 of 10 points.
        {points, {1, 4, 9, 10}, "5"},
        {points, {3, 4, 1, 10}, "2"},
        {points, {2, 4, 7, 10}, "4"},  // on the bound
        {points, {2, 4, 5, 10}, "3"},
        {points, {2, 4, 0, 0}, "2"},  // nothing to earn
        // The count at the teacher's bounds, the same whichever way the test ended.
        {right, {2, 5, 0, 10}, "3"},
        {right, {3, 5, 0, 10}, "4"},
        {right, {4, 5, 0, 10}, "5"},
        {right, {1, 5, 10, 10}, "2"},
        {right, {0, 0, 0, 0}, "2"},
        {passFail, {0, 4, 6, 10}, "зачёт"},
        {passFail, {4, 4, 5.9, 10}, "незачёт"},
        {passFail, {0, 0, 0, 0}, "незачёт"},
    };
    for (const Case& c : cases)
        for (const TThresholds* fixed : {&FinishThresholds, &TimeLimitThresholds})
            EXPECT_EQ(GradeByScale(c.Scale, c.Input, *fixed), c.Grade)
                << static_cast<int>(c.Scale.Basis) << ": " << c.Input.RightCount << " of "
                << c.Input.Questions << ", " << c.Input.Score << " of " << c.Input.MaxScore;

    EXPECT_EQ(ScaleDescription(points), "по доле баллов: «3» от 50 %, «4» от 70 %, «5» от 90 %");
    EXPECT_EQ(ScaleDescription(right),
              "по доле верных ответов: «3» от 40 %, «4» от 60 %, «5» от 80 %");
    EXPECT_EQ(ScaleDescription(passFail), "зачёт от 60 % баллов");
}

}  // namespace
}  // namespace kvelta
