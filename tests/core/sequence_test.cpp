#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/packet.h"

namespace kvelta {
namespace {

TEST(Sequence, IndexErrorCarriesIndexAndLength) {
    TPacketInfo packet;
    packet.Questions.Resize(3);
    packet.Number = 3;
    try {
        (void)packet.Questions[packet.Number];
        FAIL() << "no index error";
    } catch (const EIndexError& e) {
        EXPECT_EQ(e.Index(), 3);
        EXPECT_EQ(e.Length(), 3);
    }
    EXPECT_THROW((void)packet.Questions[-1], EIndexError);
}

TEST(Sequence, ResizeKeepsLeadingElementsAndAddsDefaults) {
    TSequence<TQuestProperties> questions;
    questions.Resize(3);
    for (int i = 0; i < 3; ++i) questions[i].Question = std::string(1, char('a' + i));
    questions.Resize(2);
    ASSERT_EQ(questions.Length(), 2);
    EXPECT_EQ(questions[1].Question, "b");
    questions.Resize(5);
    ASSERT_EQ(questions.Length(), 5);
    EXPECT_EQ(questions[0].Question, "a");
    EXPECT_EQ(questions[4], TQuestProperties{});
    EXPECT_EQ(questions[4].Type, qtSelectText);
    EXPECT_EQ(questions[4].Count, 0);
    EXPECT_EQ(questions[4].Weight, 0.0f);
}

// Elements nobody set have no place of their own, yet every operation sees
// the same sequence as if they had: reads, writes, resizing, copies,
// comparison and iteration agree with a plain vector.
TEST(Sequence, ElementsNotSetBehaveAsDefaultsEverywhere) {
    TSequence<std::string> lazy;
    std::vector<std::string> plain;
    lazy.Resize(64);
    plain.resize(64);
    lazy.Set(40, "forty");
    plain[40] = "forty";
    lazy.Set(3, "three");
    plain[3] = "three";
    lazy.Set(0, "zero");
    plain[0] = "zero";
    const auto same = [&](const char* when) {
        ASSERT_EQ(lazy.Length(), static_cast<std::int32_t>(plain.size())) << when;
        const TSequence<std::string>& view = lazy;
        std::size_t i = 0;
        for (const std::string& element : view) EXPECT_EQ(element, plain[i++]) << when << " " << i;
        EXPECT_EQ(i, plain.size()) << when;
        for (std::size_t k = 0; k < plain.size(); ++k)
            EXPECT_EQ(view[k], plain[k]) << when << " " << k;
    };
    same("after Set");

    TSequence<std::string> copy = lazy;
    copy.Set(40, "changed");
    EXPECT_EQ(lazy[40], "forty");
    EXPECT_FALSE(copy == lazy);
    copy.Set(40, "forty");
    EXPECT_TRUE(copy == lazy);

    lazy.Resize(41);  // keeps the element at 40
    plain.resize(41);
    same("after shrinking to 41");
    lazy.Shrink();  // drops it
    plain.pop_back();
    lazy.Grow();
    plain.emplace_back();
    same("after Shrink and Grow");
    try {
        (void)lazy[41];
        FAIL() << "no index error";
    } catch (const EIndexError& e) {
        EXPECT_EQ(e.Index(), 41);
        EXPECT_EQ(e.Length(), 41);
    }
    EXPECT_THROW(lazy.Set(41, "x"), EIndexError);

    // Writing through a reference, and appending, see what was set before.
    lazy[5] = "five";
    plain[5] = "five";
    lazy.Append("last");
    plain.push_back("last");
    same("after writing and appending");

    // A fully written sequence equals a lazy one with the same elements.
    TSequence<std::string> dense;
    for (const std::string& element : plain) dense.Append(element);
    EXPECT_TRUE(dense == lazy);
    EXPECT_TRUE(lazy == dense);
}

TEST(Sequence, QuestionsAreValues) {
    TQuestProperties a;
    a.Answers.Resize(2);
    a.Answers[0] = "x";
    TQuestProperties b = a;
    b.Answers[0] = "y";
    EXPECT_EQ(a.Answers[0], "x");
}

}  // namespace
}  // namespace kvelta
