/*
 * Checks Moodle XML by sending packages out through ExportMoodleXml and back in through
 * ImportMoodleXml, then comparing the result with the original, field by field and picture by
 * picture. Further tests import a file written by hand, edited exports and damaged text, and check
 * what is taken, what is refused and which notes say so. The fixture gives each test a fresh
 * folder; tests with pictures use its "package" and "imported" folders, the others mostly its
 * root. Package texts are in Windows-1251, while XML, notes and this source are UTF-8, so expected
 * texts pass through W.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "exchange/moodle_xml.h"
#include "platform/cp1251.h"
#include "platform/errors.h"
#include "platform/file_ops.h"

namespace kvelta {
namespace {

namespace fs = std::filesystem;

std::string W(const char* utf8) { return Utf8ToCp1251(utf8); }

// The smallest GIF pictures: 1x1 and 2x1.
constexpr char SquareBytes[] =
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00\x00\x00\x00"
    "\x01\x00\x01\x00\x00\x02\x01L\x00;";
constexpr char WideBytes[] =
    "GIF89a\x02\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00\x00\x00\x00"
    "\x02\x00\x01\x00\x00\x02\x02\x44\x01\x00;";
// The bytes contain zeros, so the length is given explicitly, less the literal's closing zero.
const std::string Square(SquareBytes, sizeof SquareBytes - 1);
const std::string Wide(WideBytes, sizeof WideBytes - 1);

class MoodleXml : public ::testing::Test {
protected:
    // The folder is cleared before use as well as after, because a run that broke off may have
    // left files that would change the names given to imported pictures.
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("kvelta-moodle-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "package");
        fs::create_directories(root_ / "imported");
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

// The key and the answers are not converted here, so Russian ones are passed through W by the
// caller. Count includes empty picture slots but is 0 for a completion question.
TQuestProperties Question(std::int8_t type, const char* text, const std::string& right,
                          std::vector<std::string> answers, float weight) {
    TQuestProperties q;
    q.Type = type;
    q.Question = W(text);
    q.RightAnswer = right;
    for (auto& a : answers) q.Answers.Append(a);
    q.Count = q.Answers.Length();
    q.Weight = weight;
    return q;
}

// A package whose every question is in the shape import produces, so that the
// round trip must give it back field for field.
TPacketInfo EveryType() {
    TPacketInfo p;
    p.Title = W("География");
    p.Theme = W("Реки/озёра & <моря>");
    p.Questions.Append(Question(qtSelectText, "Самая длинная река Европы?\r\nВыберите одну.", "2",
                                {W("Дунай"), W("Волга"), W("Днепр \"большой\"")}, 2.5f));
    // A picture question has six slots, and import fills the unused ones with empty strings. With
    // fewer entries here the comparison after the round trip would fail.
    p.Questions.Append(Question(qtSelectPicture, "Какой рисунок квадратный?", "2",
                                {W("широкий флаг.gif"), "square.gif", "", "", "", ""}, 1.0f));
    // The asterisk is part of the answer. Moodle reads a bare * in a short answer as a wildcard,
    // so the export must write "\*" and the import must take the backslash off again.
    p.Questions.Append(Question(qtCompletion, "Столица Франции (5*)?", W("Па*риж"), {}, 0.3f));
    // The key has one letter per row on the left, naming an item on the right: Волга and Урал take
    // c (Каспийское), Дон takes a (Азовское). An item may serve twice or, like Белое, not at all.
    p.Questions.Append(Question(qtMatching, "Реки и моря", "c;a;c;",
                                {W("Волга;Дон;Урал;"), W("Азовское;Белое;Каспийское;")}, 1.0f));
    // The key lists element numbers in their right order: 3,1,2 means Дунай, Волга, Днепр.
    p.Questions.Append(
        Question(qtSequence, "По длине", "3,1,2", {W("Волга"), W("Днепр"), W("Дунай")}, 3.0f));
    p.Number = p.Questions.Length();
    return p;
}

TEST_F(MoodleXml, EveryTypeComesBackUnchangedWithItsPictures) {
    WriteFileAtomically(root_ / "package" / "square.gif", Square);
    WriteFileAtomically(root_ / "package" / "широкий флаг.gif", Wide);
    const TPacketInfo original = EveryType();
    TExchangeReport exportReport, importReport;
    const std::string xml = ExportMoodleXml(original, root_ / "package", {}, exportReport);
    EXPECT_TRUE(exportReport.empty()) << exportReport.front();

    // Shaped as the format describes.
    for (const char* piece :
         {"<question type=\"category\">", "$course$/top/География/Реки//озёра &amp; &lt;моря&gt;",
          "<question type=\"multichoice\">", "<single>true</single>",
          "<question type=\"shortanswer\">", "<usecase>0</usecase>", "Па\\*риж",
          "<question type=\"matching\">", "<question type=\"ordering\">",
          "<gradingtype>ALL_OR_NOTHING</gradingtype>", "<defaultgrade>2.5</defaultgrade>",
          "<defaultgrade>0.3</defaultgrade>", "src=\"@@PLUGINFILE@@/square.gif\"",
          "src=\"@@PLUGINFILE@@/"
          "%D1%88%D0%B8%D1%80%D0%BE%D0%BA%D0%B8%D0%B9%20%D1%84%D0%BB%D0%B0%D0%B3.gif\"",
          "<file name=\"square.gif\" path=\"/\" encoding=\"base64\">"})
        EXPECT_NE(xml.find(piece), std::string::npos) << piece;
    // The ordering question lists its elements in the right order.
    const auto volga = xml.find("Волга</text>", xml.find("type=\"ordering\""));
    // The search begins at the ordering question because the same river names also occur in
    // earlier questions.
    const auto dunai = xml.find("Дунай</text>", xml.find("type=\"ordering\""));
    const auto dnepr = xml.find("Днепр</text>", xml.find("type=\"ordering\""));
    // Key 3,1,2 puts Дунай first, then Волга, then Днепр, although the package shows them as
    // Волга, Днепр, Дунай.
    EXPECT_LT(dunai, volga);
    EXPECT_LT(volga, dnepr);

    const TPacketInfo back = ImportMoodleXml(xml, root_ / "imported", importReport);
    EXPECT_TRUE(importReport.empty()) << importReport.front();
    ASSERT_EQ(back.Number, original.Number);
    for (int i = 0; i < original.Number; ++i)
        EXPECT_EQ(back.Questions[i], original.Questions[i]) << "question " << i + 1;
    // The loop above names the question that differs; this compares the packages as a whole,
    // beyond the questions.
    EXPECT_EQ(back, original);
    EXPECT_EQ(ReadWholeFile(root_ / "imported" / "square.gif"), Square);
    EXPECT_EQ(ReadWholeFile(root_ / "imported" / "широкий флаг.gif"), Wide);
}

TEST_F(MoodleXml, RightColumnAndSequenceKeepTheOrderThePackageShows) {
    TPacketInfo p;
    // Right column unsorted, with an item no row takes; elements unsorted.
    p.Questions.Append(Question(qtMatching, "Реки и моря", "b;d;a;",
                                {W("Волга;Дон;Урал;"), W("Каспийское;Азовское;Белое;Чёрное;")},
                                1.0f));
    p.Questions.Append(
        Question(qtSequence, "По длине", "2,3,1", {W("Днепр"), W("Волга"), W("Дунай")}, 1.0f));
    p.Number = 2;
    TExchangeReport report;
    const std::string xml = ExportMoodleXml(p, root_, {}, report);
    // Equality here depends on the "kvelta shown order" comments in the XML: neither list is
    // sorted, and the import without those comments gives sorted lists, as the cases below show.
    EXPECT_EQ(ImportMoodleXml(xml, root_, report), p);
    EXPECT_TRUE(report.empty());

    // A platform that writes the file again drops the comment, and a damaged
    // one must not be trusted: then the import falls back to the sorted order.
    const auto withComments = [&](const std::string& replacement) {
        // Copies the XML piece by piece. Each round takes the text up to the next order comment,
        // puts the replacement in its place and moves past the closing "-->"; whatever follows the
        // last comment is added at the end.
        std::string edited;
        std::size_t from = 0;
        for (std::size_t at; (at = xml.find("<!-- kvelta shown order:", from)) != std::string::npos;
             from = xml.find("-->", at) + 3)
            edited += xml.substr(from, at - from) + replacement;
        return ImportMoodleXml(edited + xml.substr(from), root_, report);
    };
    for (const char* replacement :
         {"", "<!-- kvelta shown order: 1 1 2 -->", "<!-- kvelta shown order: 1 2 -->",
          "<!-- kvelta shown order: 9 1 2 3 -->"}) {
        // The replacements are no comment at all, one with a number repeated, one too short for
        // either list, and one with a number beyond the list. All must have the same effect as a
        // missing comment.
        const TPacketInfo back = withComments(replacement);
        ASSERT_EQ(back.Number, 2) << replacement;
        EXPECT_EQ(back.Questions[0].Answers[1], W("Азовское;Белое;Каспийское;Чёрное;"))
            << replacement;
        // The rows still point at the same seas, only the letters change. "b;d;a;" meant Азовское,
        // Чёрное, Каспийское; in the sorted column these are items a, d and c.
        EXPECT_EQ(back.Questions[0].RightAnswer, "a;d;c;") << replacement;
        EXPECT_EQ(back.Questions[1].Answers[0], W("Волга")) << replacement;
        // Key 2,3,1 over Днепр, Волга, Дунай meant Волга, Дунай, Днепр. Sorted, these are elements
        // 1, 3 and 2.
        EXPECT_EQ(back.Questions[1].RightAnswer, "1,3,2") << replacement;
    }
}

// A key the tester accepts goes out as the tester reads it.
TEST_F(MoodleXml, KeysAreReadAsTheTesterChecksThem) {
    TPacketInfo p;
    p.Questions.Append(Question(qtMatching, "Реки и моря", W("c);а;"),
                                {W("Волга;Дон;"), W("Азовское;Белое;Каспийское;")}, 1.0f));
    // Dashes separate the numbers here instead of commas; the import gives the key back in its
    // usual form "3,1,2".
    p.Questions.Append(
        Question(qtSequence, "По длине", "3-1-2", {W("Волга"), W("Днепр"), W("Дунай")}, 1.0f));
    std::vector<std::string> ten;
    for (int i = 1; i <= 10; ++i) ten.push_back("e" + std::to_string(i));
    // The key starts with 10, so it has to be read as whole numbers; digit by digit it would name
    // element 1 and then a 0 that does not exist.
    p.Questions.Append(Question(qtSequence, "Десять", "10; 1; 2; 3; 4; 5; 6; 7; 8; 9", ten, 1.0f));
    p.Number = p.Questions.Length();
    TExchangeReport report;
    const std::string xml = ExportMoodleXml(p, root_, {}, report);
    EXPECT_TRUE(report.empty()) << report.front();
    // Ten elements go out in the keyed order; a package takes no more than
    // eight, so only the first two questions come back.
    EXPECT_NE(xml.find("<text>e10</text>"), std::string::npos);
    // The closing tag in the search text keeps "e1" from matching inside "e10".
    EXPECT_LT(xml.find("<text>e10</text>"), xml.find("<text>e1</text>"));
    const TPacketInfo back = ImportMoodleXml(xml, root_, report);
    ASSERT_EQ(back.Number, 2);
    EXPECT_EQ(back.Questions[0].RightAnswer, "c;a;");
    EXPECT_EQ(back.Questions[1].RightAnswer, "3,1,2");
}

TEST_F(MoodleXml, SequenceFallsBackToMatchingElementToPosition) {
    TPacketInfo p;
    p.Questions.Append(
        Question(qtSequence, "По длине", "3, 1, 2", {W("Волга"), W("Днепр"), W("Дунай")}, 1.0f));
    p.Number = 1;
    TExchangeReport report;
    const std::string xml = ExportMoodleXml(p, root_, {.SequenceAsMatching = true}, report);
    EXPECT_EQ(xml.find("ordering"), std::string::npos);
    // The answer is the element's place, not its number. Key 3, 1, 2 puts Дунай first, Волга
    // second and Днепр third, so Волга gets 2.
    EXPECT_NE(xml.find("<text>Волга</text>\n      <answer><text>2</text></answer>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<text>Днепр</text>\n      <answer><text>3</text></answer>"),
              std::string::npos);
    EXPECT_NE(xml.find("<text>Дунай</text>\n      <answer><text>1</text></answer>"),
              std::string::npos);
    const TPacketInfo back = ImportMoodleXml(xml, root_, report);
    ASSERT_EQ(back.Number, 1);
    // Nothing turns the question back into a sequence: once written as matching, it returns as
    // matching.
    EXPECT_EQ(back.Questions[0].Type, qtMatching);
    EXPECT_EQ(back.Questions[0].Answers[0], W("Волга;Днепр;Дунай;"));
    EXPECT_EQ(back.Questions[0].Answers[1], "1;2;3;");
    // The right column is "1;2;3;", so the places 2, 3 and 1 of Волга, Днепр and Дунай become the
    // letters b, c and a.
    EXPECT_EQ(back.Questions[0].RightAnswer, "b;c;a;");
}

TEST_F(MoodleXml, HandWrittenFileImportsWhatItCanAndReportsTheRest) {
    TExchangeReport report;
    const TPacketInfo p = ImportMoodleXml(
        ReadWholeFile(fs::path(KVELTA_TEST_DATA) / "exchange_moodle.xml"), root_, report);
    EXPECT_EQ(p.Title, W("География"));
    EXPECT_EQ(p.Theme, W("Реки и озёра"));
    // Six questions are kept. The notes below count the skipped ones too, so a number in a note is
    // the place in the file and not an index in the package.
    ASSERT_EQ(p.Number, 6);

    const auto& choice = p.Questions[0];
    EXPECT_EQ(choice.Type, qtSelectText);
    EXPECT_EQ(choice.Question, W("Какая река самая длинная в Европе?"));
    EXPECT_EQ(choice.Count, 3);
    EXPECT_EQ(choice.Answers[1], W("Волга"));
    EXPECT_EQ(choice.RightAnswer, "2");
    EXPECT_FLOAT_EQ(choice.Weight, 2.5f);

    const auto& completion = p.Questions[1];
    EXPECT_EQ(completion.Type, qtCompletion);
    EXPECT_EQ(completion.RightAnswer, W("Париж"));
    EXPECT_FLOAT_EQ(completion.Weight, 1.0f);

    const auto& matching = p.Questions[2];
    EXPECT_EQ(matching.Type, qtMatching);
    EXPECT_EQ(matching.Answers[0], W("Волга;Дон;Урал;"));
    EXPECT_EQ(matching.Answers[1], W("Азовское;Белое;Каспийское;"));
    EXPECT_EQ(matching.RightAnswer, "c;a;c;");

    const auto& sequence = p.Questions[3];
    EXPECT_EQ(sequence.Type, qtSequence);
    EXPECT_EQ(sequence.Answers[0], W("Волга"));
    EXPECT_EQ(sequence.Answers[1], W("Днепр"));
    EXPECT_EQ(sequence.Answers[2], W("Дунай"));
    // The order meant is Волга, Дунай, Днепр. The elements themselves are stored sorted, and the
    // key carries the order.
    EXPECT_EQ(sequence.RightAnswer, "1,3,2");

    // Moodle sums the shares of the options checked: partial credit.
    const auto& several = p.Questions[4];
    EXPECT_EQ(several.Type, qtSeveralRight);
    EXPECT_EQ(several.Count, 3);
    EXPECT_EQ(several.Answers[2], W("Дон"));
    // Options 1 and 2 are right and the third, Дон, is not. The % in front goes with partial
    // credit.
    EXPECT_EQ(several.RightAnswer, "%1 2");

    const auto& picture = p.Questions[5];
    EXPECT_EQ(picture.Type, qtSelectPicture);
    // Count is 6 although the file brings only two pictures, since the empty slots are counted as
    // well.
    EXPECT_EQ(picture.Count, 6);
    EXPECT_EQ(picture.Answers[0], "wide.gif");
    EXPECT_EQ(picture.Answers[1], "square.gif");
    EXPECT_EQ(picture.Answers[2], "");
    EXPECT_EQ(picture.RightAnswer, "2");
    EXPECT_EQ(ReadWholeFile(root_ / "square.gif"), Square);

    const std::vector<std::string> expected = {
        "Вопрос 1: отзывы к ответам не переносятся",
        "Вопрос 2: принят первый правильный ответ «Париж»; другие правильные ответы не "
        "переносятся: «Paris»",
        "Вопрос 6: тип вопроса «essay» не переносится; вопрос пропущен",
        "Вопрос 7: " +
            std::string("Символ «河» (U+6CB3) не может быть записан в кодировке Windows-1251") +
            "; вопрос пропущен",
        "Вопрос 8: ответ с подстановочным знаком «*» не переносится; вопрос пропущен",
        "Вопрос 9: больше восьми строк в списке соответствия; вопрос пропущен",
    };
    ASSERT_EQ(report.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The note about the character that does not fit is checked loosely after the loop: it
        // must show the character and start with its question number.
        if (i == 3) continue;
        EXPECT_EQ(report[i], expected[i]);
    }
    EXPECT_NE(report[3].find("河"), std::string::npos) << report[3];
    EXPECT_TRUE(report[3].starts_with("Вопрос 7: ")) << report[3];
}

TEST_F(MoodleXml, ExportSkipsWhatTheFormatCannotHoldAndKeepsTheRest) {
    TPacketInfo p;
    // Each question but the last has one thing that stops it. Here the first row is keyed with two
    // letters, "ab", while a row may have only one partner.
    p.Questions.Append(
        Question(qtMatching, "Два в одной строке", "ab;c;", {"x;y;", "p;q;r;"}, 1.0f));
    p.Questions.Append(
        Question(qtSelectPicture, "Нет рисунка", "1", {"missing.gif", "", "", "", "", ""}, 1.0f));
    p.Questions.Append(
        Question(qtSequence, "Порядок словами", W("сначала второй"), {"x", "y"}, 1.0f));
    // The character \x07 is not allowed in XML 1.0, not even as a numeric reference, so the text
    // cannot be written.
    p.Questions.Append(Question(qtCompletion, "Звонок\x07", "x", {}, 1.0f));
    // Options are counted from 1, so the key "0" points at none of them.
    p.Questions.Append(Question(qtSelectText, "Нет правильного", "0", {"x", "y"}, 1.0f));
    // Checking trims the answer, so a blank one can never be typed right.
    p.Questions.Append(Question(qtCompletion, "Пустой ответ", " \r\n", {}, 1.0f));
    p.Questions.Append(Question(qtCompletion, "Можно", "x", {}, 1.0f));
    // The help file is lost but the question can do without it, so this one gets a note and is
    // still exported.
    p.Questions[6].HelpFile = "help.hlp";
    p.Number = p.Questions.Length();
    TExchangeReport report;
    const std::string xml = ExportMoodleXml(p, root_, {}, report);
    // Six notes for skipped questions and one for the lost help file; asserted because the loop
    // and the line after it index the report.
    ASSERT_EQ(report.size(), 7u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(report[i].starts_with("Вопрос " + std::to_string(i + 1) + ": ")) << report[i];
        EXPECT_TRUE(report[i].ends_with("; вопрос пропущен")) << report[i];
    }
    EXPECT_EQ(report[6], "Вопрос 7: подсказка не переносится");
    TExchangeReport again;
    const TPacketInfo back = ImportMoodleXml(xml, root_, again);
    ASSERT_EQ(back.Number, 1);
    EXPECT_EQ(back.Questions[0].Question, W("Можно"));
}

TEST_F(MoodleXml, TextThatIsNoQuizIsADamagedFile) {
    TExchangeReport report;
    EXPECT_THROW(ImportMoodleXml("not xml at all", root_, report), EDamagedFile);
    // Well-formed XML is not enough; the root element must be a quiz.
    EXPECT_THROW(ImportMoodleXml("<?xml version=\"1.0\"?><html/>", root_, report), EDamagedFile);
    // This one is well-formed and has the right root, but it declares an entity of its own in a
    // DOCTYPE. The import must refuse the whole file, not expand the entity or drop the question.
    EXPECT_THROW(
        ImportMoodleXml("<?xml version=\"1.0\"?><!DOCTYPE quiz [<!ENTITY a \"aaaa\">]>"
                        "<quiz><question type=\"shortanswer\"><questiontext><text>&a;</text>"
                        "</questiontext></question></quiz>",
                        root_, report),
        EDamagedFile);
}

TEST_F(MoodleXml, APictureNeverReplacesADifferentFile) {
    WriteFileAtomically(root_ / "package" / "square.gif", Square);
    // The target folder already has a square.gif with other bytes. It belongs to the user, so the
    // import must neither overwrite it nor take it for the picture in the file.
    WriteFileAtomically(root_ / "imported" / "square.gif", Wide);
    TPacketInfo p;
    WriteFileAtomically(root_ / "package" / "wide.gif", Wide);
    p.Questions.Append(
        Question(qtSelectPicture, "?", "1", {"square.gif", "wide.gif", "", "", "", ""}, 1.0f));
    p.Number = 1;
    TExchangeReport report;
    const TPacketInfo back = ImportMoodleXml(ExportMoodleXml(p, root_ / "package", {}, report),
                                             root_ / "imported", report);
    // Export and import share one report, so this covers both; giving a picture a number is not
    // noted.
    EXPECT_TRUE(report.empty()) << report.front();
    ASSERT_EQ(back.Number, 1);
    // Only the picture whose name was taken is numbered, and the question refers to the new name;
    // otherwise it would show the older file.
    EXPECT_EQ(back.Questions[0].Answers[0], "square-2.gif");
    EXPECT_EQ(ReadWholeFile(root_ / "imported" / "square.gif"), Wide);
    EXPECT_EQ(ReadWholeFile(root_ / "imported" / "square-2.gif"), Square);
}

}  // namespace
}  // namespace kvelta
