#pragma once
// The class report and the journal's rows made from a results store, for
// kvelta-tool and for the main window's statistics alike.

#include <string>

#include "model/packet.h"
#include "results/results_store.h"

namespace kvelta {

// One row of the results journal (UTF-8, CR LF included) for a stored attempt.
std::string StoreJournalRow(const results::TAttempt& attempt,
                            const results::TPackageSnapshot& package);

// What a store holds for a report: how many finished attempts it has (of the
// package, when one is given) and the page.
struct TStoreReport {
    std::size_t Attempts = 0;
    std::string Html;
};

// The class table as the journal gives it, then item analysis per package.
// With `packet`, only the attempts of a package of its title, and the table
// follows its questions. No finished attempt: no page.
TStoreReport BuildStoreReport(results::TResultsStore& store, const TPacketInfo* packet);

}  // namespace kvelta
