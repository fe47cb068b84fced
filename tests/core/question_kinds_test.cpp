// The registry of question types: what a new type must fill in for every
// part of the core to handle it, checked for all of them at once.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/question_kind.h"

namespace kvelta {
namespace {

TEST(QuestionKinds, CodesAreTheDialogOrderAndOtherCodesHaveNoType) {
    const auto kinds = QuestionKinds();
    ASSERT_EQ(kinds.size(), 6u);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(kinds[i].Code, static_cast<std::int8_t>(i));
        EXPECT_EQ(FindQuestionKind(kinds[i].Code), &kinds[i]);
    }
    // 256 and 262 would be 0 and 6 cut to 8 bits: a store row's code is wider.
    for (std::int32_t code : {-1, 6, 127, -128, 256, 262})
        EXPECT_EQ(FindQuestionKind(code), nullptr) << code;
}

TEST(QuestionKinds, EveryTypeFillsInWhatTheCoreAsks) {
    std::set<std::string> names, labels, serviceNames;
    for (const TQuestionKind& kind : QuestionKinds()) {
        SCOPED_TRACE(kind.NameUtf8);
        EXPECT_TRUE(names.insert(kind.NameUtf8).second);
        EXPECT_TRUE(labels.insert(kind.LabelUtf8).second);
        EXPECT_TRUE(serviceNames.insert(kind.ServiceName).second);
        EXPECT_NE(std::string(kind.NameUtf8), "");
        EXPECT_EQ(std::string(kind.LabelUtf8).rfind(" - ", 0), 0u);
        EXPECT_NE(kind.Judge, nullptr);
        EXPECT_NE(kind.GivenText, nullptr);
        EXPECT_NE(kind.RightText, nullptr);
        // A format that cannot carry the type says why, and one that can says nothing.
        for (const TExchangeCarriage* carriage : {&kind.Moodle, &kind.Gift, &kind.Aiken})
            EXPECT_EQ(carriage->Form == TExchangeForm::None, std::string(carriage->Refusal) != "");
        // A choice is counted over entries a new question already has or the author adds.
        const TQuestProperties fresh = NewQuestion(kind.Code);
        EXPECT_EQ(fresh.Count, kind.StartEntries);
        EXPECT_EQ(fresh.Answers.Length(), kind.StartEntries);
        EXPECT_TRUE(kind.FixedSlots == 0 || kind.FixedSlots == kind.StartEntries);
        EXPECT_EQ(kind.KeyNamesEntry(), kind.Shape == TAnswerShape::Choice);
        // Only a type older versions do not know makes saving say so.
        TPacketInfo packet;
        packet.Questions.Append(fresh);
        EXPECT_EQ(OlderVersionsRefuse(packet), kind.Code == qtSeveralRight);
        EXPECT_EQ(HoldsPictures(fresh), kind.Entries == TEntryUse::Pictures);
    }
}

}  // namespace
}  // namespace kvelta
