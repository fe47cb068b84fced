#pragma once
// The teacher's password cannot be guessed by trying: after each wrong try
// the next one waits longer (1, 2, 4 ... up to 30 seconds). One object per
// process, so closing the dialog and opening it again starts no fresh count.
// Time is a monotonic clock's milliseconds, given by the caller.

#include <cstdint>
#include <functional>

namespace kvelta {

class TPasswordWaits {
public:
    static constexpr std::int64_t FirstWaitMs = 1000;
    static constexpr std::int64_t LongestWaitMs = 30000;

    // Milliseconds until the next try may be checked (0: now).
    std::int64_t WaitMs(std::int64_t nowMs) const;
    // A wrong try at `nowMs`: the next one waits twice as long as the last.
    void Wrong(std::int64_t nowMs);
    // The right password: the next wrong try waits the first wait again.
    void Right();
    int WrongTries() const { return wrong_; }

    // Told of every wrong try (for the attempt the password guards); at is the
    // wall clock's time, which the caller gives.
    std::function<void(std::int64_t at)> OnWrong;

private:
    int wrong_ = 0;
    std::int64_t nextMs_ = 0;
};

}  // namespace kvelta
