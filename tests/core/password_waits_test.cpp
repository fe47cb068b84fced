// The waits between tries at the teacher's password: doubling from one
// second to at most thirty, counted from the wrong try, and forgotten at the
// right password.

#include "settings/password_waits.h"

#include <gtest/gtest.h>

namespace kvelta {
namespace {

TEST(PasswordWaits, DoubleAfterEachWrongTryUpToThirtySeconds) {
    TPasswordWaits waits;
    EXPECT_EQ(waits.WaitMs(0), 0);
    const std::int64_t expected[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
    std::int64_t now = 5000;
    for (const std::int64_t wait : expected) {
        waits.Wrong(now);
        EXPECT_EQ(waits.WaitMs(now), wait);
        EXPECT_EQ(waits.WaitMs(now + wait - 1), 1);
        EXPECT_EQ(waits.WaitMs(now + wait), 0);
        now += wait + 250;
    }
    EXPECT_EQ(waits.WrongTries(), 8);

    waits.Right();
    EXPECT_EQ(waits.WaitMs(now), 0);
    waits.Wrong(now);
    EXPECT_EQ(waits.WaitMs(now), 1000);
}

}  // namespace
}  // namespace kvelta
