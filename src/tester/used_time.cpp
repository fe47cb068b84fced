/*
 * Adds the running stretch, `now` minus since_, to the time used before it. Start opens a stretch
 * and Stop folds it into before_, after which Ms gives that figure whatever reading it gets.
 */
#include "tester/used_time.h"

#include <algorithm>

namespace kvelta {

void TUsedTime::Start(std::int64_t now, std::int64_t before) {
    before_ = std::max<std::int64_t>(0, before);
    since_ = now;
    running_ = true;
    saved_ = before_;
}

void TUsedTime::Stop(std::int64_t now, std::optional<std::int64_t> cap) {
    std::int64_t used = Ms(now);
    if (cap) used = std::min(used, *cap);
    before_ = used;
    running_ = false;
}

std::int64_t TUsedTime::Ms(std::int64_t now) const {
    if (!running_) return before_;
    // A monotonic clock never goes back; a reading taken before Start (or a
    // clock replaced under us) must still not take time away.
    return before_ + std::max<std::int64_t>(0, now - since_);
}

bool TUsedTime::SaveDue(std::int64_t now) const {
    // The coming tick is counted in: with 4000 ms unsaved, 4000 + 1000 reaches 5000, so the save
    // is due now and not a second later.
    return running_ && Ms(now) - saved_ + TimeTickMs >= TimeSavedWithinMs;
}

std::optional<std::int64_t> TimeLimitMs(std::int32_t minutes) {
    if (minutes <= 0) return std::nullopt;
    return static_cast<std::int64_t>(minutes) * 60'000;
}

bool TimeLimitReached(std::int64_t usedMs, std::int32_t minutes) {
    const std::optional<std::int64_t> limit = TimeLimitMs(minutes);
    return limit && usedMs >= *limit;
}

std::string MinutesSeconds(std::int64_t ms) {
    // Adding 999 rounds up: 6001 ms becomes 7 seconds, while 0 stays 0.
    const std::int64_t seconds = (std::max<std::int64_t>(0, ms) + 999) / 1000;
    const std::int64_t rest = seconds % 60;
    return std::to_string(seconds / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

}  // namespace kvelta
