#include "tester/score_sum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kvelta {
namespace {

struct TScoreCase {
    std::vector<float> Weights;
    const char* Text;  // with a comma
};

// Weights as a teacher types them; each is stored as a 32-bit float and must
// count as the decimal typed.
TEST(ScoreSum, SumsTheWeightsAsTyped) {
    const TScoreCase cases[] = {
        {{}, "0"},
        {{1.0f, 0.1f, 0.1f, 0.1f, 1.0f, 1.0f}, "3,3"},
        {{0.1f}, "0,1"},
        {{0.1f, 0.2f}, "0,3"},
        {{1.5f, 2.0f}, "3,5"},
        {{2.0f, 3.0f}, "5"},
        {{0.333f, 0.333f, 0.334f}, "1"},
        {{-0.25f}, "-0,25"},
        {{0.1f, -0.1f}, "0"},
        {{1.0f, -1.1f}, "-0,1"},
        {{123456.7f, 0.01f}, "123456,71"},
        {{0.12345679f}, "0,12345679"},
        // The extremes of a 32-bit weight, kept exactly and without an exponent.
        {{3.4028235e38f}, "340282350000000000000000000000000000000"},
        {{1e-45f, 1.0f}, "1,000000000000000000000000000000000000000000001"},
        {{3.4028235e38f, 3.4028235e38f}, "680564700000000000000000000000000000000"},
    };
    for (const TScoreCase& c : cases) {
        TScoreSum sum;
        for (float weight : c.Weights) sum.Add(weight);
        EXPECT_EQ(sum.Text(','), c.Text);
        EXPECT_EQ(sum.Value(), std::strtod(sum.Text('.').c_str(), nullptr)) << c.Text;
    }

    TScoreSum tenths;
    for (float weight : {1.0f, 0.1f, 0.1f, 0.1f, 1.0f, 1.0f}) tenths.Add(weight);
    EXPECT_EQ(tenths.Text('.'), "3.3");
    EXPECT_EQ(tenths.Value(), 3.3);
}

// A weight no editor can store (a damaged file): the plain float sum shows.
TEST(ScoreSum, AWeightThatIsNotFiniteShowsThePlainSum) {
    TScoreSum sum;
    sum.Add(1.0f);
    sum.Add(std::numeric_limits<float>::infinity());
    EXPECT_EQ(sum.Text(','), "INF");
    EXPECT_TRUE(std::isinf(sum.Value()));
}

}  // namespace
}  // namespace kvelta
