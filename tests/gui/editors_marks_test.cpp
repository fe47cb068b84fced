// The group and the set of near-duplicates on every editing page: shown when
// a question opens, stored at OK with the rest of the page, taken back by undo.

#include "editors_helpers.h"

namespace kvelta::test {
namespace {

class MarksRowTest : public TEditorsFixture {};

TEST_F(MarksRowTest, EveryPageStoresShowsAndUndoesTheMarks) {
    for (const std::int8_t type :
         {qtSelectText, qtSelectPicture, qtCompletion, qtMatching, qtSequence}) {
        SCOPED_TRACE("type " + std::to_string(type));
        TQuestProperties marked = Answerable(type);
        SetPinned(marked, 0, true);  // kept: the page has no field for it
        UsePacket({marked, Answerable(type)});
        TEditorPage* page = Edit(0);
        EXPECT_TRUE(Text(page, QStringLiteral("GroupEdit")).isEmpty());
        EXPECT_FALSE(On<QLineEdit>(page, QStringLiteral("GroupEdit"))->placeholderText().isEmpty());
        Set(page, QStringLiteral("GroupEdit"), QStringLiteral("  Реки "));
        Set(page, QStringLiteral("NearSetEdit"), QStringLiteral("исток"));
        EXPECT_TRUE(page->IsChanged());
        PressOK(page);
        ASSERT_TRUE(page->isHidden());
        EXPECT_EQ(U(QuestionGroup(Q(0))), "Реки");
        EXPECT_EQ(U(NearDuplicateSet(Q(0))), "исток");
        EXPECT_EQ(PinnedOptions(Q(0)), (std::vector<std::int32_t>{0}));

        // The other question's page starts clean; this one shows what it holds.
        page = Edit(1);
        EXPECT_TRUE(Text(page, QStringLiteral("GroupEdit")).isEmpty());
        PressOK(page);
        page = Edit(0);
        EXPECT_EQ(Text(page, QStringLiteral("GroupEdit")), QStringLiteral("Реки"));
        EXPECT_EQ(Text(page, QStringLiteral("NearSetEdit")), QStringLiteral("исток"));

        // A character the package cannot hold stores nothing and keeps the page.
        Scripted().Messages->ClearShown();
        Set(page, QStringLiteral("GroupEdit"), QStringLiteral("★"));
        PressOK(page);
        EXPECT_EQ(Scripted().Messages->Shown().size(), 1u);
        EXPECT_FALSE(page->isHidden());
        EXPECT_EQ(U(QuestionGroup(Q(0))), "Реки");
        Set(page, QStringLiteral("GroupEdit"), QString());
        Set(page, QStringLiteral("NearSetEdit"), QString());
        PressOK(page);
        EXPECT_TRUE(QuestionGroup(Q(0)).empty());
        Click(QStringLiteral("EditUndo"));
        EXPECT_EQ(U(QuestionGroup(Q(0))), "Реки");
        Scripted().Messages->ClearShown();
    }
}

}  // namespace
}  // namespace kvelta::test
