// Moodle XML as Moodle's own importer reads it: HTML texts and entities,
// questions its save step refuses, picture names its file storage changes,
// what has no place in a package, and pictures that must never be embedded
// or written.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "exchange/exchange_pictures.h"
#include "exchange/moodle_xml.h"
#include "platform/cp1251.h"
#include "platform/errors.h"
#include "platform/file_ops.h"

namespace kvelta {
namespace {

namespace fs = std::filesystem;

std::string W(const char* utf8) { return Utf8ToCp1251(utf8); }

// The picture contains zero bytes, so the string below is built with an explicit length; sizeof
// counts the literal's closing zero, which the minus one takes off again.
constexpr char GifBytes[] =
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00\x00\x00\x00"
    "\x01\x00\x01\x00\x00\x02\x01L\x00;";
const std::string Gif(GifBytes, sizeof GifBytes - 1);
const std::string OtherGif = Gif + " ";
// The same picture as Gif in Base64. Import tests put this text into the XML and compare the file
// written with Gif.
const std::string Base64Gif = "R0lGODlhAQABAIAAAAAAAP///ywAAAAAAQABAAACAUwAOw==";

// Gives each test its own folder with "package" to export from and "imported" to import into.
// Process id and test name together keep tests that run at the same time apart, and SetUp clears
// the folder first in case an earlier run left one under the same name.
class MoodleRules : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("kvelta-moodle-rules-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "package");
        fs::create_directories(root_ / "imported");
    }
    void TearDown() override { fs::remove_all(root_); }
    // Wraps bare question elements in a UTF-8 quiz and imports them into "imported", so a test
    // writes only the elements it is about. The text must already be escaped for XML.
    TPacketInfo Import(const std::string& questions, TExchangeReport& report,
                       const TMoodleImport& how = {}) {
        return ImportMoodleXml(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><quiz>" + questions + "</quiz>",
            root_ / "imported", report, how);
    }
    fs::path root_;
};

// The key and the answers are stored as given, so Russian ones need W at the call. Count comes
// from the answers and includes empty ones.
TQuestProperties Question(std::int8_t type, const char* text, const std::string& right,
                          std::vector<std::string> answers) {
    TQuestProperties q;
    q.Type = type;
    q.Question = W(text);
    q.RightAnswer = right;
    for (auto& a : answers) q.Answers.Append(a);
    q.Count = q.Answers.Length();
    q.Weight = 1.0f;
    return q;
}

TPacketInfo Packet(std::vector<TQuestProperties> questions) {
    TPacketInfo p;
    for (auto& q : questions) p.Questions.Append(q);
    // Number has to match the list, because code that walks a package counts by it.
    p.Number = p.Questions.Length();
    return p;
}

// The name appears twice, in the img source and on the file element, and the two must agree for
// the picture to be found. It goes in unescaped and not percent-encoded, so pass only names that
// need neither.
std::string PictureAnswer(int fraction, const std::string& name, const std::string& base64) {
    return "<answer fraction=\"" + std::to_string(fraction) +
           "\" format=\"html\"><text><![CDATA[<img src=\"@@PLUGINFILE@@/" + name +
           "\">]]></text><file name=\"" + name + "\" path=\"/\" encoding=\"base64\">" + base64 +
           "</file></answer>";
}

TEST_F(MoodleRules, EveryEntityIsDecodedAndBlocksEndLines) {
    struct TCase {
        const char* Format;
        const char* Text;
        const char* Expected;
    };
    // Texts are unescaped twice: the XML reader turns "&amp;laquo;" into "&laquo;", and the HTML
    // step turns that into «. Plain text stops after the first step, so "&amp;lt;b" stays "&lt;b".
    // Ends of blocks and br become CRLF, the white space between two paragraphs adds no line, and
    // &nbsp; stays a no-break space (C2 A0) instead of a plain one.
    const TCase cases[] = {
        {"html", "&amp;laquo;Евгения Онегина&amp;raquo;&amp;nbsp;&amp;mdash; роман",
         "«Евгения Онегина»\xC2\xA0— роман"},
        {"html", "&amp;#8212; и &amp;#171;&amp;#x41;&amp;#187;", "— и «A»"},
        {"html", "<![CDATA[<p>Назовите</p><ul><li>страну</li><li>и столицу</li></ul>]]>",
         "Назовите\r\nстрану\r\nи столицу"},
        {"html", "<![CDATA[<p>один</p>\n  <p>два<br>три</p>]]>", "один\r\nдва\r\nтри"},
        {"moodle_auto_format", "строка\nдругая &amp;amp; ещё", "строка\r\nдругая & ещё"},
        {"plain_text", "&amp;lt;b&amp;gt; как есть", "&lt;b&gt; как есть"},
    };
    for (const TCase& c : cases) {
        TExchangeReport report;
        const TPacketInfo p = Import(std::string("<question type=\"shortanswer\"><questiontext "
                                                 "format=\"") +
                                         c.Format + "\"><text>" + c.Text +
                                         "</text></questiontext><answer fraction=\"100\"><text>"
                                         "x</text></answer></question>",
                                     report);
        // ASSERT rather than EXPECT, as the next line reads Questions[0] and must not run on an
        // empty package.
        ASSERT_EQ(p.Number, 1) << c.Text;
        EXPECT_EQ(Cp1251ToUtf8(p.Questions[0].Question), std::string(c.Expected)) << c.Text;
        EXPECT_TRUE(report.empty()) << report.front();
    }
}

TEST_F(MoodleRules, QuestionsMoodlesSaveRefusesAreSkippedWithANote) {
    // The picture really exists, so question 2 is refused for its number of options and not for a
    // missing file.
    WriteFileAtomically(root_ / "package" / "a.gif", Gif);
    const TPacketInfo p = Packet({
        Question(qtSelectText, "Один вариант", "1", {W("единственный")}),
        Question(qtSelectPicture, "Один рисунок", "1", {"a.gif", "", "", "", "", ""}),
        Question(qtSequence, "Один элемент", "1", {W("один")}),
        Question(qtSequence, "Пустой элемент", "1,2", {W("один"), " "}),
        Question(qtSelectText, "Можно", "2", {"", W("да"), W("нет")}),
    });
    // Writing a sequence as a matching question does not rescue it: both settings must give the
    // same five notes, including those for the single element and for the element that is only a
    // space.
    for (bool asMatching : {false, true}) {
        TExchangeReport report;
        TMoodleOptions options;
        options.SequenceAsMatching = asMatching;
        const std::string xml = ExportMoodleXml(p, root_ / "package", options, report);
        const std::vector<std::string> expected = {
            "Вопрос 1: меньше двух вариантов ответа: Moodle такой вопрос не принимает; вопрос "
            "пропущен",
            "Вопрос 2: меньше двух вариантов ответа: Moodle такой вопрос не принимает; вопрос "
            "пропущен",
            "Вопрос 3: последовательность из одного элемента: Moodle её не принимает; вопрос "
            "пропущен",
            "Вопрос 4: пустой элемент последовательности: Moodle его отбросит; вопрос пропущен",
            "Вопрос 5: пустые варианты ответа не переносятся",
        };
        EXPECT_EQ(report, expected);
        TExchangeReport back;
        const TPacketInfo imported = ImportMoodleXml(xml, root_ / "imported", back);
        // Of the five questions only the last is written; dropping its empty option still leaves
        // two.
        ASSERT_EQ(imported.Number, 1);
        EXPECT_EQ(imported.Questions[0].Answers, (TSequence<std::string>{W("да"), W("нет")}));
        // The key was "2" in the list with the empty option at the front. With that option gone
        // «да» moves from second place to first, so the key must move with it.
        EXPECT_EQ(imported.Questions[0].RightAnswer, "1");
    }
}

TEST_F(MoodleRules, PicturesAreFoundAsTheTesterFindsThemAndNamedAsMoodleKeepsThem) {
    // The file is lower case on disk and upper case in the question. It must be found all the
    // same, and the exported name keeps the question's spelling.
    WriteFileAtomically(root_ / "package" / "flag_russia.bmp", "BM" + std::string(60, '\0'));
    WriteFileAtomically(root_ / "package" / "флаг & <море>.gif", Gif);
    const TPacketInfo p =
        Packet({Question(qtSelectPicture, "Флаг", "1",
                         {"FLAG_RUSSIA.BMP", W("флаг & <море>.gif"), "", "", "", ""})});
    TExchangeReport report;
    const std::string xml = ExportMoodleXml(p, root_ / "package", {}, report);
    EXPECT_TRUE(report.empty()) << report.front();
    // Moodle's file storage drops & < > " ` | ' : \ and /: src and name agree on what it keeps.
    EXPECT_NE(xml.find("<file name=\"FLAG_RUSSIA.BMP\""), std::string::npos) << xml;
    // Dropping &, < and > from "флаг & <море>.gif" leaves the spaces that stood on both sides of
    // the &, hence two in a row.
    EXPECT_NE(xml.find("<file name=\"флаг  море.gif\""), std::string::npos) << xml;
    // The source is the same cleaned name percent-encoded as UTF-8, with the two spaces as %20%20,
    // while the file element carries it in plain letters.
    EXPECT_NE(
        xml.find(
            "src=\"@@PLUGINFILE@@/%D1%84%D0%BB%D0%B0%D0%B3%20%20%D0%BC%D0%BE%D1%80%D0%B5.gif\""),
        std::string::npos)
        << xml;
}

TEST_F(MoodleRules, ExportEmbedsNoFileFromOutsideThePackageFolder) {
    fs::create_directories(root_ / "private");
    WriteFileAtomically(root_ / "private" / "secret.gif", Gif);
    WriteFileAtomically(root_ / "package" / "right.gif", Gif);
    // The extension says GIF but the bytes do not: a picture is recognised by its content.
    WriteFileAtomically(root_ / "package" / "notes.gif", "not a picture");
    // The link's own name lies inside the package folder and only its target is outside, so
    // looking at the name alone would let it through.
    fs::create_symlink(root_ / "private" / "secret.gif", root_ / "package" / "link.gif");
    const std::string secret = (root_ / "private" / "secret.gif").string();
    const TPacketInfo p = Packet(
        {Question(qtSelectPicture, "Рисунки", "1",
                  {"right.gif", "/etc/passwd", secret, "link.gif", "notes.gif", "right.gif"})});
    TExchangeReport report;
    const std::string xml = ExportMoodleXml(p, root_ / "package", {}, report);
    // Six options are given and four refused, one note each, in the order of the options. The
    // count is asserted because the lines below index the report up to 3.
    ASSERT_EQ(report.size(), 4u) << ::testing::PrintToString(report);
    for (const std::string& note : report) {
        EXPECT_TRUE(note.starts_with("Вопрос 1: ")) << note;
        EXPECT_TRUE(note.ends_with("; вариант не перенесён")) << note;
    }
    EXPECT_NE(report[0].find("passwd"), std::string::npos);
    EXPECT_NE(report[1].find("нет в папке пакета"), std::string::npos) << report[1];
    EXPECT_NE(report[2].find("вне папки пакета"), std::string::npos) << report[2];
    EXPECT_NE(report[3].find("не рисунок"), std::string::npos) << report[3];
    EXPECT_EQ(xml.find("root:"), std::string::npos);
    // A note may name the refused path, as report[0] does, but the exported file must not mention
    // it.
    EXPECT_EQ(xml.find("passwd"), std::string::npos);
    EXPECT_EQ(xml.find("secret"), std::string::npos);
    EXPECT_EQ(xml.find("link.gif"), std::string::npos);
    // The right picture and its copy stay: two options.
    TExchangeReport back;
    EXPECT_EQ(ImportMoodleXml(xml, root_ / "imported", back).Number, 1);
}

TEST_F(MoodleRules, WhatAPackageCannotHoldIsNotedOnceAndTheRestImported) {
    TExchangeReport report;
    const TPacketInfo p = Import(
        "<question type=\"category\"><category><text>$course$/top/ Тест// /Тема</text>"
        "</category></question>"
        "<question type=\"category\"><category><text>$course$/top/Другая</text></category>"
        "</question>"
        "<question type=\"category\"><category><text>$course$/top/Третья</text></category>"
        "</question>"
        "<question type=\"multichoice\"><questiontext format=\"html\"><text>Вопрос</text>"
        "</questiontext><generalfeedback><text>Молодец</text></generalfeedback>"
        "<correctfeedback><text>Верно</text></correctfeedback>"
        "<image>old.png</image><image_base64>" +
            Base64Gif +
            "</image_base64>"
            "<answer fraction=\"100\"><text>да</text><feedback><text>Да!</text></feedback></answer>"
            "<answer fraction=\"0\"><text>нет</text></answer>"
            "<hint><text>Подумайте</text></hint></question>" +
            "<question type=\"multichoice\"><questiontext><text>Рисунок SVG</text>"
            "</questiontext>" +
            PictureAnswer(100, "a.svg", "PHN2Zz48L3N2Zz4=") + PictureAnswer(0, "b.gif", Base64Gif) +
            "</question>",
        report);
    // In a category path "//" is a slash within a name and a single "/" separates levels. So "
    // Тест// /Тема" splits into " Тест/ " and "Тема", and trimming the first gives the title
    // "Тест/".
    EXPECT_EQ(p.Title, W("Тест/"));
    EXPECT_EQ(p.Theme, W("Тема"));
    ASSERT_EQ(p.Number, 1);
    // Two categories follow the first, yet they bring a single note. Category elements are not
    // counted as questions, so the first multichoice is "Вопрос 1" although three categories stand
    // before it.
    const std::vector<std::string> expected = {
        "Категории после первой сведены в один пакет",
        "Вопрос 1: общий отзыв к вопросу не переносится",
        "Вопрос 1: отзывы о верном и неверном ответе не переносятся",
        "Вопрос 1: отзывы к ответам не переносятся",
        "Вопрос 1: подсказки Moodle (<hint>) не переносятся",
        "Вопрос 1: рисунок вопроса (<image>) не переносится",
        "Вопрос 2: «a.svg» — не рисунок BMP, ICO, WMF, EMF, PNG, JPEG или GIF; программа его не "
        "покажет; вопрос пропущен",
    };
    EXPECT_EQ(report, expected);
    // Nothing was written for the skipped question, not even its GIF.
    EXPECT_TRUE(fs::is_empty(root_ / "imported"));
}

TEST_F(MoodleRules, AnotherEncodingIsNamedAsTheReason) {
    TExchangeReport report;
    const std::string xml = "<?xml version=\"1.0\" encoding=\"windows-1251\"?><quiz/>";
    try {
        ImportMoodleXml(xml, root_ / "imported", report);
        // FAIL records the failure and returns from the test, so the second half does not run if
        // this file is accepted.
        FAIL() << "accepted";
    } catch (const EDamagedFile& e) {
        // Only part of the message is compared: it must name the declared encoding, since that
        // tells the user what to convert.
        EXPECT_NE(std::string(e.what()).find("кодировке windows-1251"), std::string::npos)
            << e.what();
    }
    try {
        // With no declaration XML is taken as UTF-8, and the Windows-1251 bytes that W gives are
        // not valid UTF-8. The message must say so rather than report some later parsing error.
        ImportMoodleXml("<quiz>" + W("Вопрос") + "</quiz>", root_ / "imported", report);
        FAIL() << "accepted";
    } catch (const EDamagedFile& e) {
        EXPECT_NE(std::string(e.what()).find("не в кодировке UTF-8"), std::string::npos)
            << e.what();
    }
}

TEST_F(MoodleRules, ImportWritesOnlyPlainPicturesNeverOverAnythingElse) {
    // What was in the folder before: a directory, a FIFO and the package
    // being written, all under names a picture asks for.
    fs::create_directories(root_ / "imported" / "dir.gif");
    // Opening a FIFO usually waits for the other end, so an import that tried to read or write
    // this one could hang instead of failing.
    ASSERT_EQ(::mkfifo((root_ / "imported" / "pipe.gif").c_str(), 0600), 0);
    const std::string longName(300, 'x');
    std::string questions;
    for (const std::string& name :
         {std::string("dir.gif"), std::string("pipe.gif"), std::string("out.gif"),
          std::string("run.desktop"), std::string(".hidden.gif"), std::string("-rf.gif"),
          longName + ".gif", std::string("photo.png")})
        questions += "<question type=\"multichoice\"><questiontext><text>?</text></questiontext>" +
                     PictureAnswer(100, name, Base64Gif) + PictureAnswer(0, "b.gif", Base64Gif) +
                     "</question>";
    TExchangeReport report;
    TMoodleImport how;
    // The reserved file does not exist yet, so a check of the folder alone would call its name
    // free. The import has to take "out.gif" as used because it is listed here.
    how.Reserved = {root_ / "imported" / "out.gif"};
    const TPacketInfo p = Import(questions, report, how);
    ASSERT_EQ(p.Number, 8) << ::testing::PrintToString(report);
    // Taken or reserved names get "-2". The extension follows the content, so run.desktop and
    // photo.png both become .gif. A leading dot or dash is dropped, and the 300 letters are cut to
    // 64 before the extension.
    const std::vector<std::string> names = {"dir-2.gif",
                                            "pipe-2.gif",
                                            "out-2.gif",
                                            "run.gif",
                                            "hidden.gif",
                                            "rf.gif",
                                            std::string(64, 'x') + ".gif",
                                            "photo.gif"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(p.Questions[i].Answers[0], names[static_cast<std::size_t>(i)]);
        EXPECT_EQ(ReadWholeFile(root_ / "imported" / names[static_cast<std::size_t>(i)]), Gif);
        // Eight questions carry the same b.gif with the same bytes, so the existing file is used
        // again and no b-2.gif appears.
        EXPECT_EQ(p.Questions[i].Answers[1], "b.gif");  // one copy serves all
    }
    // The directory and the FIFO must still be what they were, and neither the reserved name nor
    // the .desktop file may have been created.
    EXPECT_TRUE(fs::is_directory(root_ / "imported" / "dir.gif"));
    EXPECT_TRUE(fs::is_fifo(root_ / "imported" / "pipe.gif"));
    EXPECT_FALSE(fs::exists(root_ / "imported" / "out.gif"));
    EXPECT_FALSE(fs::exists(root_ / "imported" / "run.desktop"));
    // Numbering is no renaming; a changed name is said.
    ASSERT_EQ(report.size(), 5u) << ::testing::PrintToString(report);
    EXPECT_EQ(report[0], "Вопрос 4: рисунок «run.desktop» записан под именем «run.gif»");
    EXPECT_EQ(report[4], "Вопрос 8: рисунок «photo.png» записан под именем «photo.gif»");
}

TEST_F(MoodleRules, ACancelledImportLeavesNoPictureBehind) {
    std::string questions;
    for (int i = 0; i < 3; ++i)
        questions += "<question type=\"multichoice\"><questiontext><text>?</text></questiontext>" +
                     PictureAnswer(100, "a" + std::to_string(i) + ".gif", Base64Gif) +
                     PictureAnswer(0, "b.gif", Base64Gif) + "</question>";
    TExchangeReport report;
    TMoodleImport how;
    std::vector<std::size_t> seen;
    how.Progress = [&](std::size_t done, std::size_t total) {
        seen.push_back(done);
        EXPECT_EQ(total, 3u);
        // Returning false asks the import to stop. That happens at done = 2, when two of the three
        // questions with their pictures have been worked through.
        return done < 2;
    };
    EXPECT_THROW(Import(questions, report, how), EImportCancelled);
    // The callback runs with 0 before any question is finished and then after each one; nothing
    // more may be reported once it has said stop.
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2}));
    // An import that ends by exception hands no package back, so a picture left here would belong
    // to nothing.
    EXPECT_TRUE(fs::is_empty(root_ / "imported"));
}

