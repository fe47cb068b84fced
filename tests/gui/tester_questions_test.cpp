// Each question type on the tester window: its controls, right and wrong
// answers given through them, the hint, and questions that cannot be shown.

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>

#include "tester_helpers.h"

namespace kvelta::test {
namespace {

// Drives the tester window through its controls and compares what it shows, judges and reports
// with fixed expectations. A packet built in memory goes in through Load; then TakeTest or a
// TModalScript runs a test, or ShowQuestion puts up a single question for a look at its layout.
// Outcomes are read from State().Test, where RightCount is the score and WrongAnswers a string
// such as " 1", and from the scripted messages and help calls. SetUp writes the pictures the
// packets name, so it has to finish before a picture question is shown.
class TesterQuestionsTest : public TTesterFixture {
protected:
    void SetUp() override {
        // The base fixture comes first, because the pictures below go to the temporary paths used
        // by the tests.
        TTesterFixture::SetUp();
        WritePicture(TempPath("red.png"), Qt::red);
        // One picture is a BMP, so the picture questions load two formats.
        WritePicture(TempPath("green.bmp"), Qt::green);
        WritePicture(TempPath("blue.png"), Qt::blue);
    }

    // A one-question test; true when the answer counted as right.
    bool AnswerOne(TQuestProperties question, const std::function<void(QWidget*)>& answer) {
        Load(Packet({std::move(question)}));
        TakeTest([&](QWidget* tester, int) { answer(tester); });
        // With a single question in the packet, a score of exactly 1.0 means that this question
        // counted.
        const bool right = State().Test.RightCount == 1.0;
        // Score and list must agree: a right answer leaves the list empty, a wrong one leaves "
        // 1", a space and the question's number. An answer missing from both would fail here.
        EXPECT_EQ(State().Test.WrongAnswers, right ? "" : " 1");
        // Whatever the type, the window is back to its four designed controls.
        EXPECT_EQ(TesterChildren(Tester()),
                  (QStringList{"HelpButton", "NextButton", "QuestNumberLabel", "QuestionMemo"}));
        return right;
    }
};

// Question is a function, not a ready value, so the question is built when the test body runs and
// not when the cases are registered. Answer receives the tester window with that question on it.
struct TAnswerCase {
    const char* Name;
    std::function<TQuestProperties()> Question;
    std::function<void(QWidget*)> Answer;
    bool Right;
};

class AnswerThroughControlsTest : public TesterQuestionsTest,
                                  public ::testing::WithParamInterface<TAnswerCase> {};

TEST_P(AnswerThroughControlsTest, IsJudgedFromTheControls) {
    EXPECT_EQ(AnswerOne(GetParam().Question(), GetParam().Answer), GetParam().Right);
}

// The key is the option's number counted from 1, so "2" means "Москва".
TQuestProperties ThreeOptions() { return SelectText({"Париж", "Москва", "Рим"}, "2"); }
TQuestProperties FirstOptionRight() { return SelectText({"Москва", "Париж", "Рим"}, "1"); }
TQuestProperties FirstPictureRight() { return SelectPicture({"red.png", "blue.png"}, "1"); }
// Slots 1 and 4 empty: the pictures shown are options 2, 3 and 5.
TQuestProperties GappedPictures() {
    // The key "3" is a slot number, not a place among the pictures shown: it means green.bmp, the
    // second picture the student sees. The empty slot 6 at the end shows nothing either.
    return SelectPicture({"", "red.png", "green.bmp", "", "blue.png", ""}, "3");
}
TQuestProperties Capital() { return Completion("Москва"); }
// The key has one letter per left-hand item, in their order: "c;a;b" pairs Франция with c (Париж),
// Италия with a (Рим) and Россия with b (Москва).
TQuestProperties ThreePairs() {
    return Matching("Франция;Италия;Россия", "Рим;Москва;Париж", "c;a;b");
}
// Two letters for the first item, "ab", make the window offer letters to check instead of
// drop-downs, so the cases using this question press AnswerLetter controls and not AnswerChoice
// ones.
TQuestProperties TwoPairs() { return Matching("Кошка;Собака", "мяу;мур;гав", "ab;c"); }
// The key lists element numbers in the right order: element 3 ("Первый"), then 1 ("Второй"), then
// 2 ("Третий").
TQuestProperties Steps() { return Sequence({"Второй", "Третий", "Первый"}, "3,1,2"); }
// A key that is the package's order: only an order the student made answers it.
TQuestProperties InOrder() { return Sequence({"Первый", "Второй", "Третий"}, "1,2,3"); }

// The last argument turns Name into the test's suffix, so names must be unique and hold only
// letters, digits and underscores. The completion cases fix two rules of comparison: outer spaces
// and letter case do not matter, but a space inside the word does.
INSTANTIATE_TEST_SUITE_P(
    Types, AnswerThroughControlsTest,
    ::testing::Values(
        TAnswerCase{"SelectTextRight", ThreeOptions, [](QWidget* w) { Choose(w, "OptionRadio2"); },
                    true},
        TAnswerCase{"SelectTextWrong", ThreeOptions, [](QWidget* w) { Choose(w, "OptionRadio3"); },
                    false},
        // Nothing starts chosen: "Далее" alone is no answer, even where the
        // first option is the right one.
        TAnswerCase{"SelectTextUntouched", ThreeOptions, [](QWidget*) {}, false},
        TAnswerCase{"SelectTextUntouchedFirstRight", FirstOptionRight, [](QWidget*) {}, false},
        TAnswerCase{"SelectTextFirstChosen", FirstOptionRight,
                    [](QWidget* w) { Choose(w, "OptionRadio1"); }, true},
        TAnswerCase{"SelectPictureUntouchedFirstRight", FirstPictureRight, [](QWidget*) {}, false},
        TAnswerCase{"SelectPictureRight", GappedPictures,
                    [](QWidget* w) { Choose(w, "PictureRadio3"); }, true},
        TAnswerCase{"SelectPictureWrong", GappedPictures,
                    [](QWidget* w) { Choose(w, "PictureRadio2"); }, false},
        // Nothing starts chosen when the first slot is empty.
        TAnswerCase{"SelectPictureNoChoice", GappedPictures, [](QWidget*) {}, false},
        TAnswerCase{"CompletionRight", Capital,
                    [](QWidget* w) { Type(w, "AnswerEdit", "  мОСКВА "); }, true},
        TAnswerCase{"CompletionWrong", Capital,
                    [](QWidget* w) { Type(w, "AnswerEdit", "Мос ква"); }, false},
        TAnswerCase{"MatchingRight", ThreePairs,
                    [](QWidget* w) {
                        ChooseLetter(w, "AnswerChoice1", "c");
                        ChooseLetter(w, "AnswerChoice2", "a");
                        ChooseLetter(w, "AnswerChoice3", "b");
                    },
                    true},
        TAnswerCase{"MatchingOneLeftUnchosen", ThreePairs,
                    [](QWidget* w) {
                        // The third item stays at "not chosen". Two right pairs out of three earn
                        // nothing: the question is wrong as a whole.
                        ChooseLetter(w, "AnswerChoice1", "c");
                        ChooseLetter(w, "AnswerChoice2", "a");
                    },
                    false},
        TAnswerCase{"MatchingSeveralLetters", TwoPairs,
                    [](QWidget* w) {
                        // b is checked before a on purpose: the order of checking must not matter
                        // against the key "ab".
                        Choose(w, "AnswerLetter1b");
                        Choose(w, "AnswerLetter1a");
                        Choose(w, "AnswerLetter2c");
                    },
                    true},
        TAnswerCase{"MatchingSeveralLettersOneMissing", TwoPairs,
                    [](QWidget* w) {
                        // Only a of "ab" is checked for the first item, and an incomplete set of
                        // letters is wrong.
                        Choose(w, "AnswerLetter1a");
                        Choose(w, "AnswerLetter2c");
                    },
                    false},
        TAnswerCase{"MatchingSwapped", TwoPairs,
                    [](QWidget* w) {
                        // The same three letters as in the right answer, but given to the other
                        // item: letters are compared item by item, not as one pool.
                        Choose(w, "AnswerLetter1c");
                        Choose(w, "AnswerLetter2a");
                        Choose(w, "AnswerLetter2b");
                    },
                    false},
        TAnswerCase{"SequenceRight", Steps,
                    [](QWidget* w) {
                        Arrange(w, {3, 1, 2});
                    },
                    true},
        TAnswerCase{"SequenceWrong", Steps,
                    [](QWidget* w) {
                        Arrange(w, {3, 2, 1});
                    },
                    false},
        TAnswerCase{"SequenceUntouched", InOrder, [](QWidget*) {}, false},
        TAnswerCase{"SequenceMovedBack", InOrder,
                    [](QWidget* w) {
                        // The final order is the one the question started with, yet it counts,
                        // because the student has moved something. The untouched case above ends
                        // in the same order and is wrong.
                        Arrange(w, {2, 1, 3});
                        Arrange(w, {1, 2, 3});
                    },
                    true}),
    [](const ::testing::TestParamInfo<TAnswerCase>& info) { return std::string(info.param.Name); });

// Options are laid out at a step of 50 pixels from y = 130, so the three stand at 130, 180 and
// 230, each memo 45 high and leaving a gap of 5.
TEST_F(TesterQuestionsTest, SelectTextShowsItsOptionsOneBelowTheOther) {
    Load(Packet({ThreeOptions()}));
    Tester().ShowQuestion(0);
    for (int k = 1; k <= 3; ++k) {
        auto* radio = ChildOf<QRadioButton>(&Tester(), "OptionRadio" + QString::number(k));
        auto* memo = ChildOf<QPlainTextEdit>(&Tester(), "OptionMemo" + QString::number(k));
        EXPECT_EQ(radio->parentWidget(), Tester().QuestionPage);
        EXPECT_EQ(radio->pos(), QPoint(14, 130 + 50 * (k - 1)));
        EXPECT_FALSE(radio->isChecked());
        EXPECT_EQ(memo->geometry(), QRect(30, 130 + 50 * (k - 1), 640, 45));
        EXPECT_TRUE(memo->isReadOnly());
        EXPECT_EQ(memo->font().pointSize(), 10);
        // AnswerControls is indexed by option number less one, and its first entries are the radio
        // buttons, not the memos. It has six entries here although only three options exist.
        EXPECT_EQ(Tester().AnswerControls[k - 1], radio);
    }
    EXPECT_EQ(Tester().AnswerControls.size(), 6u);
    EXPECT_EQ(ChildOf<QPlainTextEdit>(&Tester(), "OptionMemo2")->toPlainText(), "Москва");
    Tester().ClearQuestionControls();
    EXPECT_EQ(TesterChildren(Tester()),
              (QStringList{"HelpButton", "NextButton", "QuestNumberLabel", "QuestionMemo"}));
}

TEST_F(TesterQuestionsTest, SelectTextWithMoreThanSixOptionsShowsThemAll) {
    Load(Packet({SelectText({"1", "2", "3", "4", "5", "6", "7", "8"}, "8")}));
    // Size and button position are taken before the test starts, as the reference for the checks
    // after it.
    const QSize designed = Tester().size();
    const QPoint designedNext = Tester().NextButton->pos();
    TakeTest([&](QWidget* tester, int) {
        auto* last = ChildOf<QRadioButton>(tester, "OptionRadio8");
        auto* next = ChildOf<QPushButton>(tester, "NextButton");
        // These checks have to run while the question is on the window, since afterwards the
        // option's controls are gone and the size is restored.
        EXPECT_TRUE(tester->rect().contains(last->geometry()));
        EXPECT_GT(next->y(), last->geometry().bottom());
        EXPECT_GT(ChildOf<QGroupBox>(tester, "AnswerGroupBox")->geometry().bottom(),
                  last->geometry().bottom());
        Choose(tester, "OptionRadio8");
    });
    EXPECT_EQ(State().Test.RightCount, 1.0);
    // The window is back to its designed size for the next question.
    EXPECT_EQ(Tester().size(), designed);
    // The fixed numbers guard the comparison itself: had the window already been enlarged when
    // designed was read, the equality above would still hold.
    EXPECT_EQ(designed.width(), 690);
    EXPECT_EQ(Tester().NextButton->pos(), designedNext);
    EXPECT_EQ(designedNext.x(), 312);
}

TEST_F(TesterQuestionsTest, PicturesBeyondSixGetARowOfTheirOwn) {
    Load(Packet({SelectPicture({"red.png", "red.png", "red.png", "blue.png", "blue.png", "blue.png",
                                "green.bmp", "green.bmp"},
                               "8")}));
    TakeTest([&](QWidget* tester, int) {
        auto* last = ChildOf<QRadioButton>(tester, "PictureRadio8");
        // Option 8 has index 7: column 7 % 3 = 1 gives x = 14 + 220, and the third row gives y =
        // 130 + 2 * 140 = 410.
        EXPECT_EQ(last->pos(), QPoint(234, 410));
        // The image's parent is the group box, not the page, so its rectangle is shifted by (8,
        // 90) before it is compared with the page's.
        EXPECT_TRUE(Tester().QuestionPage->rect().contains(
            ChildOf<QLabel>(tester, "PictureImage8")->geometry().translated(8, 90)));
        Choose(tester, "PictureRadio8");
    });
    EXPECT_EQ(State().Test.RightCount, 1.0);
}

// The row follows from the slot number, three slots to a row, while the column counts only the
// pictures shown. An empty slot therefore leaves no hole: slots 2 and 3 take columns 0 and 1 of
// the first row.
TEST_F(TesterQuestionsTest, PicturesFillTheRowsByARunningColumn) {
    Load(Packet({GappedPictures(),
                 SelectPicture(
                     {"red.png", "red.png", "red.png", "blue.png", "blue.png", "blue.png"}, "1")}));
    Tester().ShowQuestion(0);
    EXPECT_EQ(ChildOf<QRadioButton>(&Tester(), "PictureRadio2")->pos(), QPoint(14, 130));
    EXPECT_EQ(ChildOf<QRadioButton>(&Tester(), "PictureRadio3")->pos(), QPoint(234, 130));
    // Slot 5 belongs to the second row, y = 270. It is the third picture shown, so it takes column
    // 2, x = 14 + 2 * 220 = 454.
    EXPECT_EQ(ChildOf<QRadioButton>(&Tester(), "PictureRadio5")->pos(), QPoint(454, 270));
    EXPECT_EQ(ChildOf<QFrame>(&Tester(), "PictureBevel5")->geometry(), QRect(470, 170, 150, 120));
    auto* image = ChildOf<QLabel>(&Tester(), "PictureImage5");
    // The image lies 2 pixels inside its bevel on each side: 470 + 2 = 472 across, and 150 - 4 =
    // 146 wide.
    EXPECT_EQ(image->geometry(), QRect(472, 172, 146, 116));
    EXPECT_EQ(image->parentWidget()->objectName(), "AnswerGroupBox");
    EXPECT_EQ(Tester().findChild<QRadioButton*>("PictureRadio1"), nullptr);
    for (QRadioButton* radio : Tester().findChildren<QRadioButton*>())
        EXPECT_FALSE(radio->isChecked());
    // An empty slot has no radio button but keeps its place as a null entry, so index 4 still
    // means option 5. Code that walks AnswerControls must expect nulls.
    EXPECT_EQ(Tester().AnswerControls[0], nullptr);
    EXPECT_EQ(Tester().AnswerControls[4], Tester().findChild<QRadioButton*>("PictureRadio5"));

    // Both questions use names such as PictureRadio2, so the first question's controls are removed
    // before the second is shown and looked up by name.
    Tester().ClearQuestionControls();
    Tester().ShowQuestion(1);
    for (int j = 1; j <= 6; ++j) {
        auto* radio = ChildOf<QRadioButton>(&Tester(), "PictureRadio" + QString::number(j));
        // With no gaps the running column equals (j - 1) % 3: picture 5 gets column 1, x = 234, in
        // the second row, y = 270.
        EXPECT_EQ(radio->pos(), QPoint(14 + 220 * ((j - 1) % 3), j <= 3 ? 130 : 270));
        EXPECT_FALSE(radio->isChecked());
    }
}

TEST_F(TesterQuestionsTest, CompletionMatchingAndSequenceLayouts) {
    TPacketInfo packet = Packet({Capital(), ThreePairs(), Sequence({"а", "б", "в", "г"}, "1234")});
    packet.Title = W("Тест");
    // Seven questions are needed only to see the number 7 in the caption and label. Number is set
    // along with the new size, and questions 4 to 6 are never shown here.
    packet.Questions.Resize(7);
    packet.Number = 7;
    packet.Questions[6] = Capital();
    Load(std::move(packet));

    Tester().ShowQuestion(0);
    auto* label = ChildOf<QLabel>(&Tester(), "AnswerLabel");
    EXPECT_EQ(label->text(), "Введите ответ:");
    EXPECT_EQ(label->pos(), QPoint(18, 20));
    EXPECT_EQ(ChildOf<QLineEdit>(&Tester(), "AnswerEdit")->geometry(), QRect(18, 45, 635, 21));
    EXPECT_EQ(Tester().AnswerControls.size(), 3u);
    Tester().ClearQuestionControls();

    Tester().ShowQuestion(1);
    EXPECT_EQ(ChildOf<QGroupBox>(&Tester(), "AnswerGroupBox")->title(), "Соответствия");
    for (int i = 1; i <= 3; ++i) {
        const QString n = QString::number(i);
        EXPECT_EQ(ChildOf<QLabel>(&Tester(), "RowLabel" + n)->text(), n + ")");
        // The right-hand column is lettered from the row number: i = 3 gives u'a' + 2, which is c.
        EXPECT_EQ(ChildOf<QLabel>(&Tester(), "LetterLabel" + n)->text(),
                  QString(QChar(u'a' + i - 1)) + ")");
        // Beside "Выберите ответы:", two to a row, in reading order.
        auto* answer = ChildOf<QLabel>(&Tester(), "AnswerLabel" + n);
        EXPECT_EQ(answer->text(), n + ")");
        auto* choice = ChildOf<TLetterCombo>(&Tester(), "AnswerChoice" + n);
        EXPECT_EQ(Tester().AnswerControls[static_cast<std::size_t>(i - 1)], choice);
        // Items 1 and 2 share the row at y = 256; the third starts the next one, 30 pixels lower.
        EXPECT_EQ(choice->y(), i < 3 ? 256 : 286);
        EXPECT_GT(choice->x(), answer->geometry().right());
        EXPECT_FALSE(choice->isEditable());
        const QStringList entries{"— не выбрано —", "a) Рим", "b) Москва", "c) Париж"};
        // Entry 0 is the "not chosen" line, so letter a is entry 1 and c is entry 3. Starting at
        // index 0 means starting without an answer.
        for (int e = 0; e < entries.size(); ++e) EXPECT_EQ(choice->itemText(e), entries[e]);
        EXPECT_EQ(choice->currentIndex(), 0);
    }
    EXPECT_EQ(ChildOf<QLabel>(&Tester(), "EnterAnswersLabel")->pos(), QPoint(30, 259));
    // Matching is answered by choosing alone; a line edit anywhere on the page would mean letters
    // could be typed freely.
    EXPECT_TRUE(Tester().QuestionPage->findChildren<QLineEdit*>().isEmpty());
    EXPECT_EQ(ChildOf<QLabel>(&Tester(), "LeftText2")->text(), "Италия");
    EXPECT_EQ(ChildOf<QLabel>(&Tester(), "RightText3")->text(), "Париж");
    EXPECT_EQ(Tester().findChild<QLabel*>("RowLabel4"), nullptr);
    EXPECT_EQ(Tester().AnswerControls.size(), 3u);
    Tester().ClearQuestionControls();

    Tester().ShowQuestion(2);
    EXPECT_EQ(ChildOf<QGroupBox>(&Tester(), "AnswerGroupBox")->title(), "Последовательность");
    // The elements in the package's order, every one shown without scrolling.
    auto* list = ChildOf<TSequenceList>(&Tester(), "Answer");
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->item(3)->text(), "г");
    // Numbers gives the elements' original numbers in their present order, so 1, 2, 3, 4 means
    // that nothing has been moved.
    EXPECT_EQ(list->Numbers(), (QVector<int>{1, 2, 3, 4}));
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    // Unlike isVisible, which also depends on the window being on the screen, this comparison
    // holds for a hidden window too.
    EXPECT_GE(list->height(), list->ContentHeight());
    EXPECT_EQ(ChildOf<QPushButton>(&Tester(), "MoveUpButton")->text(), "Выше");
    EXPECT_EQ(ChildOf<QPushButton>(&Tester(), "MoveDownButton")->text(), "Ниже");
    Tester().ClearQuestionControls();

