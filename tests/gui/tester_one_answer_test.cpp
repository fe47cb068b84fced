// One answer per press, and only the answers the student gives: "Далее"
// pressed by mouse and keyboard as a student does (through the window
// system's input path, so the toolkit makes its own double-clicks and key
// repeats), options that start unchosen, matching by choosing letters,
// sequences put in order, the student's own question count and the hint's
// price.

#include <QAccessible>
#include <QCheckBox>
#include <QTest>
#include <QWindow>

#include "model/packet_file.h"
#include "results/attempt_recorder.h"
#include "results/results_store.h"
#include "tester_helpers.h"

namespace kvelta::test {
namespace {

QWidget* Focused(QWidget* window) { return window->focusWidget(); }

void Key(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window->windowHandle(), key, modifiers);
}

// A key of a Russian layout, as the platform delivers it.
void TypeKey(QWidget* window, Qt::Key key, const QString& text) {
    qt_handleKeyEvent(window->windowHandle(), QEvent::KeyPress, key, Qt::NoModifier, text);
    qt_handleKeyEvent(window->windowHandle(), QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::processEvents();
}

// A key held down: the first press, `repeats` presses the platform repeats,
// one release.
void HoldKey(QWidget* window, Qt::Key key, const QString& text, int repeats) {
    QWindow* handle = window->windowHandle();
    qt_handleKeyEvent(handle, QEvent::KeyPress, key, Qt::NoModifier, text, false);
    for (int i = 0; i < repeats; ++i)
        qt_handleKeyEvent(handle, QEvent::KeyPress, key, Qt::NoModifier, text, true);
    qt_handleKeyEvent(handle, QEvent::KeyRelease, key, Qt::NoModifier, text, false);
    QApplication::processEvents();
}

// Left-button presses on `target`, each released 15 ms after it, the n-th
// press `pressAt[n]` ms after the first, by the window system's clock: the
// toolkit turns two presses within its double-click interval into a
// double-click.
void ClickAt(QWidget* target, const std::vector<int>& pressAt) {
    QWindow* window = target->window()->windowHandle();
    const QPointF local = target->mapTo(target->window(), target->rect().center());
    const QPointF global = window->mapToGlobal(local);
    const int start = QTest::lastMouseTimestamp + 10 * QApplication::doubleClickInterval();
    for (int at : pressAt) {
        qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton,
                            QEvent::MouseButtonPress, Qt::NoModifier, start + at);
        qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton,
                            QEvent::MouseButtonRelease, Qt::NoModifier, start + at + 15);
        QApplication::processEvents();
    }
    // Later QTest clicks are never taken as part of these.
    QTest::lastMouseTimestamp = start + pressAt.back() + 10 * QApplication::doubleClickInterval();
}

QString AccessibleText(QWidget* widget, QAccessible::Text kind) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(kind) : QString();
}

class TesterOneAnswerTest : public TTesterFixture {
protected:
    void SetUp() override {
        TTesterFixture::SetUp();
        WritePicture(TempPath("red.png"), Qt::red);
        WritePicture(TempPath("blue.png"), Qt::blue);
    }

    // Starts a test, hands the tester window to `drive`, and closes whatever
    // the driver leaves open (an unfinished test, the results).
    void WithTester(const std::function<void(QWidget*)>& drive, bool results = false) {
        TModalScript script;
        script.Then(LogIn("Иван", "Петров")).Then([&](QWidget* tester) {
            QApplication::processEvents();
            drive(tester);
            if (tester->isVisible()) {
                Scripted().Messages->PushAnswer(TModalResult::Yes);
                tester->close();
            }
        });
        if (results) script.Then(ReadResults());
        script.Run([this] { Click("SpeedButton13"); });
    }
};

// Completion questions, each answered right before "Далее" is pressed:
// a question judged unseen is judged empty, and so wrong.
struct TPressCase {
    const char* Name;
    std::function<void(TfrmTester&)> Press;
    int Answered;
    // Only two deliberate presses reach the second question, unanswered.
    const char* Wrong = "";
};

void PrintTo(const TPressCase& press, std::ostream* out) { *out << press.Name; }

class NextPressTest : public TesterOneAnswerTest,
                      public ::testing::WithParamInterface<TPressCase> {};

