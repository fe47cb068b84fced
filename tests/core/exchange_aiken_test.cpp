// Aiken files as Moodle reads them, in the encodings teachers save them in,
// and the export of the questions the format can hold.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "exchange/aiken.h"
#include "platform/cp1251.h"
#include "platform/file_ops.h"

namespace kvelta {
namespace {

// Packet texts are held in Windows-1251 while the literals here are UTF-8, so expected texts with
// Russian letters pass through this before they are compared.
std::string W(const char* utf8) { return Utf8ToCp1251(utf8); }

TEST(Aiken, MoodlesFixturesComeInAsMoodleReadsThem) {
    TExchangeReport report;
    std::string encoding;
    // AikenText turns the raw bytes into text and names the encoding it found; ImportAiken then
    // parses that text and puts its notes in the report.
    const TPacketInfo p = ImportAiken(
        AikenText(
            ReadWholeFile(std::filesystem::path(KVELTA_TEST_DATA) / "moodle_fixture_excerpt.aiken"),
            encoding),
        report);
    EXPECT_EQ(encoding, "UTF-8");
    ASSERT_EQ(p.Number, 3) << ::testing::PrintToString(report);
    EXPECT_EQ(p.Questions[0].Type, qtSelectText);
    EXPECT_EQ(p.Questions[0].Question, "The Moodle project was started by:");
    EXPECT_EQ(p.Questions[0].Count, 4);
    EXPECT_EQ(p.Questions[0].Answers[1], "Martin Dougiamas");
    // RightAnswer is a number counted from 1 and kept as text, so "2" means Answers[1].
    EXPECT_EQ(p.Questions[0].RightAnswer, "2");
    // Aiken texts are plain: the markup stays as written.
    EXPECT_EQ(p.Questions[1].Question,
              "Moodle's abilities include handling user input that includes <html "
              "class=\"cool\"> & images:");
    EXPECT_EQ(p.Questions[2].Answers[1], "Correct (No space)");
    EXPECT_EQ(p.Questions[2].RightAnswer, "2");
    // Notes come in file order. Skipped questions still use up a number, which is why question 4
    // is named although only three were kept; stray lines are named by line number.
    const std::vector<std::string> expected = {
        "Вопрос 3: меньше двух вариантов ответа; вопрос пропущен",
        "Строка 17: вариант ответа вне вопроса пропущен",
        "Строка 19: строка ANSWER вне вопроса пропущена",
        "Вопрос 4: нет строки ANSWER до следующего вопроса; вопрос пропущен",
    };
    EXPECT_EQ(report, expected);
}

TEST(Aiken, Windows1251AndUtf16AreRecognised) {
    const std::string utf8 = "Столица России?\r\nA. Москва\r\nB. Санкт-Петербург\r\nANSWER: A\r\n";
    // These two bytes are the mark of little-endian UTF-16.
    std::string utf16 = "\xFF\xFE";
    for (char32_t c : std::u32string(U"Столица России?\nA) Москва\nB) Казань\nANSWER: A\n")) {
        // Low byte first: С is U+0421 and becomes 21 04. The text has no character above U+FFFF,
        // so one unit for each is enough and no surrogates are needed.
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    struct TCase {
        std::string Bytes;
        const char* Encoding;
    };
    // The Windows-1251 bytes carry no mark and must be recognised by content. The samples also
    // differ in form: "A." with CR LF in the first two, "A)" with LF in the third.
    for (const TCase& c : {TCase{W(utf8.c_str()), "Windows-1251"},
                           TCase{"\xEF\xBB\xBF" + utf8, "UTF-8"}, TCase{utf16, "UTF-16"}}) {
        std::string encoding;
        TExchangeReport report;
        const TPacketInfo p = ImportAiken(AikenText(c.Bytes, encoding), report);
        EXPECT_EQ(encoding, c.Encoding);
        // The streamed part runs only on failure, so front() is not called on an empty report.
        EXPECT_TRUE(report.empty()) << report.front();
        ASSERT_EQ(p.Number, 1) << c.Encoding;
        EXPECT_EQ(p.Questions[0].Question, W("Столица России?"));
        EXPECT_EQ(p.Questions[0].Answers[0], W("Москва"));
        EXPECT_EQ(p.Questions[0].RightAnswer, "1");
    }
}

TQuestProperties Choice(const char* text, const char* right, std::vector<std::string> options) {
    TQuestProperties q;
    q.Type = qtSelectText;
    q.Question = W(text);
    q.RightAnswer = right;
    for (auto& o : options) q.Answers.Append(W(o.c_str()));
    // Count is a field of its own and has to be set after the last option is appended.
    q.Count = q.Answers.Length();
    q.Weight = 1.0f;
    return q;
}

TEST(Aiken, ExportWritesWhatTheFormatCanHoldAndReadsBack) {
    TPacketInfo p;
    p.Questions.Append(Choice("Столица Франции?", "2", {"Лион", "Париж", "Марсель"}));
    // This question and the next three each break one rule of the format, in the order of the
    // notes expected below.
    p.Questions.Append(Choice("Две строки\r\nтекста", "1", {"да", "нет"}));
    p.Questions.Append(Choice("B) похоже на вариант", "1", {"да", "нет"}));
    p.Questions.Append(Choice("Один вариант", "1", {"да"}));
    TQuestProperties completion;
    completion.Type = qtCompletion;
    completion.Question = W("Столица?");
    completion.RightAnswer = W("Рим");
    completion.Weight = 1.0f;
    p.Questions.Append(completion);
    p.Number = p.Questions.Length();
    TExchangeReport report;
    const std::string aiken = ExportAiken(p, report);
    // The output is UTF-8 although the packet is not, and the right number "2" becomes the letter
    // B.
    EXPECT_EQ(aiken, "Столица Франции?\nA) Лион\nB) Париж\nC) Марсель\nANSWER: B\n\n");
    const std::vector<std::string> expected = {
        "Вопрос 2: текст вопроса в несколько строк Aiken не вмещает; вопрос пропущен",
        "Вопрос 3: текст вопроса начинается как вариант ответа или строка ANSWER; вопрос "
        "пропущен",
        "Вопрос 4: меньше двух вариантов ответа: Moodle такой вопрос не принимает; вопрос "
        "пропущен",
        "Вопрос 5: Aiken переносит только выбор из текста; вопрос пропущен",
    };
    EXPECT_EQ(report, expected);
    TExchangeReport back;
    // The exported text is already UTF-8, so it goes to the importer without AikenText.
    const TPacketInfo imported = ImportAiken(aiken, back);
    EXPECT_TRUE(back.empty());
    ASSERT_EQ(imported.Number, 1);
    EXPECT_EQ(imported.Questions[0], p.Questions[0]);
}

}  // namespace
}  // namespace kvelta
