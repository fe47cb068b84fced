#pragma once
// The options a test runs with: the computer's, with the test's own settings
// over them, except where the machine's administrator has fixed a value.

#include <string_view>

#include "model/test_settings.h"
#include "settings/options.h"

namespace kvelta {

// Which options the machine's administrator has fixed for every account.
struct TOptionPolicy {
    bool MachineStore = false;  // the options come from the machine's store
    // Whether the option of that key (its name in the store) is fixed.
    bool Forces(std::string_view key) const;
};

// The policy of a run whose options come from the machine's store
// (`machineStore`) or from the account's own: the machine's fixes every
// option its list lets a policy force.
TOptionPolicy MachinePolicy(bool machineStore);

// `options` with each setting the test carries put over it (time limit,
// order, hints, navigation, right answers in the review), unless `policy`
// fixes that option. A test without settings runs with `options` as they are.
TOptions EffectiveTestOptions(const TOptions& options, const TOptionPolicy& policy,
                              const TTestSettings& settings);

}  // namespace kvelta
