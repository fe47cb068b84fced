// The results journal of a class: any bytes are either refused with the
// report's own error or read into rows that keep their promises, and the
// page built from them carries no markup of the input's. Texts written
// back by the tester's journal writer stay text in a spreadsheet.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/cp1251.h"
#include "platform/errors.h"
#include "report/class_report.h"
#include "tester/results_journal.h"

using namespace kvelta;

namespace {

// The fields of one written row, unquoted as they stand between the quotes.
std::vector<std::string> WrittenFields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t i = 0;
    while (i < line.size() && line[i] == '"') {
        std::string field;
        for (++i; i < line.size(); ++i) {
            if (line[i] == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    field += '"';
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            field += line[i];
        }
        fields.push_back(field);
        if (i < line.size() && line[i] == ';') ++i;
    }
    return fields;
}

// A row the tester writes with these texts starts none of its fields like a
// spreadsheet formula, and the report reads the texts back unchanged.
void CheckWrittenBack(const TClassResult& row) {
    const std::string* texts[] = {&row.Package, &row.Theme, &row.FirstName, &row.Surname};
    TJournalRow written;
    std::string* targets[] = {&written.Title, &written.Theme, &written.FirstName,
                              &written.LastName};
    for (std::size_t i = 0; i < 4; ++i) {
        // The writer turns control characters into blanks: such texts change.
        if (FirstUnencodable(*texts[i])) return;
        *targets[i] = Utf8ToCp1251(*texts[i]);
        for (char c : *targets[i])
            if (static_cast<unsigned char>(c) < 32 || c == 127 || c == '\x98') return;
    }
    written.Questions = row.Questions;
    written.RightCount = row.Right;
    // A test that did not reach its end is written without a grade.
    if (row.Grade == 0) {
        written.End = TTestEnd::Interrupted;
    } else {
        written.Grade = std::to_string(row.Grade);
    }
    for (std::int32_t i = 0; i < row.Questions; ++i) written.Asked.push_back(i);
    const std::string line = BuildJournalRow(written);
    for (const std::string& field : WrittenFields(line)) {
        FUZZ_EXPECT(field.empty() || (field[0] != '=' && field[0] != '+' && field[0] != '@' &&
                                      field[0] != '\t' && field[0] != '\r' &&
                                      (field[0] != '-' ||
                                       (field.size() > 1 && field[1] >= '0' && field[1] <= '9'))));
    }
    const std::vector<TClassResult> back = ParseClassResults(JournalHeader() + line);
    FUZZ_EXPECT(back.size() == 1);
    FUZZ_EXPECT(back[0].Package == row.Package && back[0].Theme == row.Theme &&
                back[0].FirstName == row.FirstName && back[0].Surname == row.Surname);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // A report keeps what the importer refuses: whatever a damaged row holds,
    // it counts in nothing and the page stays text.
    std::vector<TClassResult> kept;
    try {
        kept = ParseClassResultsKeepingDamaged(text);
    } catch (const EClassResultsError& e) {
        FUZZ_EXPECT(e.Line() >= 1);
    }
    if (!kept.empty()) {
        std::size_t damaged = 0, counted = 0, ungraded = 0;
        for (const TClassSection& section : BuildClassReport(kept)) {
            damaged += section.DamagedRows;
            ungraded += static_cast<std::size_t>(section.Ungraded);
            for (int grade : section.GradeCount) counted += static_cast<std::size_t>(grade);
        }
        FUZZ_EXPECT(counted + damaged + ungraded == kept.size());
        FUZZ_EXPECT(ClassReportHtml(BuildClassReport(kept)).find("<script") == std::string::npos);
    }
    std::vector<TClassResult> rows;
    try {
        rows = ParseClassResults(text);
    } catch (const EClassResultsError& e) {
        FUZZ_EXPECT(e.Line() >= 1);
        return 0;
    }
    // What the importer takes, a report takes the same, nothing damaged.
    FUZZ_EXPECT(kept.size() == rows.size());
    for (const TClassResult& row : kept) FUZZ_EXPECT(row.Damage.empty());
    for (const TClassResult& row : rows) {
        FUZZ_EXPECT(row.Questions >= 0 && row.Questions <= MaxReportQuestions);
        FUZZ_EXPECT(row.Right >= 0 && row.Right <= row.Questions);
        FUZZ_EXPECT((row.Grade >= 2 && row.Grade <= 5) ||
                    (row.Grade == 0 && !ReachedEnd(row.Ending)));
        for (std::size_t i = 0; i < row.Wrong.size(); ++i) {
            FUZZ_EXPECT(row.Wrong[i] >= 1 && row.Wrong[i] <= row.Questions);
            FUZZ_EXPECT(i == 0 || row.Wrong[i - 1] < row.Wrong[i]);
        }
        CheckWrittenBack(row);
    }
    if (rows.empty()) return 0;
    const std::vector<TClassSection> sections = BuildClassReport(rows);
    std::size_t reported = 0;
    for (const TClassSection& section : sections) {
        reported += section.Rows.size();
        for (int q = 1; q <= section.QuestionCount; ++q) {
            const double share = section.WrongShare(q);
            FUZZ_EXPECT(share >= 0.0 && share <= 1.0);
        }
    }
    FUZZ_EXPECT(reported == rows.size());
    const std::string html = ClassReportHtml(sections);
    FUZZ_EXPECT(html.find("<script") == std::string::npos);
    return 0;
}