TEST_P(NextPressTest, AnswersOnlyTheQuestionsThePupilSaw) {
    Load(Packet({Completion("Да"), Completion("Да"), Completion("Да"), Completion("Да")}));
    WithTester([&](QWidget* tester) {
        Type(tester, "AnswerEdit", "да");
        GetParam().Press(Tester());
        EXPECT_TRUE(tester->isVisible());
        EXPECT_EQ(State().Test.TestQuestionIndex, GetParam().Answered);
        EXPECT_EQ(State().Test.Judged.size(), static_cast<std::size_t>(GetParam().Answered));
        EXPECT_EQ(State().Test.WrongAnswers, GetParam().Wrong) << "a question was judged unseen";
        // The keyboard is in the new question's answer, not on "Далее".
        EXPECT_EQ(Focused(tester), ChildOf<QLineEdit>(tester, "AnswerEdit"));
        // The question now shown still takes its answer and one click.
        Type(tester, "AnswerEdit", "да");
        ClickAt(Tester().NextButton, {0});
        EXPECT_EQ(State().Test.TestQuestionIndex, GetParam().Answered + 1);
        EXPECT_EQ(State().Test.WrongAnswers, GetParam().Wrong);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Presses, NextPressTest,
    ::testing::Values(TPressCase{"OneClick", [](TfrmTester& t) { ClickAt(t.NextButton, {0}); }, 1},
                      // The second click lands on the next question's "Далее" 70 ms later.
                      TPressCase{"DoubleClick",
                                 [](TfrmTester& t) {
                                     ClickAt(t.NextButton, {0, 70});
                                 },
                                 1},
                      TPressCase{"ThreeQuickClicks",
                                 [](TfrmTester& t) {
                                     ClickAt(t.NextButton, {0, 70, 140});
                                 },
                                 1},
                      TPressCase{"DoubleClickByQTest",
                                 [](TfrmTester& t) {
                                     QTest::mouseDClick(
                                         t.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                         t.NextButton->mapTo(&t, t.NextButton->rect().center()));
                                 },
                                 1},
                      // Two deliberate clicks, slower than a double-click, answer two questions.
                      TPressCase{
                          "TwoSlowClicks",
                          [](TfrmTester& t) {
                              ClickAt(t.NextButton, {0, QApplication::doubleClickInterval() + 100});
                          },
                          2, " 2"},
                      TPressCase{"EnterHeldDown",
                                 [](TfrmTester& t) {
                                     t.NextButton->setFocus(Qt::TabFocusReason);
                                     HoldKey(&t, Qt::Key_Return, "\r", 6);
                                 },
                                 1},
                      TPressCase{"SpaceHeldDown",
                                 [](TfrmTester& t) {
                                     t.NextButton->setFocus(Qt::TabFocusReason);
                                     HoldKey(&t, Qt::Key_Space, " ", 6);
                                 },
                                 1}),
    [](const ::testing::TestParamInfo<TPressCase>& info) { return std::string(info.param.Name); });

// A press begun on one question and released after the next one came (by
// the keyboard meanwhile) answers nothing.
TEST_F(TesterOneAnswerTest, APressBegunOnThePreviousQuestionCountsForNothing) {
    Load(Packet({Completion("Да"), Completion("Да"), Completion("Да")}));
    WithTester([&](QWidget* tester) {
        Type(tester, "AnswerEdit", "да");
        QPushButton* next = Tester().NextButton;
        Key(tester, Qt::Key_Return);  // to "Далее", not pressing it
        ASSERT_EQ(Focused(tester), next);
        QTest::mousePress(tester->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          next->mapTo(tester, next->rect().center()));
        Key(tester, Qt::Key_Return);
        ASSERT_EQ(State().Test.TestQuestionIndex, 1);
        QTest::mouseRelease(tester->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                            next->mapTo(tester, next->rect().center()));
        EXPECT_EQ(State().Test.TestQuestionIndex, 1);
        EXPECT_EQ(State().Test.WrongAnswers, "");
    });
}

// A select question starts with nothing chosen; the focus is on the first
// option, the arrows then choose, Space chooses the focused one.
TEST_F(TesterOneAnswerTest, NothingIsChosenUntilThePupilChooses) {
    Load(Packet({SelectText({"Москва", "Париж", "Рим"}, "1"), SelectText({"Раз", "Два"}, "1"),
                 SelectPicture({"red.png", "blue.png"}, "1"), SelectText({"Да", "Нет"}, "1")}));
    WithTester(
        [&](QWidget* tester) {
            auto* first = ChildOf<QRadioButton>(tester, "OptionRadio1");
            auto* second = ChildOf<QRadioButton>(tester, "OptionRadio2");
            EXPECT_EQ(Focused(tester), first);
            EXPECT_FALSE(first->isChecked());
            EXPECT_FALSE(second->isChecked());
            EXPECT_FALSE(Tester().StudentAnswer().CheckedSlot.has_value());
            // Larger type keeps "nothing chosen".
            Key(tester, Qt::Key_Plus, Qt::ControlModifier);
            for (QRadioButton* radio : tester->findChildren<QRadioButton*>())
                EXPECT_FALSE(radio->isChecked()) << radio->objectName().toStdString();
            EXPECT_EQ(Focused(tester)->objectName(), "OptionRadio1");
            Key(tester, Qt::Key_Minus, Qt::ControlModifier);

            Key(tester, Qt::Key_Down);
            second = ChildOf<QRadioButton>(tester, "OptionRadio2");
            EXPECT_TRUE(second->isChecked());
            EXPECT_EQ(Focused(tester), second);
            Key(tester, Qt::Key_Down);
            EXPECT_TRUE(ChildOf<QRadioButton>(tester, "OptionRadio3")->isChecked());
            Key(tester, Qt::Key_Up);
            Key(tester, Qt::Key_Up);
            EXPECT_TRUE(ChildOf<QRadioButton>(tester, "OptionRadio1")->isChecked());
            // A choice made survives larger type too.
            Key(tester, Qt::Key_Plus, Qt::ControlModifier);
            EXPECT_TRUE(ChildOf<QRadioButton>(tester, "OptionRadio1")->isChecked());
            Key(tester, Qt::Key_Minus, Qt::ControlModifier);
            ClickAt(Tester().NextButton, {0});
            ASSERT_EQ(State().Test.TestQuestionIndex, 1);

            // Up at the top, with nothing chosen, chooses the option it stands on.
            Key(tester, Qt::Key_Up);
            EXPECT_TRUE(ChildOf<QRadioButton>(tester, "OptionRadio1")->isChecked());
            ClickAt(Tester().NextButton, {0});

            // Pictures: nothing chosen either; Space chooses the focused one.
            auto* picture = ChildOf<QRadioButton>(tester, "PictureRadio1");
            EXPECT_FALSE(picture->isChecked());
            EXPECT_EQ(Focused(tester), picture);
            Key(tester, Qt::Key_Space);
            EXPECT_TRUE(picture->isChecked());
            ClickAt(Tester().NextButton, {0});

            // "Далее" alone: no answer, judged wrong although option 1 is right.
            ClickAt(Tester().NextButton, {0});
        },
        true);
    EXPECT_EQ(State().Test.RightCount, 3.0);
    EXPECT_EQ(State().Test.WrongAnswers, " 4");
}

// Matching by drop-downs of the right-hand column, by keyboard: Tab between
// the items, a letter (a Cyrillic look-alike too) or the arrows choose,
// Delete takes the choice back.
TEST_F(TesterOneAnswerTest, MatchingIsAnsweredByChoosingLetters) {
    Load(Packet({Matching("Франция;Италия;Россия;Испания", "Рим;Москва;Париж;Мадрид", "c;a;b;d")}));
    WithTester(
        [&](QWidget* tester) {
            auto* first = ChildOf<TLetterCombo>(tester, "AnswerChoice1");
            EXPECT_EQ(Focused(tester), first);
            EXPECT_EQ(AccessibleText(first, QAccessible::Description), "Сопоставьте");
            QTest::keyClicks(Focused(tester), "c");
            EXPECT_EQ(first->currentText(), "c) Париж");
            Key(tester, Qt::Key_Tab);
            // The Russian layout's "а" for the Latin a.
            TypeKey(tester, static_cast<Qt::Key>(0x0410), QStringLiteral("а"));
            EXPECT_EQ(ChildOf<TLetterCombo>(tester, "AnswerChoice2")->Letter(), "a");
            Key(tester, Qt::Key_Tab);
            Key(tester, Qt::Key_Down);
            Key(tester, Qt::Key_Down);
            EXPECT_EQ(ChildOf<TLetterCombo>(tester, "AnswerChoice3")->Letter(), "b");
            Key(tester, Qt::Key_Tab);
            QTest::keyClicks(Focused(tester), "d");
            Key(tester, Qt::Key_Delete);
            EXPECT_EQ(ChildOf<TLetterCombo>(tester, "AnswerChoice4")->Letter(), "");
            // What goes to the judging: one letter per item, none for the last.
            EXPECT_EQ(Tester().StudentAnswer().Texts,
                      (std::vector<std::string>{"c", "a", "b", ""}));
            QTest::keyClicks(Focused(tester), "x");  // no such letter: nothing changes
            EXPECT_EQ(ChildOf<TLetterCombo>(tester, "AnswerChoice4")->Letter(), "");
            QTest::keyClicks(Focused(tester), "D");
            Key(tester, Qt::Key_Tab);
            EXPECT_EQ(Focused(tester), Tester().NextButton);
            Key(tester, Qt::Key_Return);
        },
        true);
    EXPECT_EQ(State().Test.RightCount, 1.0);
}

// A key giving one item several letters: every item gets a row of letters
// to check, gathered in alphabetical order.
TEST_F(TesterOneAnswerTest, SeveralLettersForOneItemAreChecked) {
    Load(Packet({Matching("Кошка;Собака;Рыба", "мяу;мур;гав;буль", "ba;c;")}));
    Tester().ShowQuestion(0);
    EXPECT_EQ(Tester().findChild<TLetterCombo*>(), nullptr);
    for (int i = 1; i <= 3; ++i) {
        auto* row = ChildOf<TLetterChoices>(&Tester(), "AnswerLetters" + QString::number(i));
        ASSERT_EQ(row->Boxes().size(), 4);
        EXPECT_EQ(row->Boxes()[2]->text(), "c");
    }
    EXPECT_EQ(ChildOf<QCheckBox>(&Tester(), "AnswerLetter1c")->accessibleName(),
              "1) Кошка: c) гав");
    Choose(&Tester(), "AnswerLetter1b");
    Choose(&Tester(), "AnswerLetter1a");
    Choose(&Tester(), "AnswerLetter2c");
    EXPECT_EQ(Tester().StudentAnswer().Texts, (std::vector<std::string>{"ab", "c", ""}));
    EXPECT_TRUE(CheckAnswer(State().CurrentPacket->Questions[0], Tester().StudentAnswer(), false));
    Tester().ClearQuestionControls();
}

// A sequence starts in the package's order and is no answer until moved;
// Alt+Up / Alt+Down and "Выше" / "Ниже" move the element in hand.
TEST_F(TesterOneAnswerTest, SequenceIsPutInOrderByHand) {
    Load(Packet({Sequence({"Первый", "Второй", "Третий", "Четвёртый"}, "1,2,3,4"),
                 Sequence({"Б", "В", "А"}, "3,1,2")}));
    WithTester(
        [&](QWidget* tester) {
            auto* list = ChildOf<TSequenceList>(tester, "Answer");
            EXPECT_EQ(Focused(tester), list);
            EXPECT_EQ(AccessibleText(list, QAccessible::Description), "Расставьте по порядку");
            // The package's order, untouched: no answer, though the key is that order.
            EXPECT_EQ(Tester().StudentAnswer().Text, std::optional<std::string>(""));
            ClickAt(Tester().NextButton, {0});
            ASSERT_EQ(State().Test.TestQuestionIndex, 1);

            list = ChildOf<TSequenceList>(tester, "Answer");
            Key(tester, Qt::Key_Down);
            Key(tester, Qt::Key_Down);  // "А" in hand
            Key(tester, Qt::Key_Up, Qt::AltModifier);
            EXPECT_EQ(list->Order(), "1,3,2");
            Key(tester, Qt::Key_Up, Qt::AltModifier);
            Key(tester, Qt::Key_Up, Qt::AltModifier);  // already first: stays
            EXPECT_EQ(list->Order(), "3,1,2");
            QTest::mouseClick(ChildOf<QPushButton>(tester, "MoveDownButton"), Qt::LeftButton);
            EXPECT_EQ(list->Order(), "1,3,2");
            QTest::mouseClick(ChildOf<QPushButton>(tester, "MoveUpButton"), Qt::LeftButton);
            EXPECT_EQ(Tester().StudentAnswer().Text, std::optional<std::string>("3,1,2"));
            // Larger type keeps the order and the mark that it was moved.
            Key(tester, Qt::Key_Plus, Qt::ControlModifier);
            EXPECT_EQ(ChildOf<TSequenceList>(tester, "Answer")->Order(), "3,1,2");
            EXPECT_EQ(Tester().StudentAnswer().Text, std::optional<std::string>("3,1,2"));
            Key(tester, Qt::Key_Minus, Qt::ControlModifier);
            ClickAt(Tester().NextButton, {0});
        },
        true);
    EXPECT_EQ(State().Test.WrongAnswers, " 1");
    EXPECT_EQ(State().Test.RightCount, 1.0);
}

// "Вопрос 2 из 4": the pupil's own count in random order, never the package's number.
TEST_F(TesterOneAnswerTest, TheNumberIsThePupilsCountInRandomOrderToo) {
    Load(Packet({Completion("Да"), Completion("Да"), Completion("Да"), Completion("Да")}, "Тест"));
    State().ProgramOptions.QuestionMode = 1;
    for (std::uint32_t value : {2u, 0u, 3u, 1u}) Scripted().Random->Push(value);
    QStringList labels, captions;
    TakeTest([&](QWidget* tester, int) {
        labels << Tester().QuestNumberLabel->text();
        captions << tester->windowTitle();
    });
    EXPECT_EQ(labels,
              (QStringList{"Вопрос 1 из 4", "Вопрос 2 из 4", "Вопрос 3 из 4", "Вопрос 4 из 4"}));
    EXPECT_EQ(captions, (QStringList{"Тестирование - Тест - 1", "Тестирование - Тест - 2",
                                     "Тестирование - Тест - 3", "Тестирование - Тест - 4"}));
}

// A test lost after two answers in random order continues its count.
TEST_F(TesterOneAnswerTest, AResumedTestContinuesTheCount) {
    Load(Packet({Completion("Да"), Completion("Да"), Completion("Да"), Completion("Да")}));
    State().ProgramOptions.QuestionMode = 1;
    const TPacketInfo& packet = *State().CurrentPacket;
    const results::TPackageSnapshot snapshot =
        results::MakePackageSnapshot(packet, BuildPacketFile(packet, std::string(), '.'));
    {
        auto store = results::TResultsStore::Open(DataPath("results.sqlite").toStdString());
        store->SavePackage(snapshot);
        results::TAttempt attempt;
        attempt.Token = results::NewToken();
        attempt.Holder = results::NewToken();
        attempt.PackageHash = snapshot.Hash;
        attempt.FirstName = "Иван";
        attempt.LastName = "Петров";
        attempt.Machine = "pc";
        attempt.StartedAt = Scripted().Clock->Now().toMSecsSinceEpoch() - 60'000;
        attempt.QuestionMode = 1;
        attempt.Progress.Asked = {3};
        store->BeginAttempt(attempt);
        results::TProgress progress;
        progress.Asked = {3, 1};
        progress.RightCount = 1;
        store->RecordAnswer(attempt.Token, attempt.Holder, {3, 4, "да", true, false, 1}, progress);
        progress.Asked = {3, 1, 0};
        store->RecordAnswer(attempt.Token, attempt.Holder, {1, 2, "да", true, false, 2}, progress);
    }
    Scripted().Messages->PushAnswer(TModalResult::Yes);
    WithTester([&](QWidget*) {
        EXPECT_EQ(State().Test.TestQuestionIndex, 0);
        EXPECT_EQ(Tester().QuestNumberLabel->text(), "Вопрос 3 из 4");
    });
}

// The hint says its price on the button, asks once per question, and is off
// where there is no hint to open.
TEST_F(TesterOneAnswerTest, TheHintSaysItsPriceAndAsksFirst) {
    State().ProgramOptions.UseHelp = true;
    TQuestProperties withHint = Completion("Да");
    withHint.HelpFile = "geo.hlp";
    withHint.HelpContext = "12";
    Load(Packet({withHint, withHint, Completion("Да")}));
    WithTester(
        [&](QWidget* tester) {
            QPushButton* hint = Tester().HelpButton;
            EXPECT_TRUE(hint->isEnabled());
            EXPECT_EQ(hint->accessibleName(), "Подсказка (ответ на этот вопрос не будет засчитан)");
            EXPECT_EQ(hint->text().simplified(),
                      "Подсказка (ответ на этот вопрос не будет засчитан)");
            // The whole caption fits on the button, at every type size, and the
            // buttons do not overlap.
            for (double scale : {2.0, 1.5, 1.0}) {
                Tester().SetTextScale(scale);
                const QFontMetrics metrics(hint->font());
                for (const QString& line : hint->text().split(u'\n'))
                    EXPECT_LT(metrics.horizontalAdvance(line), hint->width())
                        << scale << " " << line.toStdString();
                EXPECT_GE(hint->height(),
                          hint->text().count(u'\n') * metrics.lineSpacing() + metrics.height());
                EXPECT_GT(hint->x(), Tester().NextButton->geometry().right()) << scale;
                EXPECT_LE(hint->geometry().right(), tester->width()) << scale;
            }

            // "Нет": nothing opened, nothing spent.
            Scripted().Messages->PushAnswer(TModalResult::No);
            QTest::mouseClick(hint, Qt::LeftButton);
            const TShownMessage asked = Scripted().Messages->Last();
            EXPECT_TRUE(asked.Text.contains("не будет засчитан")) << asked.Text.toStdString();
            EXPECT_EQ(asked.Buttons, unsigned(mbYes | mbNo));
            EXPECT_TRUE(Scripted().Help->Calls().empty());
            EXPECT_FALSE(State().Test.HintUsed);
            Type(tester, "AnswerEdit", "да");
            ClickAt(Tester().NextButton, {0});

            // "Да" opens it; a second press opens it again without asking.
            Scripted().Messages->PushAnswer(TModalResult::Yes);
            QTest::mouseClick(hint, Qt::LeftButton);
            QTest::mouseClick(hint, Qt::LeftButton);
            EXPECT_EQ(Scripted().Messages->Shown().size(), 2u);
            EXPECT_EQ(Scripted().Help->Calls().size(), 2u);
            Type(tester, "AnswerEdit", "да");
            ClickAt(Tester().NextButton, {0});

            // No hint to this question: off, and the tool tip says why.
            EXPECT_FALSE(hint->isEnabled());
            EXPECT_EQ(hint->toolTip(), "У этого вопроса нет подсказки.");
            Type(tester, "AnswerEdit", "да");
            ClickAt(Tester().NextButton, {0});
        },
        true);
    EXPECT_EQ(State().Test.WrongAnswers, " 2");
    EXPECT_EQ(State().Test.RightCount, 2.0);

    State().ProgramOptions.UseHelp = false;
    Load(Packet({withHint}));
    WithTester([&](QWidget*) {
        EXPECT_FALSE(Tester().HelpButton->isEnabled());
        EXPECT_EQ(Tester().HelpButton->toolTip(), "Подсказки в этом тесте выключены.");
    });
}

// A screen reader hears the question with the control the keyboard starts on.
TEST_F(TesterOneAnswerTest, TheQuestionIsTheDescriptionOfTheFirstAnswerControl) {
    Load(Packet({SelectText({"Москва", "Париж"}, "1"), SelectPicture({"", "red.png"}, "2"),
                 Completion("Да"), Matching("а;б", "x;y", "a;b"), Sequence({"а", "б"}, "21")}));
    const char* const first[] = {"OptionRadio1", "PictureRadio2", "AnswerEdit", "AnswerChoice1",
                                 "Answer"};
    for (int index = 0; index < 5; ++index) {
        State().Test.TestQuestionIndex = index;
        Tester().ShowQuestion(index);
        auto* control = ChildOf<QWidget>(&Tester(), first[index]);
        const QString question =
            QString::fromStdString(Cp1251ToUtf8(State().CurrentPacket->Questions[index].Question));
        EXPECT_EQ(AccessibleText(control, QAccessible::Description), question) << first[index];
        EXPECT_FALSE(control->accessibleName().isEmpty()) << first[index];
        Tester().ClearQuestionControls();
    }
}

}  // namespace
}  // namespace kvelta::test
