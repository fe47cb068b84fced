/*
 * Checks how the options for running a test come from three sources: the computer's own options,
 * the settings the test carries, and a machine policy that can hold some options fixed. One test
 * passes combinations of settings and policy to EffectiveTestOptions and compares the whole
 * resulting option set. The other walks the option list and checks which names the policy forces.
 */
#include "tester/test_options.h"

#include <gtest/gtest.h>

#include <string>

namespace kvelta {
namespace {

// Each option that the full set of test settings changes starts here with a different value (limit
// 45 against 10, navigation 0 against 1), so an override that is not applied shows up in the
// comparison.
TOptions Computer() {
    TOptions o = DefaultOptions();
    o.QuestionMode = 0;
    o.UseTime = true;
    o.TimeCount = 45;
    o.UseHelp = true;
    o.Navigation = 0;
    o.ShowRightAnswers = false;
    o.AddToLog = true;
    o.ExamMode = true;
    return o;
}

TEST(EffectiveTestOptions, TestSettingsOverTheComputersUnlessThePolicyFixesThem) {
    struct Case {
        const char* name;
        TTestSettings settings;
        bool machineStore;
        TOptions expected;
    };
    TTestSettings all;
    all.TimeLimitMinutes = 10;
    all.Order = TTestOrder::Random;
    all.HintsAllowed = false;
    all.Navigation = TTestNavigation::ForwardOnly;
    all.ReviewShowsRightAnswers = true;
    TTestSettings noLimit;
    noLimit.TimeLimitMinutes = 0;
    TTestSettings onlyScale;
    onlyScale.Scale = TGradeScale{TGradeBasis::PassFail};

    TOptions allApplied = Computer();
    allApplied.TimeCount = 10;
    allApplied.QuestionMode = 1;
    allApplied.UseHelp = false;
    allApplied.Navigation = 1;
    allApplied.ShowRightAnswers = true;
    // The machine's store fixes navigation and the review; the rest is the test's.
    TOptions underPolicy = allApplied;
    underPolicy.Navigation = 0;
    underPolicy.ShowRightAnswers = false;
    TOptions unlimited = Computer();
    // The limit of 0 must change two options: the flag goes off and the 45 minutes become 0.
    unlimited.UseTime = false;
    unlimited.TimeCount = 0;

    const Case cases[] = {
        {"no settings: the computer's options as they are", {}, false, Computer()},
        {"no settings on a machine with a policy", {}, true, Computer()},
        {"every setting applied", all, false, allApplied},
        {"a policy's values win", all, true, underPolicy},
        {"a limit of 0 turns the computer's limit off", noLimit, false, unlimited},
        {"settings that are no options change none", onlyScale, false, Computer()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EffectiveTestOptions(Computer(), MachinePolicy(c.machineStore), c.settings),
                  c.expected)
            << c.name;
}

TEST(EffectiveTestOptions, PolicyFixesExactlyTheOptionsItsListLetsItForce) {
    for (const TOptionKey& key : OptionKeys()) {
        EXPECT_FALSE(MachinePolicy(false).Forces(key.Name)) << key.Name;
        EXPECT_EQ(MachinePolicy(true).Forces(key.Name), key.Policy == TPolicyForce::Value)
            << key.Name;
    }
    // A name that is not in the list is answered with false, even with the policy on.
    EXPECT_FALSE(MachinePolicy(true).Forces("NoSuchOption"));
}

}  // namespace
}  // namespace kvelta
