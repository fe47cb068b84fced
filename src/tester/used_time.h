#pragma once
// The time a test has used, counted on a monotonic clock: setting the system's
// clock a day ahead or an hour back neither ends a test nor gives time back.
// Only the wall clock's times are for display; the limit, the results store
// and the journal's minutes count this. A test resumed after a crash goes on
// from the time last saved, so what a kill can give back is bounded by how
// often the time is saved.

#include <cstdint>
#include <optional>
#include <string>

namespace kvelta {

// How often the main window's Timer1 looks at the time (milliseconds).
inline constexpr std::int32_t TimeTickMs = 1000;
// A tester that dies loses less than this much of the used time.
inline constexpr std::int64_t TimeSavedWithinMs = 5000;

class TUsedTime {
public:
    // Counting begins at the monotonic reading `now` (milliseconds) from
    // `before`: 0, or what a resumed attempt had used.
    void Start(std::int64_t now, std::int64_t before = 0);
    // Counting ends at `now`; the used time stays there, and at `cap` when it
    // went past it (a tick that saw the limit a little late).
    void Stop(std::int64_t now, std::optional<std::int64_t> cap = std::nullopt);
    std::int64_t Ms(std::int64_t now) const;
    bool Running() const { return running_; }

    // Whether the time should be saved at this tick: with one tick every
    // TimeTickMs, what is not saved never reaches TimeSavedWithinMs.
    bool SaveDue(std::int64_t now) const;
    // The used time `usedMs` is in the results store.
    void Saved(std::int64_t usedMs) { saved_ = usedMs; }

private:
    std::int64_t before_ = 0;
    std::int64_t since_ = 0;
    bool running_ = false;
    std::int64_t saved_ = 0;
};

// A limit of `minutes` in milliseconds; none when `minutes` is 0 or below.
std::optional<std::int64_t> TimeLimitMs(std::int32_t minutes);
// Whether `usedMs` has reached a limit of `minutes` (never, without a limit).
bool TimeLimitReached(std::int64_t usedMs, std::int32_t minutes);
// "12:34", "0:07": minutes and seconds of `ms` (not below 0), the seconds
// rounded up, so a countdown shows the whole limit at the start and 0:00 only
// when it is over.
std::string MinutesSeconds(std::int64_t ms);

}  // namespace kvelta
