// Findings of scripts/fault-injection/hostile-memory.sh: a number of
// questions or answers "backed" by lines that are not the keys it claims
// (junk keys, one key repeated) made loading size its tables by those lines,
// some thirty times the file's size, before refusing the file or loading a
// million empty answers. Only distinct "Type" n and "Answer" m keys count now.

#include <gtest/gtest.h>

#include <string>

#include "model/packet_file.h"
#include "platform/errors.h"

namespace kvelta {
namespace {

std::string Lines(int count, const std::string& line) {
    std::string out;
    out.reserve(static_cast<std::size_t>(count) * (line.size() + 2));
    for (int i = 0; i < count; ++i) out += line + "\r\n";
    return out;
}

std::string LoadError(const std::string& bytes) {
    try {
        (void)ParsePacket(bytes);
    } catch (const EKveltaError& e) {
        return e.what();
    }
    return "loaded";
}

const std::string kOneQuestion =
    "[MainInformation]\r\nNumber=1\r\n[QuestionTypes]\r\nType1=0\r\n[Counts]\r\n";

TEST(RobustnessClaims, AnswerCountsAreBackedOnlyByDistinctAnswerKeys) {
    const struct {
        const char* name;
        std::string answers;
        const char* error;  // nullptr: loads
    } cases[] = {
        {"junk keys", Lines(100000, "a="), "указано ответов — 100000, а записано — 0"},
        {"one key repeated", Lines(100000, "Answer1=x"),
         "указано ответов — 100000, а записано — 1"},
        {"keys beyond the count", Lines(1, "Answer100001=x") + Lines(99999, "b="),
         "указано ответов — 100000, а записано — 0"},
    };
    for (const auto& c : cases) {
        const std::string file = kOneQuestion + "Count1=100000\r\n[Answers1]\r\n" + c.answers;
        EXPECT_EQ(LoadError(file), std::string("Файл пакета повреждён: у вопроса 1 ") + c.error)
            << c.name;
    }
}

TEST(RobustnessClaims, SoundAnswersAmongJunkStillRead) {
    const std::string file = kOneQuestion + "Count1=3\r\n[Answers1]\r\nnote=x\r\nAnswer3=c\r\n" +
                             "Answer1=a\r\nAnswer1=shadowed\r\nAnswer2=b\r\nAnswer7=stale\r\n";
    const TPacketInfo p = ParsePacket(file);
    ASSERT_EQ(p.Questions[0].Answers.Length(), 3);
    EXPECT_EQ(p.Questions[0].Answers[0], "a");
    EXPECT_EQ(p.Questions[0].Answers[1], "b");
    EXPECT_EQ(p.Questions[0].Answers[2], "c");
}

TEST(RobustnessClaims, QuestionNumbersBackedByOtherLinesStopAtTheFirstMissingType) {
    const std::string head = "[MainInformation]\r\nNumber=100000\r\n[QuestionTypes]\r\n";
    for (const std::string& types : {Lines(100000, "a="), Lines(100000, "Type1=0"),
                                     "Type1=0\r\nType3=0\r\n" + Lines(99998, "x=")}) {
        EXPECT_EQ(LoadError(head + types), "'' is not a valid integer value");
    }
}

}  // namespace
}  // namespace kvelta
