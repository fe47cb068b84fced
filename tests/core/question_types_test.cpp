// What each part of the core does with every question type, and with a code
// no type has (a hand-edited package): the places that decide by type must
// agree on both.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "exchange/aiken.h"
#include "exchange/gift.h"
#include "exchange/moodle_xml.h"
#include "model/packet.h"
#include "platform/cp1251.h"
#include "results/results_store.h"
#include "student_answers.h"
#include "tester/answer_check.h"
#include "tester/answer_review.h"

namespace kvelta {
namespace {

// Builds a question whose fields suit its type. Matching keeps each column in one entry, its items
// ended by semicolons, so Count is 2 for two entries. A picture question keeps the Answers that
// NewQuestion gave it.
TQuestProperties Filled(std::int8_t type) {
    TQuestProperties q = NewQuestion(type);
    q.Question = "Question text";
    q.Weight = 1.0f;
    if (type == qtSelectPicture) {
        q.RightAnswer = "9";
    } else if (type == qtMatching) {
        q.Count = 2;
        q.Answers.Resize(2);
        q.Answers[0] = "L1;L2;";
        q.Answers[1] = "R1;R2;";
        q.RightAnswer = "b;a";
    } else {
        q.Count = 3;
        q.Answers.Resize(3);
        q.Answers[0] = "one";
        q.Answers[1] = "two";
        q.Answers[2] = "three";
        q.RightAnswer = "9";
    }
    return q;
}

TPacketInfo Packet(std::int8_t type) {
    TPacketInfo packet;
    packet.Questions.Append(Filled(type));
    packet.Number = 1;
    return packet;
}

TEST(QuestionTypes, ACodeNoTypeHasIsWrongShownAsItsKeyAndNotExported) {
    // -1 lies below every type code and 127 is the largest value the field can hold.
    for (std::int8_t code : {std::int8_t{6}, std::int8_t{-1}, std::int8_t{127}}) {
        // The question is built as a valid text selection and only then given the code, so a
        // refusal can come from nothing but the code.
        TQuestProperties q = Filled(qtSelectText);
        q.Type = code;
        q.RightAnswer = " 1 ";
        EXPECT_FALSE(CheckAnswer(q, test::Slot(0), false)) << int(code);
        EXPECT_FALSE(CheckAnswer(q, test::Text("1"), false)) << int(code);
        EXPECT_EQ(GivenAnswerText(q, test::Slot(0)), "") << int(code);
        // The key is shown without the spaces around it: " 1 " becomes "1".
        EXPECT_EQ(RightAnswerText(q), "1") << int(code);

        TPacketInfo packet;
        packet.Questions.Append(q);
        packet.Number = 1;
        const std::string skipped =
            "Вопрос 1: неизвестный тип вопроса " + std::to_string(code) + "; вопрос пропущен";
        TExchangeReport gift, moodle, aiken;
        // With its only question skipped, an export has nothing to write and throws. The report is
        // filled before that, so its entry can still be read afterwards.
        EXPECT_THROW(ExportGift(packet, gift), ENothingToExport);
        EXPECT_THROW(ExportMoodleXml(packet, ".", {}, moodle), ENothingToExport);
        EXPECT_THROW(ExportAiken(packet, aiken), ENothingToExport);
        // Calling front() on an empty report is undefined, so the test must stop here rather than
        // go on.
        ASSERT_FALSE(gift.empty());
        EXPECT_EQ(gift.front(), skipped);
        ASSERT_FALSE(moodle.empty());
        EXPECT_EQ(moodle.front(), skipped);
        ASSERT_FALSE(aiken.empty());
        // Aiken gives the same reason for any type but text selection, so no code appears in it.
        EXPECT_EQ(aiken.front(),
                  "Вопрос 1: Aiken переносит только выбор из текста; вопрос пропущен");
    }
}

TEST(QuestionTypes, TheStoreKeepsTheEntriesEachTypeUses) {
    struct Case {
        std::int8_t Type;
        const char* Options;
    };
    // Options are joined by line feeds without a trailing one, so the five line feeds of the
    // picture case stand for six empty entries.
    const Case cases[] = {
        // Select from text keeps its Count options, whatever lies behind them.
        {qtSelectText, "one\ntwo"},        {qtSelectPicture, "\n\n\n\n\n"},
        {qtCompletion, "one\ntwo\nthree"}, {qtMatching, "L1;L2;\nR1;R2;"},
        {qtSequence, "one\ntwo\nthree"},   {std::int8_t{7}, "one\ntwo\nthree"},
    };
    for (const Case& c : cases) {
        // Code 7 borrows the content of a sequence question and gets its own code on the next
        // line; all three entries must survive.
        TPacketInfo packet = Packet(c.Type == 7 ? std::int8_t{qtSequence} : c.Type);
        packet.Questions[0].Type = c.Type;
        // Filled gives three entries, so a Count of 2 leaves "three" behind the counted options,
        // and it must not reach the snapshot.
        if (c.Type == qtSelectText) packet.Questions[0].Count = 2;
        const results::TPackageSnapshot snapshot = results::MakePackageSnapshot(packet, "bytes");
        ASSERT_EQ(snapshot.Questions.size(), 1u);
        EXPECT_EQ(snapshot.Questions[0].Type, c.Type);
        EXPECT_EQ(snapshot.Questions[0].Options, c.Options) << int(c.Type);
    }
}

}  // namespace
}  // namespace kvelta
