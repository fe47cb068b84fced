/*
 * An answer sheet is walked through, changed, flagged and finally judged. Start fixes the order of
 * package question indexes, and from then on entries are addressed by their position in that
 * order. Judge goes back to the packet for keys and weights and replaces the results in the state.
 * Since each question has its own key and weight, mixing up position and question changes the
 * score.
 */
#include "tester/answer_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/packet.h"
#include "platform/errors.h"
#include "student_answers.h"

namespace kvelta {
namespace {

using test::Slot;
using test::Text;
using test::Texts;

// Five select questions; question k (0-based) is right with option k + 1
// and weighs k + 1.
TPacketInfo FivePacket() {
    TPacketInfo packet;
    for (int k = 0; k < 5; ++k) {
        TQuestProperties q = NewQuestion(qtSelectText);
        q.Count = 5;
        for (int i = 0; i < 5; ++i) q.Answers.Append("option");
        q.RightAnswer = std::to_string(k + 1);
        q.Weight = static_cast<float>(k + 1);
        packet.Questions.Append(q);
    }
    // Number is set by hand to match the five questions appended.
    packet.Number = 5;
    return packet;
}

TEST(AnswerSheet, MovesWithinTheSheetAndTellsWhatIsLeft) {
    TAnswerSheet sheet;
    sheet.Start({2, 0, 4, 1, 3});
    EXPECT_EQ(sheet.Position(), 0);
    // Position 0 holds package question 2, as given to Start.
    EXPECT_EQ(sheet.QuestionAt(0), 2);
    EXPECT_TRUE(sheet.Current().Seen);
    EXPECT_FALSE(sheet.Back()) << "before the first question";
    EXPECT_EQ(sheet.Position(), 0);

    EXPECT_TRUE(sheet.SetAnswer(0, Slot(2)));
    EXPECT_FALSE(sheet.SetAnswer(0, Slot(2))) << "the same answer again is no change";
    ASSERT_TRUE(sheet.Next());
    sheet.SetFlagged(1, true);
    // Jumps from position 1 to 4, so positions 2 and 3 are never current.
    ASSERT_TRUE(sheet.GoTo(4));
    EXPECT_FALSE(sheet.Entry(2).Seen) << "passed over, never shown";
    EXPECT_FALSE(sheet.Next()) << "after the last question";
    EXPECT_EQ(sheet.Position(), 4);
    sheet.SetAnswer(4, Text("   "));  // blanks only are no answer

    // These are positions counted from 1: only position 0 has an answer.
    EXPECT_EQ(sheet.Unanswered(), (std::vector<std::int32_t>{2, 3, 4, 5}));
    EXPECT_EQ(sheet.Flagged(), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(sheet.SummaryUtf8(), "Без ответа: 2, 3, 4, 5; отмечены: 2");
    // Looks up a package index: question 1 stands at position 3 of {2, 0, 4, 1, 3}, and question 7
    // is not on the sheet.
    EXPECT_EQ(sheet.PositionOf(1), 3);
    EXPECT_EQ(sheet.PositionOf(7), -1);

    for (int p = 1; p < 5; ++p) sheet.SetAnswer(p, Slot(0));
    EXPECT_EQ(sheet.SummaryUtf8(), "Отмечены: 2");
    sheet.SetFlagged(1, false);
    EXPECT_EQ(sheet.SummaryUtf8(), "");
}

TEST(AnswerSheet, IsJudgedAtTheEndFromTheAnswersAsTheyStand) {
    const TPacketInfo packet = FivePacket();
    TAnswerSheet sheet;
    // Position p holds question index 4 - p, whose right slot is also 4 - p.
    sheet.Start({4, 3, 2, 1, 0});
    sheet.SetAnswer(0, Slot(4));  // question 5: right
    sheet.SetAnswer(1, Slot(0));  // question 4: wrong first ...
    sheet.SetAnswer(1, Slot(3));  // ... then changed to right
    sheet.SetAnswer(2, Slot(2));  // question 3: right ...
    sheet.SetAnswer(2, Slot(1));  // ... then changed to wrong
    sheet.SetAnswer(3, Slot(1));  // question 2: right, but hinted
    sheet.SetHintUsed(3);
    // question 1: no answer

    TTestState state;
    state.RightCount = 99;  // whatever stood before is replaced
    state.WrongAnswers = " 9";
    sheet.Judge(packet, state);
    EXPECT_EQ(state.RightCount, 2);
    // Question 3 would have added 3, but its last answer is wrong; the hinted question 2 adds
    // nothing either.
    EXPECT_DOUBLE_EQ(state.TotalScore, 5 + 4);
    // The package's numbers, in the pupil's order.
    EXPECT_EQ(state.WrongAnswers, " 3 2 1");
    EXPECT_EQ(state.Judged, (std::vector<std::int32_t>{4, 3, 2, 1, 0}));
}

TEST(AnswerSheet, AKeyThatCannotBeReadLeavesTheResultsAsTheyWere) {
    TPacketInfo packet = FivePacket();
    packet.Questions[3].RightAnswer = "x";
    TAnswerSheet sheet;
    sheet.Start({0, 3});
    sheet.SetAnswer(0, Slot(0));
    sheet.SetAnswer(1, Slot(0));
    TTestState state;
    state.WrongAnswers = " 7";
    // The first entry is right, so a Judge that wrote to the state as it went would leave
    // RightCount at 1 here.
    EXPECT_THROW(sheet.Judge(packet, state), EConvertError);
    EXPECT_EQ(state.WrongAnswers, " 7");
    EXPECT_EQ(state.RightCount, 0);

    // Without an answer the key is never read, as in the one-way flow.
    sheet.SetAnswer(1, {});
    sheet.Judge(packet, state);
    EXPECT_EQ(state.RightCount, 1);
    // The unanswered entry still counts as wrong, listed by its package number: index 3 gives 4.
    EXPECT_EQ(state.WrongAnswers, " 4");
}

TEST(AnswerSheet, WhatCountsAsAnAnswer) {
    TStudentAnswer none;
    TStudentAnswer rows;
    rows.Texts = {"", "", ""};
    TStudentAnswer oneRow;
    oneRow.Texts = {"", "b", ""};
    EXPECT_FALSE(IsAnswered(none));
    EXPECT_FALSE(IsAnswered(Text("")));
    EXPECT_FALSE(IsAnswered(Text(" \t ")));
    EXPECT_FALSE(IsAnswered(rows));
    // Slot 0 is a real choice; what matters is that a slot is set, not that it is non-zero.
    EXPECT_TRUE(IsAnswered(Slot(0)));
    EXPECT_TRUE(IsAnswered(Text("0")));
    // One filled row is enough, unlike the all-empty rows above.
    EXPECT_TRUE(IsAnswered(oneRow));
}

}  // namespace
}  // namespace kvelta
