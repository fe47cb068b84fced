// Findings of fuzz/fuzz_gift_import.cpp, where an export that noted nothing
// lost did not import back with the same questions:
// - a title or theme holding a line break (a GIFT category with a bare CR, or
//   a package whose title was typed on two lines) ended the exported
//   "$CATEGORY:" line early, and the rest of it was read as the start of the
//   first question. The category is written on one line now, its control
//   characters as blanks, and the export says so;
// - a short answer that is only "\n", or begins or ends with one, kept those
//   line breaks, though checking trims them; the export trimmed them too, so
//   the answer came back changed, or empty and refused. The import now trims
//   after unescaping, and the export skips a blank answer with a note;
// - a question text beginning with "//" or "[" was exported at the start of
//   its line and read back as a comment or a format. Such a text is now
//   written after a "[plain]" format of its own;
// - a choice or short answer beginning with "%" was read back as a "%n%"
//   weight and lost that part. The export now puts an explicit weight in
//   front, and matching rows, which have no weights, keep "%n%" as text.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "exchange/gift.h"
#include "model/answer_text.h"
#include "model/packet.h"
#include "platform/cp1251.h"

namespace kvelta {
namespace {

std::string ReadFixture(const char* name) {
    std::ifstream in(std::filesystem::path(KVELTA_TEST_DATA) / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(RobustnessExchange, LineBreaksInTheTitleStayOnTheCategoryLine) {
    TExchangeReport report;
    const TPacketInfo imported =
        ImportGift(ReadFixture("fuzz_gift_import_title_line_break.gift"), report);
    ASSERT_EQ(imported.Number, 1);
    ASSERT_NE(imported.Title.find('\n'), std::string::npos);

    TExchangeReport exportReport;
    const std::string gift = ExportGift(imported, exportReport);
    const std::size_t lineEnd = gift.find('\n');
    EXPECT_EQ(gift.substr(0, 10), "$CATEGORY:");
    EXPECT_EQ(gift.substr(0, lineEnd).find('\r'), std::string::npos);
    EXPECT_EQ(gift.substr(lineEnd, 2), "\n\n");  // the category line ends the way it began
    ASSERT_EQ(exportReport.size(), 1u);          // the changed title is not kept quiet
    EXPECT_EQ(exportReport[0],
              "Переводы строк и другие управляющие символы в названии и теме пакета заменены "
              "пробелами");

    TExchangeReport back;
    const TPacketInfo reimported = ImportGift(gift, back);
    EXPECT_EQ(reimported.Questions, imported.Questions);
    EXPECT_EQ(reimported.Theme, imported.Theme);
}

TEST(RobustnessExchange, LineBreaksAtTheEndsOfAShortAnswerAreBlanks) {
    TExchangeReport report;
    const TPacketInfo imported =
        ImportGift(ReadFixture("fuzz_gift_import_blank_short_answer.gift"), report);
    ASSERT_EQ(imported.Number, 2);
    EXPECT_EQ(imported.Questions[0].RightAnswer, Utf8ToCp1251("Рим"));
    EXPECT_EQ(imported.Questions[1].RightAnswer, Utf8ToCp1251("Мадрид"));
    ASSERT_EQ(report.size(), 1u);
    // Moodle trims the answer once its escapes are read and drops a blank one.
    EXPECT_EQ(report[0], "Вопрос 1: нет ответа с полной оценкой; вопрос пропущен");

    TExchangeReport exportReport;
    const std::string gift = ExportGift(imported, exportReport);
    EXPECT_TRUE(exportReport.empty()) << exportReport.front();
    TExchangeReport back;
    EXPECT_EQ(ImportGift(gift, back).Questions, imported.Questions);
    EXPECT_TRUE(back.empty()) << back.front();
}

TEST(RobustnessExchange, APackagesBlankShortAnswerIsNotExported) {
    for (const char* blank : {"", " ", "\r\n", " \t\r\n "}) {
        TPacketInfo packet;
        TQuestProperties q = NewQuestion(qtCompletion);
        q.Question = "?";
        q.RightAnswer = blank;
        q.Weight = 1.0f;
        packet.Questions.Append(q);
        packet.Number = 1;
        TExchangeReport report;
        // Nothing else to write: no file rather than an empty one.
        EXPECT_THROW(ExportGift(packet, report), ENothingToExport) << '"' << blank << '"';
        ASSERT_EQ(report.size(), 1u) << '"' << blank << '"';
        EXPECT_EQ(report[0], "Вопрос 1: пустой правильный ответ; вопрос пропущен");
    }
}

TEST(RobustnessExchange, TextsThatLookLikeACommentOrAFormatStayTexts) {
    TExchangeReport report;
    const TPacketInfo imported =
        ImportGift(ReadFixture("fuzz_gift_import_comment_like_text.gift"), report);
    ASSERT_EQ(imported.Number, 2);
    // "[]" names no format, so Moodle keeps it as text; so does the import.
    EXPECT_EQ(imported.Questions[0].Question, Utf8ToCp1251("[]// похоже на комментарий?"));
    EXPECT_EQ(imported.Questions[1].Question, Utf8ToCp1251("[][html] похоже на формат?"));

    for (const char* text : {"//", "// x", "[", "[x] y", "[html]<b>x</b>", "[plain]x"}) {
        TPacketInfo packet = imported;
        packet.Questions[0].Question = text;
        TExchangeReport exportReport;
        const std::string gift = ExportGift(packet, exportReport);
        EXPECT_TRUE(exportReport.empty()) << text;
        TExchangeReport back;
        EXPECT_EQ(ImportGift(gift, back).Questions, packet.Questions) << text << "\n" << gift;
        EXPECT_TRUE(back.empty()) << text;
    }
}

TEST(RobustnessExchange, AnswersBeginningWithAPercentSignAreNoWeights) {
    TExchangeReport report;
    const TPacketInfo imported =
        ImportGift(ReadFixture("fuzz_gift_import_percent_answer.gift"), report);
    EXPECT_TRUE(report.empty()) << report.front();
    ASSERT_EQ(imported.Number, 3);
    // After "=" in a choice Moodle reads no weight; "%%%10%5" is none either.
    EXPECT_EQ(imported.Questions[0].Answers[0], "%%%%");
    EXPECT_EQ(imported.Questions[0].RightAnswer, "1");
    EXPECT_EQ(imported.Questions[1].RightAnswer, "%%%10%5");
    EXPECT_EQ(imported.Questions[2].Type, qtMatching);
    EXPECT_TRUE(imported.Questions[2].Answers[0].starts_with(Utf8ToCp1251("%1% а;")));

    for (const char* text : {"%", "%%", "%50%x", " %0% x"}) {
        TPacketInfo packet = imported;
        packet.Questions[0].Answers[1] = text;         // a wrong choice
        packet.Questions[1].RightAnswer = Trim(text);  // a short answer is trimmed anyway
        TExchangeReport exportReport;
        const std::string gift = ExportGift(packet, exportReport);
        // Moodle trims an option, which the export says once.
        EXPECT_EQ(exportReport.size(), Trim(text) == text ? 0u : 1u) << text;
        TExchangeReport back;
        const TPacketInfo reimported = ImportGift(gift, back);
        EXPECT_TRUE(back.empty()) << text;
        ASSERT_EQ(reimported.Number, 3) << text << "\n" << gift;
        EXPECT_EQ(reimported.Questions[0].Answers[1], Trim(text)) << gift;
        EXPECT_EQ(reimported.Questions[0].RightAnswer, "1") << gift;
        EXPECT_EQ(reimported.Questions[1], packet.Questions[1]) << gift;
        EXPECT_EQ(reimported.Questions[2], packet.Questions[2]) << gift;
    }
}

}  // namespace
}  // namespace kvelta
