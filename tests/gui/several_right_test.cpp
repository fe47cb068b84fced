// A question with several right answers through the real windows: made on
// its page, saved (saying once that older versions cannot use it), reopened,
// taken with check boxes and judged, partial credit included.

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "editors/several_right_page.h"
#include "editors_helpers.h"
#include "support/packet_builders.h"
#include "tester_helpers.h"

namespace kvelta::test {
namespace {

// Told() compares the whole text of a box with this string, so a change to the notice's wording
// has to be made here too. The literals join into one, and the space that ends a fragment is part
// of the match.
const QString kOlderVersions = QStringLiteral(
    "Пакет сохранён. В нём есть вопросы с несколькими верными ответами: прежние версии "
    "программы не откроют их для правки и не засчитают ответ на них. Проводите тест в этой "
    "версии программы.");

// Makes a four-option question whose Count agrees with the number of Answers appended. The key is
// passed as stored: "1 2" names the right options, and a leading "%" as in "%1 2" turns partial
// credit on.
TQuestProperties Rivers(const char* key, float weight) {
    TQuestProperties q;
    q.Type = qtSeveralRight;
    q.Question = W("Какие реки впадают в Каспийское море?");
    for (const char* option : {"Волга", "Урал", "Дон", "Днепр"}) q.Answers.Append(W(option));
    q.Count = 4;
    q.RightAnswer = key;
    q.Weight = weight;
    return q;
}

class SeveralRightPage : public TEditorsFixture {
protected:
    // Counts over the boxes shown since the test began, so a notice repeated by a later save
    // raises the result to 2.
    int Told() {
        int count = 0;
        for (const TShownMessage& box : Scripted().Messages->Shown())
            if (box.Text == kOlderVersions) ++count;
        return count;
    }
};

TEST_F(SeveralRightPage, MadeFromTheTypeDialogSavedOnceToldAndReopenedAsMade) {
    const QString file = WritePacketFile(TempPath("rivers.tst"), MakePacket("Реки", "Каспий", {}));
    // The name is queued before the click because the button's handler asks for a file and takes
    // the scripted one.
    Scripted().Files->PushFileName(file);
    Click("SpeedButton7");

    // The first callable opens the dialog and the second works its controls while it is open. The
    // radio buttons are named by type number, so the constant itself picks the button.
    RunModal(
        [this] { Click(QStringLiteral("bttnAddQuestion")); },
        [](QWidget* dialog) {
            FindControl<QAbstractButton>(QStringLiteral("rgQuestionType%1").arg(qtSeveralRight))
                ->click();
            dialog->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        });
    TfrmSeveralRight* page = Forms().frmSeveralRight;
    ASSERT_FALSE(page->isHidden());
    for (QCheckBox* box : page->RightBoxes) EXPECT_FALSE(box->isChecked());

    // The page refuses a question no pupil could answer right, and says why.
    Set(page, "QuestionMemo", "Какие реки впадают в Каспий?");
    Set(page, "Memo1", "Волга");
    Set(page, "Memo3", "Урал");  // the empty variant 2 is dropped, the marks follow
    Set(page, "Memo4", "Дон");
    Set(page, "WeightEdit", "3");
    PressOK(page);
    EXPECT_FALSE(page->isHidden());
    EXPECT_EQ(Scripted().Messages->Last().Text,
              "Отметьте верные варианты: хотя бы один должен быть верным.");
    // Box 2 belongs to Memo2, which was left empty, so this mark points at a variant with no text
    // and OK is refused again, with a different message.
    On<QCheckBox>(page, "RightBox2")->setChecked(true);
    PressOK(page);
    EXPECT_FALSE(page->isHidden());
    EXPECT_TRUE(Scripted().Messages->Last().Text.startsWith("Вариант 2 отмечен верным"));
    On<QCheckBox>(page, "RightBox2")->setChecked(false);
    On<QCheckBox>(page, "RightBox1")->setChecked(true);
    On<QCheckBox>(page, "RightBox3")->setChecked(true);
    On<QCheckBox>(page, "PartialBox")->setChecked(true);
    PressOK(page);
    ASSERT_TRUE(page->isHidden());
    const TQuestProperties& q = Q(0);
    EXPECT_EQ(q.Type, qtSeveralRight);
    EXPECT_EQ(Entries(q), (std::vector<std::string>{"Волга", "Урал", "Дон"}));
    // Boxes 1 and 3 were marked, but dropping the empty variant 2 moves "Урал" from place 3 to
    // place 2, so the key reads 1 2. The "%" comes from PartialBox.
    EXPECT_EQ(q.RightAnswer, "%1 2");

    // Saved twice: said once.
    Click("SpeedButton3");
    Click("SpeedButton3");
    EXPECT_EQ(Told(), 1);
    const TPacketInfo onDisk = ReadPacketFile(file);
    ASSERT_EQ(onDisk.Number, 1);
    EXPECT_EQ(onDisk.Questions[0], q);

    // Opened again, the page shows what was made.
    Scripted().Files->PushFileName(file);
    Click("SpeedButton7");
    Edit(0);
    ASSERT_FALSE(page->isHidden());
    EXPECT_EQ(Text(page, "Memo2"), "Урал");
    // The marks follow the closed-up numbering: "Урал" was typed in Memo3 and now stands in Memo2,
    // so box 2 is checked and box 3 is not. The array needs an entry for each of the VariantCount
    // boxes.
    const bool marks[] = {true, true, false, false, false};
    for (int i = 0; i < TfrmSeveralRight::VariantCount; ++i)
        EXPECT_EQ(page->RightBoxes[i]->isChecked(), marks[i]) << i;
    EXPECT_TRUE(page->PartialBox->isChecked());
}

class SeveralRightTest : public TTesterFixture {};

TEST_F(SeveralRightTest, CheckBoxesStartEmptyAndAreJudgedWithTheTeachersCredit) {
    // Right 1 and 2 of four: a right box earns half the weight, a wrong one takes half.
    Load(Packet({Rivers("1 2", 2.0f), Rivers("%1 2", 2.0f), Rivers("%1 2", 2.0f),
                 Rivers("%1 2", 2.0f), Rivers("1 2", 2.0f)}));
    // One row per loaded question, in the same order: both right, one right, one right with one
    // wrong, nothing, and one right under a key without "%".
    const std::vector<std::vector<int>> chosen = {{1, 2}, {1}, {1, 3}, {}, {1}};
    TakeTest(
        [&](QWidget* tester, int index) {
            // The boxes are looked at before anything is chosen, so a mark carried over from the
            // question before would be caught.
            for (int n = 1; n <= 4; ++n) {
                auto* box = ChildOf<QCheckBox>(tester, QStringLiteral("OptionCheck%1").arg(n));
                EXPECT_FALSE(box->isChecked()) << "question " << index + 1;
            }
            EXPECT_EQ(tester->findChild<QRadioButton*>(), nullptr);
            for (int n : chosen[static_cast<std::size_t>(index)])
                Choose(tester, QStringLiteral("OptionCheck%1").arg(n));
        },
        [](TfrmResult& results) {
            // Partial credit does not make an answer right: questions 2 and 3 are judged by
            // shares, yet just question 1 is counted here.
            EXPECT_EQ(results.NRightEdit->text(), "1");
            EXPECT_EQ(results.TotalEdit->text(), "3");  // 2 + 1 + 0 (1/2 - 1/2) + 0 + 0
        });
    // Each number is written with a space before it, hence the leading one. Question 2 is listed
    // although it earned 1 of its 2 points.
    EXPECT_EQ(State().Test.WrongAnswers, " 2 3 4 5");
}

}  // namespace
}  // namespace kvelta::test
