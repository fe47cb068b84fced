/*
 * Doubles the delay after successive wrong password tries up to a cap; a right one starts it over.
 */
#include "settings/password_waits.h"

#include <algorithm>

namespace kvelta {

std::int64_t TPasswordWaits::WaitMs(std::int64_t nowMs) const {
    return wrong_ == 0 ? 0 : std::max<std::int64_t>(0, nextMs_ - nowMs);
}

void TPasswordWaits::Wrong(std::int64_t nowMs) {
    std::int64_t wait = FirstWaitMs;
    // Sixth wrong try: 1000 doubles five times to 32000, which is then capped at 30000.
    for (int i = 0; i < wrong_ && wait < LongestWaitMs; ++i) wait *= 2;
    ++wrong_;
    nextMs_ = nowMs + std::min(wait, LongestWaitMs);
}

void TPasswordWaits::Right() {
    wrong_ = 0;
    nextMs_ = 0;
}

}  // namespace kvelta