    Tester().ShowQuestion(6);
    // The caption and label use the question's index plus one: ShowQuestion(6) is question 7.
    EXPECT_EQ(Tester().windowTitle(), "Тестирование - Тест - 7");
    EXPECT_EQ(Tester().QuestNumberLabel->text(), "Вопрос 7 из 7");
    EXPECT_EQ(Tester().QuestionMemo->toPlainText(), "Столица России - это ...");
}

TEST_F(TesterQuestionsTest, AnswerAndNameFieldsRefuseCharactersTheLogCannotHold) {
    Load(Packet({Capital()}));
    Tester().ShowQuestion(0);
    // The login form's two name fields must follow the same rule as the answer field. All three
    // have to start empty, as the text is compared in full below.
    for (QLineEdit* edit : {ChildOf<QLineEdit>(&Tester(), "AnswerEdit"), Forms().frmLogin->NameEdit,
                            Forms().frmLogin->LastNameEdit}) {
        // insert goes through the field's checks as typed or pasted text does, while setText would
        // bypass a validator. The three calls show that a refusal drops only its own piece; № has
        // a Windows-1251 code and stays.
        edit->insert("Мос");
        edit->insert("日");  // no Windows-1251 code: refused, nothing else lost
        edit->insert("ква №1");
        EXPECT_EQ(edit->text(), "Москва №1") << edit->objectName().toStdString();
    }
}

TEST_F(TesterQuestionsTest, SelectWithARightAnswerThatIsNoNumberShowsTheErrorAndKeepsTheQuestion) {
    // The key is a word where an option number belongs. Loading accepts it; the error comes only
    // when the answer is judged.
    Load(Packet({SelectText({"Раз", "Два"}, "два")}));
    TModalScript()
        .Then(LogIn("Иван", "Петров"))
        .Then([&](QWidget* tester) {
            Choose(tester, "OptionRadio1");
            Press(tester, "NextButton");
            EXPECT_EQ(Scripted().Messages->Last().Caption, "Квелта");
            EXPECT_EQ(Scripted().Messages->Last().Icon, TMsgIcon::Error);
            EXPECT_EQ(Scripted().Messages->Last().Text, "'два' is not a valid integer value.");
            EXPECT_TRUE(tester->isVisible());
            ChildOf<QRadioButton>(tester, "OptionRadio1");
            // The failed judging leaves no trace in the list: the question counts neither as right
            // nor as wrong.
            EXPECT_EQ(State().Test.WrongAnswers, "");
            // Closing an unfinished test asks for confirmation, so the answer is queued before
            // close is called.
            Scripted().Messages->PushAnswer(TModalResult::Yes);
            tester->close();
        })
        .Run([this] { Click("SpeedButton13"); });
}

TEST_F(TesterQuestionsTest, UnreadablePictureOfTheFirstQuestionStartsNoTest) {
    // The file exists but its bytes are no image, so the failure is in reading the picture and not
    // in finding it.
    QFile broken(TempPath("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    Load(Packet({SelectPicture({"red.png", "broken.png"}, "1")}));
    // The script ends with the login: no step waits for a tester window, because none may appear.
    TModalScript().Then(LogIn("Иван", "Петров")).Run([this] { Click("SpeedButton13"); });
    EXPECT_EQ(Scripted().Messages->Last().Caption, "Квелта");
    EXPECT_EQ(Scripted().Messages->Last().Icon, TMsgIcon::Error);
    EXPECT_TRUE(Scripted().Messages->Last().Text.contains("broken.png"));
    EXPECT_FALSE(Tester().isVisible());
    // The refused start must not leave the main window's timer running for a test that never
    // began.
    EXPECT_FALSE(Main().Timer1->isActive());
}

// Two questions, both answered right; the hint is opened for the first.
class HintTest : public TesterQuestionsTest {
protected:
    // The right option is chosen even after the hint, so a wrong result for question 1 can come
    // only from the hint. Question 2 never uses one and shows that the penalty does not spread.
    void TakeWithHint(TQuestProperties first) {
        Load(Packet({std::move(first), Capital()}));
        TakeTest([&](QWidget* tester, int index) {
            if (index == 0) {
                // The confirmation is queued only when the button can be pressed; otherwise it
                // would stay in the queue for some later message.
                if (Tester().HelpButton->isEnabled()) {
                    Scripted().Messages->PushAnswer(TModalResult::Yes);
                    Press(tester, "HelpButton");
                }
                Choose(tester, "OptionRadio2");
            } else {
                Type(tester, "AnswerEdit", "Москва");
            }
        });
    }

    // Builds on ThreeOptions, whose right answer is option 2, the one TakeWithHint chooses. The
    // context is text, so a test can pass an empty or non-numeric one.
    static TQuestProperties WithHint(const char* file, const char* context) {
        TQuestProperties q = ThreeOptions();
        q.HelpFile = file;
        q.HelpContext = context;
        return q;
    }
};

TEST_F(HintTest, OpensTheTopicAndMakesOnlyThatQuestionWrong) {
    State().ProgramOptions.UseHelp = true;
    // The hint's path is relative: it is resolved against StartDir, and its backslash becomes a
    // forward slash, as the expected path below shows.
    State().StartDir = TempDir();
    TakeWithHint(WithHint("hints\\geo.hlp", "12"));
    ASSERT_EQ(Scripted().Help->Calls().size(), 1u);
    EXPECT_EQ(Scripted().Help->Calls()[0].File, TempPath("hints/geo.hlp"));
    EXPECT_EQ(Scripted().Help->Calls()[0].Context, std::optional<int>(12));
    EXPECT_EQ(State().ApplicationHelpFile, TempPath("hints/geo.hlp"));
    EXPECT_EQ(State().Test.WrongAnswers, " 1");
    // The one point comes from the second question, answered without a hint.
    EXPECT_EQ(State().Test.RightCount, 1.0);
}

// The student agrees to the hint, and that alone costs the question: with an empty context the
// viewer is never called, yet question 1 is wrong.
TEST_F(HintTest, WithoutAContextOpensNothingButStillCounts) {
    State().ProgramOptions.UseHelp = true;
    TakeWithHint(WithHint("geo.hlp", ""));
    EXPECT_TRUE(Scripted().Help->Calls().empty());
    EXPECT_EQ(State().Test.WrongAnswers, " 1");
}

TEST_F(HintTest, IsOffWhenHintsAreOffOrTheQuestionHasNone) {
    State().ProgramOptions.UseHelp = false;
    TakeWithHint(WithHint("geo.hlp", "12"));
    EXPECT_EQ(State().Test.RightCount, 2.0);

    State().ProgramOptions.UseHelp = true;
    // A context without a file is not a hint either, so the button is off although hints are
    // allowed.
    TakeWithHint(WithHint("", "12"));
    EXPECT_EQ(State().Test.RightCount, 2.0);
    EXPECT_TRUE(Scripted().Help->Calls().empty());
    // Covers both runs above: with the button off, not even the question about the price was
    // asked.
    EXPECT_TRUE(Scripted().Messages->Shown().empty());

    // A press that reaches the handler anyway (the keyboard, a script) does nothing.
    Load(Packet({WithHint("", "12")}));
    // The runs above finished their tests, so the state is reset before a question is shown
    // outside a test run.
    State().Test.Reset();
    Tester().ShowQuestion(0);
    // Calls the handler directly, past the disabled button, so the handler has to check for a
    // missing hint itself.
    Tester().HelpButtonClick();
    EXPECT_FALSE(State().Test.HintUsed);
    EXPECT_TRUE(Scripted().Messages->Shown().empty());
}

TEST_F(HintTest, AFileTheViewerCannotShowIsReportedAndTheHintStillCounts) {
    State().ProgramOptions.UseHelp = true;
    // The failure is set up before the run, because the viewer is called in the middle of it.
    Scripted().Help->FailNext("Файл справки «geo.hlp» не найден");
    TakeWithHint(WithHint("geo.hlp", "3"));
    // The viewer's message has no full stop; the one expected here is added on the way to the
    // screen. Last is this error and not the price question, which came earlier.
    EXPECT_EQ(Scripted().Messages->Last().Text, "Файл справки «geo.hlp» не найден.");
    EXPECT_EQ(Scripted().Messages->Last().Icon, TMsgIcon::Error);
    EXPECT_EQ(State().Test.WrongAnswers, " 1");
}

TEST_F(HintTest, AContextThatIsNoNumberIsReportedAndTheHintStillCounts) {
    State().ProgramOptions.UseHelp = true;
    TakeWithHint(WithHint("geo.hlp", "x1"));
    // The context is converted before the viewer is called, so a bad one gives the conversion
    // error and no help call. The hint is still charged, as the last check shows.
    EXPECT_EQ(Scripted().Messages->Last().Text, "'x1' is not a valid integer value.");
    EXPECT_TRUE(Scripted().Help->Calls().empty());
    EXPECT_EQ(State().Test.WrongAnswers, " 1");
}

}  // namespace
}  // namespace kvelta::test
