#pragma once
// Item analysis of a package's completed attempts, as quiz statistics give it:
// per question the facility (share right) and the discrimination (the
// correlation of the item with the rest of the test), how often each option
// of a select question was picked; for the test, Cronbach's alpha.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "results/results_store.h"

namespace kvelta::results {

struct TItemStats {
    std::int32_t Number = 0;  // 1-based
    std::int32_t Type = 0;
    std::string Text;
    std::int64_t Answered = 0;
    std::int64_t Right = 0;
    std::optional<double> Facility;        // none when nobody answered it
    std::optional<double> Discrimination;  // none when either side does not vary
    std::vector<std::pair<std::string, std::int64_t>> Options;  // select questions: answer -> count
};

struct TItemAnalysis {
    TPackageSnapshot Package;
    std::int64_t Completed = 0;    // finished or ended by the time limit
    std::int64_t Interrupted = 0;  // closed, or left by a crash and not resumed
    std::int64_t Running = 0;
    std::int64_t Resumed = 0;  // attempts continued after a crash, any state
    std::vector<TItemStats> Items;
    std::optional<double> Alpha;  // over the attempts that answered every question
    std::int64_t AlphaAttempts = 0;
};

TItemAnalysis AnalyseItems(TResultsStore& store, const std::string& packageHash);

// Pearson's correlation from sums over n pairs; none when a side does not vary.
std::optional<double> Correlation(double n, double sx, double sy, double sxx, double syy,
                                  double sxy);

}  // namespace kvelta::results
