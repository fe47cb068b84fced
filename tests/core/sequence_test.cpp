#include <gtest/gtest.h>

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
