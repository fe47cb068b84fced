#pragma once
// The item analysis of a store, as a section of the class report.

#include <string>

#include "results/item_analysis.h"

namespace kvelta {

// The section of the class report (HTML fragment, UTF-8, escaped).
std::string ItemAnalysisHtml(const results::TItemAnalysis& analysis);

}  // namespace kvelta
