#pragma once
// The class report: the results journal (CSV, UTF-8) read into rows, grouped
// per package with the statistics a teacher asks for, and written as one
// self-contained HTML page. Everything here is UTF-8, except the package,
// whose Windows-1251 texts are converted on the way in.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/packet.h"
#include "platform/errors.h"

namespace kvelta {

// A journal that cannot be read as one: what() is a Russian message that
// names the line ("строка 4: ..."); the caller adds the file name.
class EClassResultsError : public EKveltaError {
public:
    EClassResultsError(std::size_t line, const std::string& message);
    std::size_t Line() const { return line_; }

private:
    std::size_t line_;
};

// Larger question counts in a journal are refused: the report keeps one bar
// per question, and a damaged count must not make it allocate without end.
inline constexpr int MaxReportQuestions = 10000;
// The question charts of one page together count no more questions than
// this: a short journal naming many packages of many questions each must
// not make a report out of proportion to it. Packages that claim more share
// what is left evenly, and the page says which were cut.
inline constexpr int MaxReportQuestionsInAll = 100000;

// One finished test, as the journal holds it.
struct TClassResult {
    std::size_t Line = 0;  // where the row starts in the file, 1 = header
    std::string DateTime;  // as written ("2026-12-15T19:05:26+03:00")
    std::string Package;   // the package's title
    std::string Theme;
    std::string FirstName;
    std::string Surname;
    int Questions = 0;
    int Right = 0;
    double Score = 0.0;
    std::string ScoreText;   // as written, with a point
    int Grade = 0;           // 2 to 5; 0: none, the test did not reach its end
    std::vector<int> Wrong;  // 1-based, ascending, each once
    // "все вопросы" or "истекло время" (each perhaps with "; " and a note);
    // any other text, such as "программа закрыта" or "прервано учителем",
    // is a test that did not reach its end, and its grade may be empty.
    std::string Ending;
    int Minutes = 0;
    // The questions judged, ascending; absent in a journal without the
    // columns "Задано" and "Заданные вопросы".
    std::optional<std::vector<int>> Asked;
    // What is wrong with the row, in Russian ("столбец «Оценка»: ..."); empty
    // for a sound row. A damaged row keeps its texts (date, package, names)
    // as written, is listed with this in the report, and counts in nothing.
    std::string Damage;
};

// Whether a journal row's "Завершение" says the test reached its end (the
// last answer or the time limit).
bool ReachedEnd(std::string_view ending);

// Parses the whole journal: an optional BOM, ";" separated fields in double
// quotes (quotes inside doubled), CR LF or LF line ends, a header row that
// names at least the twelve known columns (others, in any place, are
// ignored; "Задано" and "Заданные вопросы" are read when both are there and
// not both empty). Blank lines are skipped. Throws EClassResultsError on anything
// else; never reads outside `text`.
std::vector<TClassResult> ParseClassResults(std::string_view text);
// The same for a report: a row whose fields are there but whose values are
// not what the journal holds (a grade "<b>5</b>", more right answers than
// questions, a field too many) comes back with Damage set instead of
// stopping the rest of the class. What leaves the rows themselves in doubt
// (no header, an unclosed quote, text that is not UTF-8) still throws.
std::vector<TClassResult> ParseClassResultsKeepingDamaged(std::string_view text);

// A package's question as the report lists it.
struct TReportQuestion {
    int Number = 0;
    std::string Type;  // "Выбор из текста"
    std::string Text;  // UTF-8
};

// The results of one package and what the report says about them.
struct TClassSection {
    std::string Title;                // UTF-8
    std::string Theme;                // the themes of the rows, or the package's theme
    std::vector<TClassResult> Rows;   // by surname, then first name
    std::size_t DamagedRows = 0;      // of Rows, those with Damage: in no count below
    int QuestionCount = 0;            // questions of the chart
    int ClaimedQuestions = 0;         // what the rows or the package named (more when cut)
    std::vector<int> WrongCount;      // per question: students who got it wrong
    std::vector<int> AskedCount;      // per question: students whose test had it
    std::array<int, 4> GradeCount{};  // grades 2, 3, 4, 5
    int Ungraded = 0;                 // rows of tests that did not reach their end, no grade
    double MeanScore = 0.0;           // over the graded rows, as MeanGrade
    double MeanGrade = 0.0;
    std::vector<TReportQuestion> PackageQuestions;  // empty without a package

    // Share (0 to 1) of the students asked question `number` (1-based) who
    // answered it wrong; 0 when nobody was asked.
    double WrongShare(int number) const;
};

// Without a package: one section per journal title, sorted by title. With a
// package: one section with only the rows whose title is the package's, the
// question chart over the package's Number questions and its question list;
// `skipped` receives the number of rows left out. Throws EKveltaError when
// nothing is left to report.
std::vector<TClassSection> BuildClassReport(const std::vector<TClassResult>& rows);
std::vector<TClassSection> BuildClassReport(const std::vector<TClassResult>& rows,
                                            const TPacketInfo& packet, std::size_t& skipped);
// The same, taking the rows over instead of copying them (a store's report
// may hold a million).
std::vector<TClassSection> BuildClassReport(std::vector<TClassResult>&& rows);
std::vector<TClassSection> BuildClassReport(std::vector<TClassResult>&& rows,
                                            const TPacketInfo& packet, std::size_t& skipped);

// The page: HTML5, UTF-8, inline CSS and SVG, no scripts, nothing fetched.
// `beforeFooter` (HTML) goes after the last section.
std::string ClassReportHtml(const std::vector<TClassSection>& sections,
                            std::string_view beforeFooter = {});
// The same page handed to `write` in pieces of about a megabyte, in order.
void WriteClassReportHtml(const std::vector<TClassSection>& sections, std::string_view beforeFooter,
                          const std::function<void(std::string_view)>& write);

// Text for HTML content and attribute values: & < > " ' as references.
std::string HtmlEscape(std::string_view text);

// Orders Russian names as a class list does: letter case aside, "ё" after "е".
bool NameLess(std::string_view a, std::string_view b);

}  // namespace kvelta
