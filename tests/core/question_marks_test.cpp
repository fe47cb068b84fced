// Groups, near-duplicate sets and pinned options: the model's view and the
// package file's `QuestionGroups` section.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/packet.h"
#include "model/packet_file.h"
#include "platform/cp1251.h"

namespace kvelta {
namespace {

// The model and the package file hold Windows-1251 bytes while the literals here are UTF-8, so
// Cyrillic text is converted before it is stored or compared.
std::string W(const std::string& utf8) { return Utf8ToCp1251(utf8); }

// Count and the length of Answers come from the same number, so the two agree: Select(3) holds a1,
// a2 and a3, with option 1 as the right answer.
TQuestProperties Select(std::int32_t count) {
    TQuestProperties q = NewQuestion(qtSelectText);
    q.Count = count;
    q.Answers.Resize(count);
    for (std::int32_t m = 0; m < count; ++m) q.Answers.Set(m, "a" + std::to_string(m + 1));
    q.RightAnswer = "1";
    q.Weight = 1.0f;
    return q;
}

// Number is set once all the questions are in, because a package states its question count
// separately from the list.
TPacketInfo Packet(std::vector<TQuestProperties> questions) {
    TPacketInfo p;
    p.Title = "T";
    for (auto& q : questions) p.Questions.Append(std::move(q));
    p.Number = static_cast<std::int32_t>(p.Questions.Length());
    return p;
}

TEST(QuestionMarks, PartsAreIndependentAndAnUnmarkedQuestionHoldsNothing) {
    TQuestProperties q = Select(5);
    EXPECT_TRUE(q.Marks.empty());
    // These calls take option indexes from 0 while the text form counts from 1, so index 4 here is
    // the 5 in the text below.
    SetPinned(q, 4, true);
    SetQuestionGroup(q, W("  Реки\tЕвропы "));
    SetNearDuplicateSet(q, "v1");
    EXPECT_EQ(QuestionGroup(q), W("Реки Европы"));
    EXPECT_EQ(NearDuplicateSet(q), "v1");
    EXPECT_EQ(PinnedOptions(q), (std::vector<std::int32_t>{4}));
    SetPinned(q, 1, true);
    SetPinned(q, 4, true);  // twice is once
    // Pins come out ascending, not in the order they were set: 4 was pinned before 1.
    EXPECT_EQ(PinnedText(q), "2 5");
    EXPECT_TRUE(IsPinned(q, 1));
    EXPECT_FALSE(IsPinned(q, 0));

    // An empty text takes out its own part only; the pins stay until each is released.
    SetQuestionGroup(q, "");
    SetNearDuplicateSet(q, "");
    EXPECT_EQ(PinnedText(q), "2 5");
    SetPinned(q, 1, false);
    SetPinned(q, 4, false);
    // Releasing the last pin must leave Marks as empty as on a question never marked, not holding
    // blank parts.
    EXPECT_TRUE(q.Marks.empty());
}

TEST(QuestionMarks, PinTextFromAFileIsReadLeniently) {
    // Numbers from 1 to 64 become indexes one lower; others are dropped and reading goes on. In "0
    // 65 -3" the minus does not make a negative number, so 3 gives index 2. The twenty-digit
    // number is too large to be a pin, and the 2 after it still counts.
    struct {
        const char* text;
        std::vector<std::int32_t> pins;
    } cases[] = {
        {"4", {3}},       {"5 1", {0, 4}}, {"1,1;2", {0, 1}},
        {"0 65 -3", {2}}, {"x", {}},       {"99999999999999999999 2", {1}},
        {"64", {63}},     {"", {}},
    };
    for (const auto& c : cases) {
        // The question has three options, yet pins 4, 5 and 64 are expected to stay: the option
        // count does not limit what is read.
        TQuestProperties q = Select(3);
        SetPinnedText(q, c.text);
        EXPECT_EQ(PinnedOptions(q), c.pins) << c.text;
    }
}

TEST(QuestionMarks, FileRoundTripAndAPackageWithoutMarksKeepsItsBytes) {
    TPacketInfo plain = Packet({Select(3), Select(4)});
    const std::string plainBytes = BuildPacketFile(plain, "", ',');
    EXPECT_EQ(plainBytes.find("QuestionGroups"), std::string::npos);

    TPacketInfo marked = plain;
    SetQuestionGroup(marked.Questions[0], W("Реки"));
    SetNearDuplicateSet(marked.Questions[0], W("исток"));
    SetPinned(marked.Questions[1], 3, true);
    const std::string bytes = BuildPacketFile(marked, "", ',');
    // Everything before the new section is what an older version writes.
    EXPECT_EQ(bytes.substr(0, plainBytes.size()), plainBytes);
    // Keys count questions from 1 and only parts that are set get a line: question index 1 with
    // option index 3 pinned becomes Pinned2=4.
    EXPECT_EQ(bytes.substr(plainBytes.size()), W("[QuestionGroups]\r\n"
                                                 "Group1=Реки\r\n"
                                                 "NearSet1=исток\r\n"
                                                 "Pinned2=4\r\n"));
    EXPECT_EQ(ParsePacket(bytes), marked);

    // Saving over the file again rewrites the section (once saved over, a
    // file keeps its answer sections first), and saving the marks away drops it.
    const std::string again = BuildPacketFile(marked, bytes, ',');
    // The second argument is the content being saved over. Feeding a result back in must reproduce
    // it, or the file would change with each save.
    EXPECT_EQ(BuildPacketFile(marked, again, ','), again);
    EXPECT_EQ(ParsePacket(again), marked);
    // The right side is also a save over an existing file, so both sides have the section order of
    // a resave and differ only if something of the marks remains.
    EXPECT_EQ(BuildPacketFile(plain, bytes, ','), BuildPacketFile(plain, plainBytes, ','));
}

TEST(QuestionMarks, ReadFollowsTheFileRulesAndOldReadersSkipTheSection) {
    const std::string head =
        W("[MainInformation]\r\nNumber=2\r\n[QuestionTypes]\r\nType1=0\r\nType2=3\r\n"
          "[Counts]\r\nCount1=2\r\nCount2=0\r\n");
    // The section name and keys match in any letter case, quotes around a value are removed, and
    // the first of two equal keys wins. A leading %kv% is not part of the value, NearSet3 lies
    // past Number=2, and a second section of the same name is not read.
    const TPacketInfo p = ParsePacket(head + W("[questiongroups]\r\n"
                                               "group2= 'Города' \r\n"
                                               "Group2=второй\r\n"
                                               "Pinned1=%kv%2\r\n"
                                               "NearSet3=лишний\r\n"
                                               "[QuestionGroups]\r\nGroup1=не первая секция\r\n"));
    EXPECT_EQ(QuestionGroup(p.Questions[0]), "");
    EXPECT_EQ(PinnedOptions(p.Questions[0]), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(QuestionGroup(p.Questions[1]), W("Города"));
    // The rest of the package reads as without the section.
    TPacketInfo without = ParsePacket(head);
    // Package equality includes Marks, so they are copied across first; a difference that remains
    // was caused by the section spilling into other fields.
    without.Questions[0].Marks = p.Questions[0].Marks;
    without.Questions[1].Marks = p.Questions[1].Marks;
    EXPECT_EQ(p, without);
}

TEST(QuestionMarks, LegacyFixtureReadsWithoutMarks) {
    const std::filesystem::path fixture =
        std::filesystem::path(KVELTA_TEST_DATA) / "packet_legacy.tst";
    const TPacketInfo p = LoadPacket(fixture);
    // Without this check an empty package would skip the loop and pass.
    ASSERT_GT(p.Number, 0);
    for (std::int32_t i = 0; i < p.Number; ++i) EXPECT_TRUE(p.Questions[i].Marks.empty());
}

}  // namespace
}  // namespace kvelta
