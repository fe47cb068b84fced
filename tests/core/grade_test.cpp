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

}  // namespace
}  // namespace kvelta
