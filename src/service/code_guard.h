#pragma once
// Wrong class codes per address: after MaxCodeFailures within
// CodeFailureWindowMs the address may not join until the window has passed,
// so a six-digit code cannot be guessed from one machine.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "service/service_limits.h"

namespace kvelta::service {

class TCodeGuard {
public:
    // The same guard for other failures (teachers' logins) with their own bounds.
    explicit TCodeGuard(int maxFailures = MaxCodeFailures,
                        std::int64_t windowMs = CodeFailureWindowMs)
        : maxFailures_(maxFailures), windowMs_(windowMs) {}
    // True when `address` may try a code at `now` (ms).
    bool Allowed(const std::string& address, std::int64_t now);
    void Failed(const std::string& address, std::int64_t now);

private:
    void Forget(std::vector<std::int64_t>& times, std::int64_t now) const;
    int maxFailures_;
    std::int64_t windowMs_;
    std::map<std::string, std::vector<std::int64_t>> failures_;
};

}  // namespace kvelta::service
