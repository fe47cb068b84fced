// Findings of the fuzz targets about weights (fuzz/fuzz_packet_json.cpp,
// fuzz/fuzz_packet_load.cpp): the largest 32-bit weight is written with 15
// digits as 3,40282346638529E38, a little past FLT_MAX, and the reader used
// to refuse it, so a saved package could not be opened again.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "model/packet_file.h"
#include "platform/errors.h"
#include "platform/number_text.h"

namespace kvelta {
namespace {
namespace fs = std::filesystem;

TEST(RobustnessWeight, EveryFloatWeightSavesAndLoadsBack) {
    const float weights[] = {FLT_MAX,     -FLT_MAX, std::numeric_limits<float>::denorm_min(),
                             -FLT_MIN,    0.1f,     1e-6f,
                             123456792.0f};
    TPacketInfo packet;
    for (float w : weights) {
        TQuestProperties q;
        q.Type = qtCompletion;
        q.Weight = w;
        packet.Questions.Append(q);
    }
    packet.Number = packet.Questions.Length();
    for (char separator : {',', '.'}) {
        const TPacketInfo back = ParsePacket(BuildPacketFile(packet, "", separator));
        ASSERT_EQ(back.Number, packet.Number);
        for (std::int32_t i = 0; i < packet.Number; ++i)
            EXPECT_EQ(back.Questions[i].Weight, packet.Questions[i].Weight)
                << "weight " << i << ", separator " << separator;
    }
}

TEST(RobustnessWeight, TextsPastTheLargestFloatReadAsItUntilTheyRoundToInfinity) {
    const TPacketInfo p =
        LoadPacket(fs::path(KVELTA_TEST_DATA) / "fuzz_packet_load_largest_weight.tst");
    ASSERT_EQ(p.Number, 3);
    EXPECT_EQ(p.Questions[0].Weight, FLT_MAX);
    EXPECT_EQ(p.Questions[1].Weight, -FLT_MAX);
    EXPECT_EQ(p.Questions[2].Weight, std::numeric_limits<float>::denorm_min());

    // Halfway to the next power of two rounds to infinity: not a weight.
    const struct {
        double value;
        bool fits;
    } cases[] = {
        {3.40282346638529e38, true},
        {-3.4028235677973362e38, true},  // just below halfway
        {3.4028235677973366e38, false},  // halfway
        {3.5e38, false},
        {std::numeric_limits<double>::infinity(), false},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const auto& c : cases) {
        if (c.fits) {
            EXPECT_EQ(std::fabs(NearestFloat(c.value, "x")), FLT_MAX) << c.value;
        } else {
            try {
                (void)NearestFloat(c.value, "3,5E38");
                ADD_FAILURE() << c.value << " was taken as a weight";
            } catch (const EConvertError& e) {
                EXPECT_STREQ(e.what(), "'3,5E38' is not a valid floating point value");
            }
        }
    }
}

}  // namespace
}  // namespace kvelta
