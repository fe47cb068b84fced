#include <gtest/gtest.h>

#include <string>

#include "model/packet.h"

namespace kvelta {
namespace {

TEST(PacketModel, NewQuestionStartingValues) {
    for (std::int8_t type : {qtSelectText, qtCompletion, qtMatching, qtSequence}) {
        const TQuestProperties q = NewQuestion(type);
        EXPECT_EQ(q.Type, type);
        EXPECT_EQ(q.RightAnswer, "0");
        EXPECT_EQ(q.Count, 0);
        EXPECT_EQ(q.Answers.Length(), 0);
        EXPECT_EQ(q.Weight, 0.0f);
        EXPECT_EQ(q.Question, "");
    }
    const TQuestProperties picture = NewQuestion(qtSelectPicture);
    EXPECT_EQ(picture.RightAnswer, "0");
    EXPECT_EQ(picture.Count, 6);
    ASSERT_EQ(picture.Answers.Length(), 6);
    for (const auto& slot : picture.Answers) EXPECT_EQ(slot, "");
}

TEST(PacketModel, TypeTexts) {
    struct Case {
        std::int8_t Type;
        const char* Name;
        const char* Label;
    };
    const Case cases[] = {
        {qtSelectText, "Выбор из текста", " - Выбор из текста"},
        {qtSelectPicture, "Выбор из картинок", " - Выбор из картинок"},
        {qtCompletion, "Дополнение", " - Дополнение"},
        {qtMatching, "Соответствие", " - Соответствие"},
        {qtSequence, "Последовательность", " - Последовательность"},
        {qtSeveralRight, "Несколько верных ответов", " - Несколько верных ответов"},
        {6, "", ""},
        {-1, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(TypeNameUtf8(c.Type), c.Name) << int(c.Type);
        EXPECT_STREQ(TypeLabelUtf8(c.Type), c.Label) << int(c.Type);
    }
}

TEST(PacketModel, CopiedPacketOwnsItsQuestions) {
    TPacketInfo packet;
    packet.Questions.Append(NewQuestion(qtSelectPicture));
    packet.Number = 1;
    TPacketInfo copy = packet;
    copy.Questions[0].Answers[2] = "cat.bmp";
    EXPECT_EQ(packet.Questions[0].Answers[2], "");
    EXPECT_NE(copy, packet);
}

}  // namespace
}  // namespace kvelta
