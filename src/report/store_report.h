#pragma once
// The class report and the journal's rows made from a results store, for
// kvelta-tool and for the main window's statistics alike.

#include <string>
#include <vector>

#include "model/packet.h"
#include "report/class_report.h"
#include "results/results_store.h"

namespace kvelta {

// One row of the results journal (UTF-8, CR LF included) for a stored attempt.
std::string StoreJournalRow(const results::TAttempt& attempt,
                            const results::TPackageSnapshot& package);

// What a store holds for a report: how many attempts the table shows (of the
// package, when one is given: the finished ones, and those left unfinished
// by a program that ended, or still going on), the class table, and what follows it (item
// analysis, exam mode's focus losses). The page is as large as the table:
// WriteClassReportHtml hands it over in pieces.
struct TStoreReport {
    std::size_t Attempts = 0;
    std::vector<TClassSection> Sections;
    std::string BeforeFooter;

    std::string Html() const { return ClassReportHtml(Sections, BeforeFooter); }
};

// The class table as the journal gives it, then item analysis per package.
// With `packet`, only the attempts of a package of its title, and the table
// follows its questions. No attempt to show: no page.
TStoreReport BuildStoreReport(results::TResultsStore& store, const TPacketInfo* packet);

}  // namespace kvelta
