// The results journal of a class: any bytes are either refused with the
// report's own error or read into rows that keep their promises, and the
// page built from them carries no markup of the input's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/errors.h"
#include "tool/class_report.h"

using namespace kvelta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<TClassResult> rows;
    try {
        rows = ParseClassResults(text);
    } catch (const EClassResultsError& e) {
        FUZZ_EXPECT(e.Line() >= 1);
        return 0;
    }
    for (const TClassResult& row : rows) {
        FUZZ_EXPECT(row.Questions >= 0 && row.Questions <= MaxReportQuestions);
        FUZZ_EXPECT(row.Right >= 0 && row.Right <= row.Questions);
        FUZZ_EXPECT(row.Grade >= 2 && row.Grade <= 5);
        for (std::size_t i = 0; i < row.Wrong.size(); ++i) {
            FUZZ_EXPECT(row.Wrong[i] >= 1 && row.Wrong[i] <= row.Questions);
            FUZZ_EXPECT(i == 0 || row.Wrong[i - 1] < row.Wrong[i]);
        }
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
