// A test that shuffles its options, taken in the tester window: the pupil
// finds the right option wherever it stands, a pinned one keeps its place, and
// the answer is judged and kept as the package numbers the options.

#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

#include "tester_helpers.h"

namespace kvelta::test {
namespace {

class TesterShuffleTest : public TTesterFixture {};

TEST_F(TesterShuffleTest, TheRightOptionIsJudgedRightWhereverTheShuffleMovedIt) {
    TQuestProperties capital =
        SelectText({"Раз", "Два", "Три", "Четыре", "Все перечисленные"}, "2");
    SetPinned(capital, 4, true);
    TPacketInfo packet = Packet({capital, SelectText({"Да", "Нет", "Не знаю"}, "1")});
    packet.Settings.ShuffleOptions = true;
    Load(std::move(packet));

    int moved = 0;
    for (int attempt = 0; attempt < 6; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        TakeTest(
            [&](QWidget* tester, int index) {
                const QString right = index == 0 ? QStringLiteral("Два") : QStringLiteral("Да");
                const int count = index == 0 ? 5 : 3;
                int at = 0;
                for (int slot = 1; slot <= count; ++slot)
                    if (ChildOf<QPlainTextEdit>(tester, "OptionMemo" + QString::number(slot))
                            ->toPlainText() == right)
                        at = slot;
                ASSERT_GT(at, 0) << "the right option is shown";
                if (index == 0) {
                    EXPECT_EQ(ChildOf<QPlainTextEdit>(tester, "OptionMemo5")->toPlainText(),
                              QStringLiteral("Все перечисленные"));
                    moved += at != 2;
                }
                QTest::mouseClick(
                    ChildOf<QRadioButton>(tester, "OptionRadio" + QString::number(at)),
                    Qt::LeftButton);
            },
            [&](TfrmResult&) { EXPECT_EQ(State().Test.RightCount, 2.0); });
        // What is kept of the answers is the package's numbering: option 2 and option 1.
        for (const TGivenAnswer& given : State().Test.Given) {
            ASSERT_TRUE(given.Answer.CheckedSlot);
            EXPECT_EQ(*given.Answer.CheckedSlot, given.Question == 0 ? 1 : 0);
        }
    }
    // Four free places: the right one stays second once in six attempts.
    EXPECT_GT(moved, 0);
}

}  // namespace
}  // namespace kvelta::test