TEST_F(MoodleRules, RepeatedPictureNamesCostOneLookEach) {
    // Real banks name every picture "image.png"; different pictures under one
    // name are numbered without looking at every earlier number again.
    std::string questions;
    for (int i = 0; i < 300; ++i) {
        // Each round adds one more space after the GIF's end, which gives 300 different contents
        // that are all still recognised as GIF.
        std::string bytes = Gif + std::string(static_cast<std::size_t>(i), ' ');
        // Base64 writes four characters for every three bytes begun. The bare picture has 34
        // bytes, so (34 + 2) / 3 = 12 groups, or 48 characters.
        std::string b64(((bytes.size() + 2) / 3) * 4, '\0');
        static const char* alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::size_t o = 0;
        for (std::size_t k = 0; k < bytes.size(); k += 3) {
            // The cast to unsigned char matters for bytes such as 0xFF: as a signed char they
            // would be negative and give a wrong index into the alphabet.
            const unsigned a = static_cast<unsigned char>(bytes[k]);
            const unsigned b = k + 1 < bytes.size() ? static_cast<unsigned char>(bytes[k + 1]) : 0;
            const unsigned c = k + 2 < bytes.size() ? static_cast<unsigned char>(bytes[k + 2]) : 0;
            // Three bytes make 24 bits, cut into four indexes of six bits. Where the last group
            // has fewer than three bytes, the missing ones count as zero and their places are
            // filled with "=": 34 bytes leave one over and end in "==".
            b64[o++] = alphabet[a >> 2];
            b64[o++] = alphabet[((a & 3) << 4) | (b >> 4)];
            b64[o++] = k + 1 < bytes.size() ? alphabet[((b & 15) << 2) | (c >> 6)] : '=';
            b64[o++] = k + 2 < bytes.size() ? alphabet[c & 63] : '=';
        }
        questions += "<question type=\"multichoice\"><questiontext><text>?</text></questiontext>" +
                     PictureAnswer(100, "image.gif", b64) + PictureAnswer(0, "b.gif", Base64Gif) +
                     "</question>";
    }
    TExchangeReport report;
    const TPacketInfo p = Import(questions, report);
    ASSERT_EQ(p.Number, 300);
    EXPECT_EQ(p.Questions[0].Answers[0], "image.gif");
    // The first picture keeps the plain name and numbering starts at 2, so the 300th picture gets
    // the number 300.
    EXPECT_EQ(p.Questions[299].Answers[0], "image-300.gif");
    // Imported again into the same folder, every picture is found as it is.
    TExchangeReport again;
    const TPacketInfo q = Import(questions, again);
    // The same bytes must lead back to the same names. If the second import compared names only,
    // it would go on numbering from 301 and double the folder.
    EXPECT_EQ(q.Questions[299].Answers[0], "image-300.gif");
}

}  // namespace
}  // namespace kvelta
