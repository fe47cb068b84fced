#include "report/store_report.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/cp1251.h"
#include "report/class_report.h"
#include "report/item_analysis_html.h"
#include "results/item_analysis.h"
#include "tester/results_journal.h"

namespace kvelta {

using namespace results;

namespace {

// What a running attempt is to the report: the store cannot tell a test
// going on from one whose program was killed.
constexpr const char* RunningText = "не закончен (программа закрыта или тест ещё идёт)";
constexpr const char* ClosedText = "программа закрыта";

std::string EndingText(const TAttempt& a) {
    if (a.State == TAttemptState::Running) return RunningText;
    if (a.State == TAttemptState::Interrupted && a.GradeRule == ClosedGradeRule) return ClosedText;
    std::string text = a.State == TAttemptState::TimeLimit  ? "истекло время"
                       : a.State == TAttemptState::Finished ? "все вопросы"
                                                            : "прерван";
    if (a.Resumed > 0) text += ", продолжен после сбоя";
    return text;
}

// The questions judged, by number, in answering order. The store's list of an
// ended attempt names only those (the question on the window when the time
// ran out is dropped at the end); where the answers were counted, they bound
// it too. An attempt brought in from a journal without the list has none: not
// known.
std::optional<std::vector<int>> JudgedNumbers(const TAttempt& a) {
    const auto& asked = a.Progress.Asked;
    if (asked.empty()) return std::nullopt;
    const std::size_t judged = a.AnswerCount > 0
                                   ? std::min(asked.size(), static_cast<std::size_t>(a.AnswerCount))
                                   : asked.size();
    std::vector<int> numbers;
    for (std::size_t i = 0; i < judged; ++i) numbers.push_back(asked[i] + 1);
    return numbers;
}

// A moment in the attempt's own time zone.
std::tm LocalTm(std::int64_t ms, std::int32_t utcOffset) {
    const std::time_t local = static_cast<std::time_t>(ms / 1000 + utcOffset);
    std::tm when{};
    ::gmtime_r(&local, &when);
    return when;
}

// The same, written as "10:31:05" or "15.12.2026 10:31".
std::string LocalTime(std::int64_t ms, std::int32_t utcOffset, const char* format) {
    const std::tm when = LocalTm(ms, utcOffset);
    char text[32];
    std::strftime(text, sizeof text, format, &when);
    return text;
}

// Exam mode's losses of the focus, per attempt that had any: who left the
// test window, how often and when. Nothing at all when nobody did, so a store
// without exam mode gives the journal's page.
std::string FocusLossesHtml(TResultsStore& store,
                            const std::map<std::string, TPackageSnapshot>& packages,
                            const std::string& onlyTitle) {
    const auto losses = store.AllFocusLosses();
    if (losses.empty()) return {};
    std::string rows;
    for (const TAttempt& a : store.Attempts()) {
        const auto found = losses.find(a.Token);
        if (found == losses.end()) continue;
        const auto package = packages.find(a.PackageHash);
        const std::string title = package != packages.end() ? package->second.Title : "";
        if (!onlyTitle.empty() && title != onlyTitle) continue;
        std::string times;
        for (const std::int64_t at : found->second) {
            if (!times.empty()) times += ", ";
            times += LocalTime(at, a.UtcOffset, "%H:%M:%S");
        }
        rows += "<tr><td>" + HtmlEscape(a.LastName + ' ' + a.FirstName) + "</td><td>" +
                HtmlEscape(title) + "</td><td>" +
                LocalTime(a.StartedAt, a.UtcOffset, "%d.%m.%Y %H:%M") + "</td><td>" +
                HtmlEscape(EndingText(a)) +
                "</td><td>потерь фокуса: " + std::to_string(found->second.size()) + " (" + times +
                ")</td></tr>\n";
    }
    if (rows.empty()) return {};
    return "<section class=\"focus\">\n<h2>Потери фокуса (экзаменационный режим)</h2>\n"
           "<table>\n<thead><tr><th>Ученик</th><th>Тест</th><th>Начат</th><th>Окончание</th>"
           "<th>Окно теста теряло фокус</th></tr></thead>\n<tbody>\n" +
           rows +
           "</tbody>\n</table>\n<p>Фокус теряется, когда ученик переключается на другую "
           "программу или её окно выходит вперёд; время — по часам компьютера ученика.</p>\n"
           "</section>\n";
}

}  // namespace

std::string StoreJournalRow(const TAttempt& a, const TPackageSnapshot& package) {
    // Names and titles as the journal guards them: an export goes to
    // spreadsheets, and the report reads it back the journal's way.
    std::string line;
    const std::tm ended = LocalTm(a.EndedAt.value_or(a.UpdatedAt), a.UtcOffset);
    AppendJournalValue(line, JournalDateTime(ended, a.UtcOffset));
    AppendJournalText(line, package.Title);
    AppendJournalText(line, package.Theme);
    AppendJournalText(line, a.FirstName);
    AppendJournalText(line, a.LastName);
    AppendJournalValue(line, std::to_string(package.Questions.size()));
    AppendJournalValue(line, JournalNumber(a.Progress.RightCount));
    AppendJournalValue(line, JournalNumber(a.Progress.Score));
    AppendJournalText(line, a.Grade);
    AppendJournalText(line, JournalWrongList(a.Progress.WrongAnswers));
    AppendJournalValue(line, EndingText(a));
    AppendJournalValue(line, std::to_string(JournalMinutes(a.Progress.ElapsedMs / 1000)));
    const std::optional<std::vector<int>> judged = JudgedNumbers(a);
    std::string numbers;
    for (int number : judged.value_or(std::vector<int>{})) {
        if (!numbers.empty()) numbers += ' ';
        numbers += std::to_string(number);
    }
    AppendJournalValue(line, judged ? std::to_string(judged->size()) : std::string());
    AppendJournalValue(line, numbers);
    return line + "\r\n";
}

TStoreReport BuildStoreReport(TResultsStore& store, const TPacketInfo* packet) {
    std::map<std::string, TPackageSnapshot> packages;
    for (auto& package : store.Packages()) packages[package.Hash] = std::move(package);
    const std::string title = packet ? Cp1251ToUtf8(packet->Title) : std::string();

    // The class table as the journal gives it: completed attempts, read one
    // at a time and parsed in batches, so the store is never held whole
    // beside the table.
    TStoreReport report;
    std::vector<TClassResult> rows;
    const std::string header = JournalHeader();
    std::string batch;
    std::size_t batched = 0;
    const auto parseBatch = [&] {
        if (batched == 0) return;
        // An attempt whose values the journal could not hold (a grade typed
        // as markup, more right answers than its package has questions) is
        // one damaged row of the table, not the end of the class's report.
        for (TClassResult& row : ParseClassResultsKeepingDamaged(header + batch)) {
            row.Line = rows.size() + 2;  // 1 is the header
            rows.push_back(std::move(row));
        }
        batch.clear();
        batched = 0;
    };
    const auto add = [&](const TAttempt& a) {
        const TPackageSnapshot& package = packages[a.PackageHash];
        if (packet && package.Title != title) return;
        batch += StoreJournalRow(a, package);
        if (++batched == 4096) parseBatch();
    };
    store.ForEachCompleted(add);
    // Then those that did not reach their end and were not ended on purpose:
    // the teacher sees them, without a grade.
    for (const TAttempt& a : store.UnfinishedAttempts()) add(a);
    parseBatch();
    report.Attempts = rows.size();
    if (rows.empty()) return report;
    if (packet) {
        std::size_t skipped = 0;
        report.Sections = BuildClassReport(std::move(rows), *packet, skipped);
    } else {
        report.Sections = BuildClassReport(std::move(rows));
    }
    for (const auto& [hash, package] : packages) {
        if (packet && package.Title != title) continue;
        // A journal's package has no questions to analyse.
        bool known = false;
        for (const auto& q : package.Questions)
            known = known || !q.Text.empty() || !q.RightAnswer.empty();
        if (!known) continue;
        report.BeforeFooter += ItemAnalysisHtml(AnalyseItems(store, hash));
    }
    report.BeforeFooter += FocusLossesHtml(store, packages, title);
    return report;
}

}  // namespace kvelta
