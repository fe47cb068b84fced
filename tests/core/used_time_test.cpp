#include "tester/used_time.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kvelta {
namespace {

TEST(UsedTime, CountsFromItsStartAndStopsWhereItIsCapped) {
    TUsedTime used;
    EXPECT_EQ(used.Ms(5'000), 0);  // not started: nothing used
    used.Start(10'000);
    EXPECT_EQ(used.Ms(10'000), 0);
    EXPECT_EQ(used.Ms(70'500), 60'500);
    // A reading from before the start never takes time away.
    EXPECT_EQ(used.Ms(9'000), 0);

    // A resumed test goes on from what it had, from the new process's clock.
    used.Start(400, 90'000);
    EXPECT_EQ(used.Ms(1'400), 91'000);

    // A tick 700 ms late saw a two-minute limit: the test used two minutes.
    used.Start(0);
    used.Stop(120'700, 120'000);
    EXPECT_FALSE(used.Running());
    EXPECT_EQ(used.Ms(500'000), 120'000);
    used.Start(0);
    used.Stop(30'000, 120'000);  // ended before the cap: what it used
    EXPECT_EQ(used.Ms(99'999), 30'000);
}

// One tick a second, some of them late, as a busy event loop gives them:
// what is not saved never reaches five seconds, and the saves are not every
// tick either.
TEST(UsedTime, TicksASecondApartSaveWithinFiveSeconds) {
    for (const std::int64_t late : {0, 1, 40, 300, 999}) {
        TUsedTime used;
        used.Start(0, 7'000);
        std::int64_t now = 0;
        std::int64_t lastSaved = 7'000;
        int saves = 0;
        for (int tick = 1; tick <= 120; ++tick) {
            now += TimeTickMs + (tick % 3 == 0 ? late : 0);
            EXPECT_LT(used.Ms(now) - lastSaved, TimeSavedWithinMs + late) << "late " << late;
            if (used.SaveDue(now)) {
                lastSaved = used.Ms(now);
                used.Saved(lastSaved);
                ++saves;
            }
        }
        EXPECT_GE(saves, 120 / 5) << "late " << late;
        EXPECT_LE(saves, 120 / 2) << "late " << late;
    }
    // An answer saved the time: the next save is due only later.
    TUsedTime used;
    used.Start(0);
    used.Saved(3'500);
    EXPECT_FALSE(used.SaveDue(4'000));
    EXPECT_TRUE(used.SaveDue(7'500));
    used.Stop(8'000);
    EXPECT_FALSE(used.SaveDue(20'000));  // an ended test saves no more
}

TEST(UsedTime, TheLimitIsReachedNotMet) {
    struct TCase {
        std::int64_t UsedMs;
        std::int32_t Minutes;
        bool Reached;
    };
    const TCase cases[] = {
        {59'999, 1, false},
        {60'000, 1, true},
        {61'000, 1, true},
        // A day on the clock is no day used; a day used is far past an hour.
        {86'460'000, 60, true},
        {3'599'999, 60, false},
        // No minutes, or fewer than none, is no limit.
        {86'400'000, 0, false},
        {86'400'000, -5, false},
        // The largest limit the option holds does not overflow.
        {INT64_C(128'849'018'820'000), 2'147'483'647, true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TimeLimitReached(c.UsedMs, c.Minutes), c.Reached)
            << c.UsedMs << " ms of " << c.Minutes << " min";
    EXPECT_FALSE(TimeLimitMs(0));
    EXPECT_EQ(TimeLimitMs(2), 120'000);
}

TEST(UsedTime, MinutesAndSecondsRoundTheSecondsUp) {
    struct TCase {
        std::int64_t Ms;
        const char* Text;
    };
    const TCase cases[] = {
        {754'000, "12:34"}, {300'000, "5:00"}, {299'001, "5:00"},    {299'000, "4:59"},
        {60'000, "1:00"},   {59'001, "1:00"},  {7'000, "0:07"},      {1, "0:01"},
        {0, "0:00"},        {-500, "0:00"},    {5'400'000, "90:00"},
    };
    for (const TCase& c : cases) EXPECT_EQ(MinutesSeconds(c.Ms), c.Text) << c.Ms << " ms";
}

}  // namespace
}  // namespace kvelta
