/*
 * Keeps a sliding window of failure times per address: Failed adds a time, and Allowed drops those
 * at least windowMs_ old before comparing the number left with maxFailures_.
 */
#include "service/code_guard.h"

#include <algorithm>

#include "service/service_limits.h"

namespace kvelta::service {

void TCodeGuard::Forget(std::vector<std::int64_t>& times, std::int64_t now) const {
    std::erase_if(times, [&](std::int64_t t) { return now - t >= windowMs_; });
}

bool TCodeGuard::Allowed(const std::string& address, std::int64_t now) {
    auto found = failures_.find(address);
    if (found == failures_.end()) return true;
    Forget(found->second, now);
    if (found->second.empty()) {
        // Dropping the emptied entry keeps lapsed addresses from piling up in the map.
        failures_.erase(found);
        return true;
    }
    return static_cast<int>(found->second.size()) < maxFailures_;
}

void TCodeGuard::Failed(const std::string& address, std::int64_t now) {
    auto& times = failures_[address];
    Forget(times, now);
    times.push_back(now);
}

}  // namespace kvelta::service
