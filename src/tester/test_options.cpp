#include "tester/test_options.h"

namespace kvelta {

bool TOptionPolicy::Forces(std::string_view key) const {
    if (!MachineStore) return false;
    const TOptionKey* option = FindOptionKey(key);
    return option && option->Policy == TPolicyForce::Value;
}

TOptionPolicy MachinePolicy(bool machineStore) { return TOptionPolicy{machineStore}; }

TOptions EffectiveTestOptions(const TOptions& options, const TOptionPolicy& policy,
                              const TTestSettings& settings) {
    TOptions effective = options;
    // The limit is two options; either fixed keeps both, so a test never
    // runs with half of the administrator's limit and half of its own.
    if (settings.TimeLimitMinutes && !policy.Forces("UseTime") && !policy.Forces("TimeCount")) {
        effective.UseTime = *settings.TimeLimitMinutes > 0;
        effective.TimeCount = *settings.TimeLimitMinutes;
    }
    if (settings.Order && !policy.Forces("QuestionMode"))
        effective.QuestionMode = *settings.Order == TTestOrder::Random ? 1 : 0;
    if (settings.HintsAllowed && !policy.Forces("UseHelp"))
        effective.UseHelp = *settings.HintsAllowed;
    if (settings.Navigation && !policy.Forces("Navigation"))
        effective.Navigation = *settings.Navigation == TTestNavigation::ForwardOnly ? 1 : 0;
    if (settings.ReviewShowsRightAnswers && !policy.Forces("ShowRightAnswers"))
        effective.ShowRightAnswers = *settings.ReviewShowsRightAnswers;
    return effective;
}

}  // namespace kvelta
