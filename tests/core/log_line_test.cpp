#include "tester/log_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kvelta {
namespace {

namespace fs = std::filesystem;

// Windows-1251 bytes, spelled out so the test does not trust the converter.
const std::string TitleText = "\xD2\xE5\xF1\xF2";          // «Тест»
const std::string Ivan = "\xC8\xE2\xE0\xED";               // «Иван»
const std::string Petrov = "\xCF\xE5\xF2\xF0\xEE\xE2";     // «Петров»
const std::string Grade = " \xCE\xF6\xE5\xED\xEA\xE0 = ";  // « Оценка = »
const std::string Score = "\xC1\xE0\xEB\xEB\xEE\xE2 ";     // «Баллов »
const std::string Wrong =
    " \xCD\xE5 \xE2\xE5\xF0\xED\xFB\xE5 "
    "\xEE\xF2\xE2\xE5\xF2\xFB:";  // « Не верные ответы:»

TRegionalSettings Russian() {
    TRegionalSettings settings;
    settings.DecimalSeparator = ',';
    settings.ShortDateFormat = "dd.MM.yyyy";
    settings.LongTimeFormat = "H:mm:ss";
    return settings;
}

TLogEntry Entry() {
    TLogEntry entry;
    entry.When.tm_year = 2024 - 1900;
    entry.When.tm_mon = 2;
    entry.When.tm_mday = 5;
    entry.When.tm_hour = 9;
    entry.When.tm_min = 7;
    entry.When.tm_sec = 3;
    entry.Title = TitleText;
    entry.FIO = Ivan + " " + Petrov;
    entry.Grade = "4";
    entry.Score.Add(1.5f);
    entry.WrongAnswers = " 2 5";
    return entry;
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class LogLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kvelta-log-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST(LogLine, BytesOfOneLine) {
    EXPECT_EQ(BuildLogLine(Entry(), Russian()), "05.03.2024 9:07:03 " + TitleText + " " + Ivan +
                                                    " " + Petrov + Grade + "4. " + Score + "1,5." +
                                                    Wrong + " 2 5\r\n");
}

TEST(LogLine, NoWrongAnswersEndsAfterTheColon) {
    TLogEntry entry = Entry();
    entry.WrongAnswers.clear();
    entry.Score = {};
    entry.Score.Add(3.0f);
    entry.Grade = "5";
    const std::string line = BuildLogLine(entry, Russian());
    EXPECT_TRUE(line.ends_with(Score + "3." + Wrong + "\r\n")) << line;
}

TEST(LogLine, ControlCharactersInTitleAndNameBecomeBlanks) {
    TLogEntry entry = Entry();
    entry.Title = "A\r\nB\tC\x7F";
    entry.FIO = "  " + Ivan + "\n " + Petrov;  // blanks typed around the names stay
    const std::string line = BuildLogLine(entry, Russian());
    // Title "A  B C ", separator, name "  Ivan  Petrov".
    EXPECT_NE(line.find(":03 A  B C " + std::string(" ") + "  " + Ivan + "  " + Petrov + Grade),
              std::string::npos)
        << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(line.find('\r'), line.size() - 2);
}

TEST_F(LogLineTest, AppendsWholeLinesAndKeepsEarlierOnes) {
    const fs::path log = dir_ / "test.log";
    {
        std::ofstream earlier(log, std::ios::binary);
        earlier << "earlier line\r\n";
    }
    TLogEntry second = Entry();
    second.Grade = "2";
    EXPECT_TRUE(WriteLogLine(log, Entry(), Russian()));
    EXPECT_TRUE(WriteLogLine(log, second, Russian()));
    EXPECT_EQ(ReadAll(log), "earlier line\r\n" + BuildLogLine(Entry(), Russian()) +
                                BuildLogLine(second, Russian()));
}

// The results are shown anyway; the caller is told, so that the window can say so.
TEST_F(LogLineTest, UnwritableLogIsReportedAndLeftAlone) {
    const fs::path notADirectory = dir_ / "file";
    { std::ofstream(notADirectory) << "x"; }
    EXPECT_FALSE(WriteLogLine(notADirectory / "test.log", Entry(), Russian()));
    EXPECT_FALSE(WriteLogLine(dir_, Entry(), Russian()));  // a directory, not a file
    EXPECT_EQ(ReadAll(notADirectory), "x");
}

}  // namespace
}  // namespace kvelta
