// Whole tests through the real windows: login, the order of the questions,
// the results window, the log file, the time limit and abandoned tests.

#include <QDateTime>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>

#include "results/results_store.h"
#include "tester_helpers.h"

namespace kvelta::test {
namespace {

// Four completion questions: "Да" is right for each.
TPacketInfo FourQuestions() {
    // Points differ from question to question, so a total of points can't be mistaken for a count
    // of right answers: all four right give 4.25 points, questions 1 and 3 alone give 1.5 + 2.0 =
    // 3.5.
    return Packet({Completion("Да", 1.5f), Completion("Да", 0.5f), Completion("Да", 2.0f),
                   Completion("Да", 0.25f)});
}

// The index is ignored because the same word is right for each question. It is typed in lower case
// while the packages here store "Да", so a test that counts it as right also relies on the
// comparison ignoring case.
void AnswerYes(QWidget* tester, int) { Type(tester, "AnswerEdit", "да"); }

// Right except for the package's questions 2 and 4.
void WrongOnEvenNumbers(QWidget* tester, int index) {
    // The index counts from 0 in the package's order, so the odd indexes 1 and 3 are questions 2
    // and 4. The right answer is typed in capitals with blanks around it and must still count.
    Type(tester, "AnswerEdit", index % 2 == 1 ? "нет" : " ДА ");
}

// A file that can't be opened gives the same empty array as an empty file, so a test that must
// tell the two apart has to use QFile::exists(). The file is opened without the Text flag, so line
// breaks arrive as the bytes on disk.
QByteArray ReadFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

class TesterFlowTest : public TTesterFixture {};

TEST_F(TesterFlowTest, PackageOrderAsksEveryQuestionOnceAndShowsTheResults) {
    Load(FourQuestions());
    // A stale text is put in the status line first; without it the check for an empty status at
    // the end would pass even if starting a test cleared nothing.
    Main().SetStatusText("Старый текст");
    // TakeTest() returns the package indexes of the questions in the order they were shown, while
    // the second function checks the results window during the run.
    const std::vector<int> shown = TakeTest(
        WrongOnEvenNumbers,
        [](TfrmResult& results) {
            EXPECT_EQ(results.windowTitle(), "Ваши результаты");
            EXPECT_EQ(results.TitleEdit->text(), "География");
            EXPECT_EQ(results.ThemeEdit->text(), "Столицы");
            // The names exactly as typed, the blank after the first name included.
            EXPECT_EQ(results.FIOEdit->text(), "Иван  Петров");
            EXPECT_EQ(results.NEdit->text(), "4");
            EXPECT_EQ(results.NRightEdit->text(), "2");
            EXPECT_EQ(results.TotalEdit->text(), "3,5");  // 1.5 + 2.0, the regional separator
            EXPECT_EQ(results.OcenkaEdit->text(), "2");   // 0.5 is below 0.55
        },
        "Иван ", "Петров");

    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3}));
    // Each number in the list is preceded by a blank, the first one too. The message and the log
    // line append the list straight after a colon and get their separator from that blank.
    EXPECT_EQ(State().Test.WrongAnswers, " 2 4");
    // This is the number of questions answered right, not their points, which are 3.5 here.
    EXPECT_EQ(State().Test.RightCount, 2.0);
    EXPECT_EQ(Main().StatusText(), "");
    EXPECT_FALSE(Tester().isVisible());
    EXPECT_FALSE(Results().isVisible());
    EXPECT_FALSE(Main().Timer1->isActive());
}

// The pushed values are 2, 6, 4, 0 and 3, and with a bound of 4 they give 2, 2, 0, 0 and 3. The
// second 2 and the second 0 are questions already asked, so they must be drawn again instead of
// being shown twice.
TEST_F(TesterFlowTest, RandomOrderAsksEachQuestionOnceInTheGeneratorsOrder) {
    Load(FourQuestions());
    State().ProgramOptions.QuestionMode = 1;
    // First question 2; then 2 again (already asked, drawn again), 0, 0, 3; the
    // last question left (1) comes from the seeded part of the generator.
    for (std::uint32_t value : {2u, 6u, 4u, 0u, 3u}) Scripted().Random->Push(value);
    const std::vector<int> shown = TakeTest(WrongOnEvenNumbers, [](TfrmResult& results) {
        EXPECT_EQ(results.NRightEdit->text(), "2");
    });

    ASSERT_EQ(shown.size(), 4u);
    // The first three questions are fixed by the pushed values. The fourth is checked on its own,
    // because it is simply the question left over, whatever the generator gives after those
    // values.
    EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 3), (std::vector<int>{2, 0, 3}));
    EXPECT_EQ(shown[3], 1);
    EXPECT_EQ(State().AskedQuestions, (std::vector<std::int32_t>{2, 0, 3, 1}));
    // Wrong numbers follow the order of answering: question 4 (index 3) came before 2.
    EXPECT_EQ(State().Test.WrongAnswers, " 4 2");
    // Each draw covers the whole package, repeated draws included: the bound stays at 4 and does
    // not shrink to the number of questions left. A change to drawing from the remaining ones
    // would need other pushed values as well.
    for (std::uint32_t bound : Scripted().Random->Bounds()) EXPECT_EQ(bound, 4u);
}

TEST_F(TesterFlowTest, RandomOrderWithOneQuestionAsksItOnce) {
    Load(Packet({Completion("Да")}));
    State().ProgramOptions.QuestionMode = 1;
    const std::vector<int> shown = TakeTest(AnswerYes, [](TfrmResult& results) {
        EXPECT_EQ(results.NRightEdit->text(), "1");
        EXPECT_EQ(results.OcenkaEdit->text(), "5");
    });
    EXPECT_EQ(shown, (std::vector<int>{0}));
    // Exactly one draw is expected, with a bound of 1. After the only question has been asked
    // nothing is left to draw, and another draw could go on giving the question already asked.
    EXPECT_EQ(Scripted().Random->Bounds(), (std::vector<std::uint32_t>{1}));
}

TEST_F(TesterFlowTest, RandomOrdersDifferWithTheGeneratorsSeed) {
    // Without preset values the order comes from the generator: a permutation.
    TPacketInfo packet = FourQuestions();
    // Four more questions make eight in all, and Number is set by hand to agree with the longer
    // list.
    for (int i = 0; i < 4; ++i) packet.Questions.Append(Completion("Да"));
    packet.Number = 8;
    Load(std::move(packet));
    State().ProgramOptions.QuestionMode = 1;
    std::vector<int> shown = TakeTest(AnswerYes);
    // The order itself is not fixed here, so the indexes are sorted before the comparison. The
    // sorted list equals 0 to 7 just when no question was repeated and none was left out.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(TesterFlowTest, EmptyPackageStartsNoTest) {
    Load(Packet({}));
    // No modal script is set up around this click, since neither the login nor the tester window
    // may open. The refusal is a message box, which the scripted messages record.
    Click("SpeedButton13");
    EXPECT_EQ(Scripted().Messages->Last().Caption, "Квелта");
    EXPECT_EQ(Scripted().Messages->Last().Text, "В пакете нет вопросов.");
    EXPECT_FALSE(Forms().frmLogin->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(TesterFlowTest, LoginAsksForBothNamesAndKeepsTheFocusOnTheMissingOne) {
    Load(FourQuestions());
    TfrmLogin& login = *Forms().frmLogin;
    // The name left in the field makes the check inside the script meaningful: it can be empty
    // there only if the start command cleared it.
    login.NameEdit->setText("Прежнее имя");
    Main().SetStatusText("Старый текст");
    // The steps run while the click given to Run() is still being handled, one step for each modal
    // window that opens. The references they capture stay valid because Run() is called within the
    // same statement.
    TModalScript()
        .Then([&](QWidget* window) {
            EXPECT_EQ(window, &login);
            EXPECT_EQ(window->windowTitle(), "Квелта");
            // The start command emptied both fields and the status line.
            EXPECT_EQ(login.NameEdit->text(), "");
            EXPECT_EQ(login.LastNameEdit->text(), "");
            EXPECT_EQ(Main().StatusText(), "");
            EXPECT_EQ(login.focusWidget(), login.NameEdit);

            // The focus is moved away from the first name on purpose, so that finding it there
            // after the button is pressed proves that the check put it back.
            login.LastNameEdit->setFocus();
            Press(window, "Button1");  // both empty: only the first-name message
            // A count of one shows that the checks stop at the first missing name, though both
            // fields are empty. A failed ASSERT leaves just this step's function, not the whole
            // test.
            ASSERT_EQ(Scripted().Messages->Shown().size(), 1u);
            EXPECT_EQ(Scripted().Messages->Last().Text, "Вы не ввели имя!");
            EXPECT_EQ(Scripted().Messages->Last().Caption, "");
            EXPECT_EQ(Scripted().Messages->Last().Icon, TMsgIcon::Warning);
            EXPECT_EQ(login.focusWidget(), login.NameEdit);

            Type(window, "NameEdit", "Иван");
            Press(window, "Button1");
            ASSERT_EQ(Scripted().Messages->Shown().size(), 2u);
            EXPECT_EQ(Scripted().Messages->Last().Text, "Вы не ввели фамилию!");
            EXPECT_EQ(Scripted().Messages->Last().Caption, "Ошибка");
            EXPECT_EQ(Scripted().Messages->Last().Icon, TMsgIcon::Warning);
            EXPECT_EQ(login.focusWidget(), login.LastNameEdit);
            EXPECT_TRUE(window->isVisible());

            Type(window, "LastNameEdit", "Петров");
            Press(window, "Button2");  // "Отмена": no test
        })
        .Run([this] { Click("SpeedButton13"); });
    EXPECT_FALSE(Tester().isVisible());
    // A cancelled login must not hand its names on to the results window.
    EXPECT_NE(Results().FIOEdit->text(), "Иван Петров");

    // The next start empties the names again.
    TModalScript()
        .Then([&](QWidget* window) {
            EXPECT_EQ(login.NameEdit->text(), "");
            EXPECT_EQ(login.LastNameEdit->text(), "");
            Press(window, "Button2");
        })
        .Run([this] { Click("SpeedButton13"); });
}

// A key pressed and released on `target`, as the keyboard delivers it.
void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // sendEvent() handles the event before it returns and does not take ownership, so both events
    // can live on the stack; postEvent() would need them on the heap. The target must outlive the
    // handling of the press, because the release goes to the same widget.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
}

TEST_F(TesterFlowTest, LoginTakesEnterAsOkWithItsChecksAndEscAsCancel) {
    Load(FourQuestions());
    TfrmLogin& login = *Forms().frmLogin;
    TModalScript()
        .Then([&](QWidget* window) {
            EXPECT_TRUE(login.Button1->isDefault());
            SendKey(login.NameEdit, Qt::Key_Return);
            ASSERT_EQ(Scripted().Messages->Shown().size(), 1u);
            EXPECT_EQ(Scripted().Messages->Last().Text, "Вы не ввели имя!");
            login.NameEdit->setText("Иван");
            // The keypad's Enter is a key code of its own in Qt, distinct from Key_Return, and
            // comes with the keypad modifier. Both keys have to run the same checks as the button.
            SendKey(login.NameEdit, Qt::Key_Enter, Qt::KeypadModifier);
            EXPECT_EQ(Scripted().Messages->Last().Text, "Вы не ввели фамилию!");
            EXPECT_EQ(login.focusWidget(), login.LastNameEdit);
            EXPECT_TRUE(window->isVisible());
            SendKey(login.LastNameEdit, Qt::Key_Escape);
            EXPECT_FALSE(window->isVisible());
        })
        .Run([this] { Click("SpeedButton13"); });
    EXPECT_FALSE(Tester().isVisible());

    // Both names and Enter: the test begins.
    TModalScript()
        .Then([&](QWidget*) {
            login.NameEdit->setText("Иван");
            login.LastNameEdit->setText("Петров");
            SendKey(login.LastNameEdit, Qt::Key_Return);
        })
        .Then([&](QWidget* tester) {
            EXPECT_EQ(tester, &Tester());
            // The answer has to be queued before close(), because the question whether to abandon
            // the test is asked and answered inside that call.
            Scripted().Messages->PushAnswer(TModalResult::Yes);
            tester->close();
        })
        .Run([this] { Click("SpeedButton13"); });
    // The test was abandoned and no results were shown, yet the names are there: they are passed
    // on when a test starts, not when it ends.
    EXPECT_EQ(Results().FIOEdit->text(), "Иван Петров");
}

TEST_F(TesterFlowTest, WrongAnswersButtonListsTheNumbers) {
    Load(FourQuestions());
    TakeTest(WrongOnEvenNumbers, [&](TfrmResult& results) {
        Press(&results, "Button2");
        EXPECT_EQ(Scripted().Messages->Last().Caption, "Квелта");
        // The text is "Неверные ответы:" followed by the stored list " 2 4". With an empty list
        // nothing follows the colon, not even a blank, as the second test below expects.
        EXPECT_EQ(Scripted().Messages->Last().Text, "Неверные ответы: 2 4");
        EXPECT_EQ(Scripted().Messages->Last().Buttons, unsigned{mbOK});
    });
    // No wrong answers: the text alone.
    TakeTest(AnswerYes, [&](TfrmResult& results) {
        Press(&results, "Button2");
        EXPECT_EQ(Scripted().Messages->Last().Text, "Неверные ответы:");
    });
}

TEST_F(TesterFlowTest, TwoFinishedTestsAppendTwoLinesToTheLog) {
    Load(FourQuestions());
    State().ProgramOptions.AddToLog = true;
    const QString log = State().LogFileName;
    // This is an ASSERT because the next step writes to that path: if the log were not in the
    // test's own data folder, the test must stop before touching the file.
    ASSERT_EQ(log, DataPath("test.log"));
    {
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier line\r\n");
    }
    TakeTest(WrongOnEvenNumbers);
    // The scripted clock moves only when told to, so the second test gets the time 10:30:00 plus
    // 90 seconds, 10:31:30, and the whole log can be compared exactly.
    Scripted().Clock->Advance(90);
    TakeTest(AnswerYes, {}, "Анна", "Смирнова");

    const QByteArray expected =
        "earlier line\r\n" +
        QByteArray::fromStdString(
            W("15.03.2024 10:30:00 География Иван Петров Оценка = 2. Баллов 3,5."
              " Не верные ответы: 2 4\r\n"
              "15.03.2024 10:31:30 География Анна Смирнова Оценка = 5. Баллов 4,25."
              " Не верные ответы:\r\n"));
    // Comparing the whole file proves three things at once: the earlier line is kept, each test
    // adds one line, and each line ends with a carriage return and a line feed.
    EXPECT_EQ(ReadFile(log), expected);
}

TEST_F(TesterFlowTest, LogOffCreatesNoFile) {
    Load(FourQuestions());
    // The option is set explicitly, so the test does not depend on its default. A finished test is
    // used, since an abandoned one leaves no log file even with the option on.
    State().ProgramOptions.AddToLog = false;
    TakeTest(AnswerYes);
    EXPECT_FALSE(QFile::exists(State().LogFileName));
}

TEST_F(TesterFlowTest, AbandonedTestGetsNoResultsAndTheNextOneStartsClean) {
    // A select question first, a completion question second.
    Load(Packet({SelectText({"Раз", "Два", "Три"}, "1"), Completion("Да")}));
    // With the log switched on, a missing log file at the end can be put down to the test being
    // abandoned. The time limit is on so that stopping the timer can be checked too.
    State().ProgramOptions.AddToLog = true;
    State().ProgramOptions.UseTime = true;
    State().ProgramOptions.TimeCount = 5;
    TModalScript()
        .Then(LogIn("Иван", "Петров"))
        .Then([&](QWidget* tester) {
            EXPECT_TRUE(Main().Timer1->isActive());
            Press(tester, "NextButton");
            ChildOf<QLineEdit>(tester, "AnswerEdit");  // the completion question is shown
            // Through the title bar, confirmed.
            Scripted().Messages->PushAnswer(TModalResult::Yes);
            tester->close();
        })
        .Run([this] { Click("SpeedButton13"); });
    EXPECT_FALSE(Main().Timer1->isActive());
    EXPECT_FALSE(QFile::exists(State().LogFileName));
    EXPECT_FALSE(Results().isVisible());

    TModalScript()
        .Then(LogIn("Анна", "Смирнова"))
        .Then([&](QWidget* window) {
            // Only the first question's controls: no answer edit of the abandoned test.
            EXPECT_EQ(window->findChild<QLineEdit*>("AnswerEdit"), nullptr);
            // Both tests open with the same select question, so controls left over from the first
            // test would show up here as a second group box.
            EXPECT_EQ(window->findChildren<QGroupBox*>().size(), 1);
            // The full list of names catches any leftover control. Three options give three memos
            // and three radio buttons, and the names stand in order of their character codes,
            // which puts "QuestN" before "Questi".
            EXPECT_EQ(TesterChildren(Tester()),
                      (QStringList{"AnswerGroupBox", "HelpButton", "NextButton", "OptionMemo1",
                                   "OptionMemo2", "OptionMemo3", "OptionRadio1", "OptionRadio2",
                                   "OptionRadio3", "QuestNumberLabel", "QuestionMemo"}));
            // The abandoned test had gone past question 1 with nothing chosen, so whatever it had
            // counted or listed must be gone before the new test begins.
            EXPECT_EQ(State().Test.RightCount, 0.0);
            EXPECT_EQ(State().Test.WrongAnswers, "");
            Scripted().Messages->PushAnswer(TModalResult::Yes);
            window->close();
        })
        .Run([this] { Click("SpeedButton13"); });
}

// The right answers to the example package, typed or chosen as a student would.
void AnswerExampleRight(QWidget* tester, int index) {
    // The index is the question's place in the package, not its place in the test, which lets the
    // same function answer in the random order as well.
    switch (index) {
        case 0:
            Choose(tester, "OptionRadio3");
            break;
        case 1:
            Choose(tester, "PictureRadio2");
            break;
        case 2:
            Type(tester, "AnswerEdit", "эльбрус");
            break;
        case 3:
            ChooseLetter(tester, "AnswerChoice1", "b");
            ChooseLetter(tester, "AnswerChoice2", "d");
            ChooseLetter(tester, "AnswerChoice3", "a");
            ChooseLetter(tester, "AnswerChoice4", "c");
            break;
        case 4:
            // The numbers are the items in the order wanted from top to bottom, here item 2 first
            // and item 1 last.
            Arrange(tester, {2, 3, 4, 1});
            break;
        case 5:
            Choose(tester, "OptionRadio2");
            break;
        case 6:
            Type(tester, "AnswerEdit", "Берингов");
            break;
        case 7:
            Choose(tester, "OptionRadio3");
            break;
        default:
            // ADD_FAILURE() marks the test as failed without leaving it, so an unexpected index is
            // reported and the run still goes on to its end.
            ADD_FAILURE() << "no question " << index;
    }
}

TEST_F(TesterFlowTest, TheExamplePackageFromItsFileInBothOrders) {
    State().ProgramOptions.AddToLog = true;
    // The file name must be queued before the click, because the command asks for the file while
    // the click is being handled.
    Scripted().Files->PushFileName(ExamplePackage(QStringLiteral("geography.tst")));
    Click("SpeedButton7");
    // Loading must have succeeded before a test can be started, so a failure here ends the test
    // instead of letting the later steps wait for a login.
    ASSERT_TRUE(Enabled("SpeedButton13"));

    const auto checkAllRight = [](TfrmResult& results) {
        EXPECT_EQ(results.TitleEdit->text(), "География России");
        EXPECT_EQ(results.NEdit->text(), "8");
        EXPECT_EQ(results.NRightEdit->text(), "8");
        // Eight right answers are worth 9 points, so a mix-up of points and counts would show
        // here.
        EXPECT_EQ(results.TotalEdit->text(), "9");
        EXPECT_EQ(results.OcenkaEdit->text(), "5");
    };
    EXPECT_EQ(TakeTest(AnswerExampleRight, checkAllRight),
              (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    State().ProgramOptions.QuestionMode = 1;
    std::vector<int> shown = TakeTest(AnswerExampleRight, checkAllRight);
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    // Two lines that end in "\r\n", split at the line feed, give three parts: each line with its
    // carriage return still on it, and an empty rest.
    const QList<QByteArray> lines = ReadFile(DataPath("test.log")).split('\n');
    ASSERT_EQ(lines.size(), 3);  // two lines and what follows the last line break
    EXPECT_TRUE(lines[1].endsWith(W(" Оценка = 5. Баллов 9. Не верные ответы:\r").c_str()));
}

// A test of ten questions ended by the time limit after `right` right answers
// and one wrong one, with the next question on the window, answered right, or
// left unanswered: it counts as its controls stand.
struct TTimeLimitCase {
    // At most 8: the wrong answer is then question 9 and question 10 is the one on the window. A
    // larger number would leave no question on the window when the time runs out.
    int Right;
    bool ShownAnsweredRight;
    // The grade goes by the right answers out of all ten questions, the shown one included: 7
    // right and the shown one right make 8 of 10.
    const char* Grade;
};

class TimeLimitTest : public TTesterFixture,
                      public ::testing::WithParamInterface<TTimeLimitCase> {};

TEST_P(TimeLimitTest, CountsTheShownQuestionWithItsOwnGradeBoundsAndNoLogLine) {
    const TTimeLimitCase param = GetParam();
    std::vector<TQuestProperties> questions(10, Completion("Да"));
    Load(Packet(std::move(questions)));
    State().ProgramOptions.UseTime = true;
    State().ProgramOptions.TimeCount = 2;
    State().ProgramOptions.AddToLog = true;

    TModalScript()
        .Then(LogIn("Иван", "Петров"))
        .Then([&](QWidget* tester) {
            EXPECT_TRUE(Main().Timer1->isActive());
            EXPECT_EQ(State().ElapsedMinutes, 0);
            for (int i = 0; i < param.Right; ++i) {
                Type(tester, "AnswerEdit", "да");
                Press(tester, "NextButton");
            }
            Type(tester, "AnswerEdit", "нет");
            Press(tester, "NextButton");
            if (param.ShownAnsweredRight) Type(tester, "AnswerEdit", "да");

            PassSeconds(119);  // a second short of the limit: nothing
            EXPECT_TRUE(Scripted().Messages->Shown().empty());
            EXPECT_TRUE(tester->isVisible());
            // Whole minutes are counted, rounded down: 119 seconds are one minute, and the limit
            // of two is reached at second 120.
            EXPECT_EQ(State().ElapsedMinutes, 1);
            PassSeconds(1);  // two minutes: the end (results driven below)
        })
        .Then(ReadResults([&](TfrmResult& results) {
            EXPECT_EQ(Scripted().Messages->Last().Caption, "Квелта - Внимание!");
            EXPECT_EQ(Scripted().Messages->Last().Text, "Время тестирования закончилось.");
            EXPECT_EQ(Scripted().Messages->Last().Icon, TMsgIcon::None);
            EXPECT_FALSE(Tester().isVisible());
            EXPECT_FALSE(Main().Timer1->isActive());
            // The answer edit of the last question is gone, and what remains is the controls the
            // window keeps between tests.
            EXPECT_EQ(TesterChildren(Tester()), (QStringList{"HelpButton", "NextButton",
                                                             "QuestNumberLabel", "QuestionMemo"}));
            const int right = param.Right + (param.ShownAnsweredRight ? 1 : 0);
            EXPECT_EQ(results.NRightEdit->text(), QString::number(right));
            EXPECT_EQ(results.OcenkaEdit->text(), param.Grade);
        }))
        .Run([this] { Click("SpeedButton13"); });

    // The wrong answer is listed, and so is the shown question left unanswered.
    std::string wrong = " " + std::to_string(param.Right + 1);
    // The numbers count from 1. With 5 right answers the wrong one is question 6 and the
    // unanswered one question 7, so the list is " 6 7".
    if (!param.ShownAnsweredRight) wrong += " " + std::to_string(param.Right + 2);
    EXPECT_EQ(State().Test.WrongAnswers, wrong);
    // Judged are the right answers, the wrong one and the shown question. With 4 right that makes
    // 6, and the four questions not reached are neither judged nor listed as wrong.
    EXPECT_EQ(State().Test.Judged.size(), static_cast<std::size_t>(param.Right + 2));
    EXPECT_FALSE(QFile::exists(State().LogFileName));
}

// The cases stand close to the grade bounds: 8 of 10 gives "5", 7 and 6 give "4", 5 gives "3" and
// 4 gives "2". 8 and 5 are each reached both with the shown question right and with it unanswered.
// Half right is a "3" here, while a test taken to its end gives "2" for it.
INSTANTIATE_TEST_SUITE_P(
    Bounds, TimeLimitTest,
    ::testing::Values(TTimeLimitCase{7, true, "5"}, TTimeLimitCase{8, false, "5"},
                      TTimeLimitCase{7, false, "4"}, TTimeLimitCase{5, true, "4"},
                      TTimeLimitCase{4, true, "3"}, TTimeLimitCase{5, false, "3"},
                      TTimeLimitCase{4, false, "2"}),
    [](const ::testing::TestParamInfo<TTimeLimitCase>& info) {
        // GoogleTest needs unique names made of letters and digits. The number alone would repeat,
        // since 7, 5 and 4 each occur twice, so the suffix tells the pairs apart.
        return std::to_string(info.param.Right) + "RightOf10" +
               (info.param.ShownAnsweredRight ? "AndTheShownOne" : "ShownUnanswered");
    });

// The system's clock set while a two-minute test runs, a day ahead or an hour
// back: the test still ends after two minutes used, and the journal and the
// results store say two minutes; only the row's date follows the clock.
class ClockSetTest : public TTesterFixture, public ::testing::WithParamInterface<int> {};

TEST_P(ClockSetTest, ChangesNeitherTheEndNorTheTimeTheTestTook) {
    const int jump = GetParam();
    Load(FourQuestions());
    State().ProgramOptions.UseTime = true;
    State().ProgramOptions.TimeCount = 2;
    State().ProgramOptions.AddToLog = true;
    TModalScript()
        .Then(LogIn("Иван", "Петров"))
        .Then([&](QWidget* tester) {
            Type(tester, "AnswerEdit", "да");
            Press(tester, "NextButton");
            PassSeconds(30);
            // Jump() sets the clock without any test time passing, unlike PassSeconds(). The steps
            // add up to 30 + 1 + 88 + 1 = 120 seconds, so the limit must come with the last one
            // whatever the jump.
            Scripted().Clock->Jump(jump);
            PassSeconds(1);
            // 31 of the 120 seconds are used, which leaves 89. Had the jump been counted, the time
            // left would be off by a day or an hour.
            EXPECT_EQ(Tester().TimeLeftLabel->text(), "Осталось 1:29");
            PassSeconds(88);
            EXPECT_TRUE(tester->isVisible());
            EXPECT_TRUE(Scripted().Messages->Shown().empty());
            PassSeconds(1);  // two minutes used: the end
        })
        .Then(ReadResults([](TfrmResult& results) { EXPECT_EQ(results.NRightEdit->text(), "1"); }))
        .Run([this] { Click("SpeedButton13"); });
    EXPECT_EQ(Scripted().Messages->Last().Text, "Время тестирования закончилось.");

    const QByteArray journal = ReadFile(DataPath("test-results.csv"));
    // The row's time is the start at 10:30:00 plus the two minutes used, then moved by the jump:
    // 10:32:00 on the next day, or 09:32:00 on the same day.
    const QDateTime end = QDateTime(QDate(2024, 3, 15), QTime(10, 32, 0)).addSecs(jump);
    // Minutes 2; the unanswered second question judged wrong and listed.
    EXPECT_TRUE(journal.contains(end.toString("\"yyyy-MM-ddTHH:mm:ss+00:00\";").toUtf8()))
        << journal.toStdString();
    EXPECT_TRUE(journal.endsWith("\"2\";\"истекло время\";\"2\";\"2\";\"1 2\"\r\n"))
        << journal.toStdString();
    // The store is a temporary that is closed at the end of this statement, and the list of
    // attempts is kept as a value of its own.
    const auto attempts =
        results::TResultsStore::Open(DataPath("results.sqlite").toStdString())->Attempts();
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].Progress.ElapsedMs, 120'000);
}

// The jumps are in seconds, 86400 forwards and 3600 backwards. The names depend on the sign alone,
// so a second jump in the same direction would need a name of its own.
INSTANTIATE_TEST_SUITE_P(Jumps, ClockSetTest, ::testing::Values(24 * 3600, -3600),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param > 0 ? std::string("ADayAhead")
                                                   : std::string("AnHourBack");
                         });

// The limit comes while the student is asked "Прервать тестирование?": "Нет"
// goes back to the test, which then ends by the limit with the answer typed
// on the window counted.
TEST_F(TesterFlowTest, TheLimitWhileAskingWhetherToAbandonEndsTheTestAfterNo) {
    Load(FourQuestions());
    State().ProgramOptions.UseTime = true;
    State().ProgramOptions.TimeCount = 1;
    TModalScript()
        .Then(LogIn("Иван", "Петров"))
        .Then([&](QWidget* tester) {
            Type(tester, "AnswerEdit", "да");
            // The clock alone is moved on here and no timer tick follows, so the limit stays
            // unnoticed until the test calls the timer's handler itself.
            Scripted().Clock->Advance(60);
            // The function has to be registered before close(), because it runs while the message
            // opened by that call is still on the screen. The window must stay visible then: the
            // end waits until the question has been answered.
            Scripted().Messages->WhileNextIsOpen([&] {
                Main().Timer1Timer();  // the limit, with the question open
                EXPECT_TRUE(tester->isVisible());
            });
            Scripted().Messages->PushAnswer(TModalResult::No);
            tester->close();
            EXPECT_EQ(Scripted().Messages->Last().Text,
                      "Прервать тестирование? Ответы не будут учтены.");
            // The end comes from the event loop after close() has returned, so events are handled
            // until the window is gone. The limit of 50 rounds keeps a test that fails to end from
            // hanging here.
            for (int i = 0; i < 50 && tester->isVisible(); ++i) QApplication::processEvents();
        })
        .Then(ReadResults([&](TfrmResult& results) {
            EXPECT_EQ(Scripted().Messages->Last().Text, "Время тестирования закончилось.");
            EXPECT_EQ(results.NRightEdit->text(), "1");
            EXPECT_EQ(results.OcenkaEdit->text(), "2");  // 1 of 4
        }))
        .Run([this] { Click("SpeedButton13"); });
    EXPECT_EQ(State().Test.WrongAnswers, "");
    // Just the question on the window is judged. The other three were not reached, so they are
    // missing from the wrong answers, though the grade still counts 1 right of 4.
    EXPECT_EQ(State().Test.Judged, (std::vector<std::int32_t>{0}));
}

TEST_F(TesterFlowTest, TimeLimitOffNeverEndsTheTest) {
    Load(FourQuestions());
    State().ProgramOptions.UseTime = false;
    // A limit is given although it is switched off, to show that the switch decides and not the
    // number.
    State().ProgramOptions.TimeCount = 1;
    TModalScript()
        .Then(LogIn("Иван", "Петров"))
        .Then(AnswerAll(State(), nullptr,
                        [&](QWidget* tester, int) {
                            // The timer is checked at each question, because a look before or
                            // after the test would miss one started in between.
                            EXPECT_FALSE(Main().Timer1->isActive());
                            AnswerYes(tester, 0);
                        }))
        .Then(ReadResults())
        .Run([this] { Click("SpeedButton13"); });
    EXPECT_TRUE(Scripted().Messages->Shown().empty());
}

TEST_F(TesterFlowTest, TimeLimitWhileThePictureViewerIsOpenClosesTheViewerFirst) {
    // The size is one the viewer step checks again, which proves that the viewer shows the picture
    // from the file in its full size.
    WritePicture(TempPath("red.png"), Qt::red, {640, 480});
    WritePicture(TempPath("blue.png"), Qt::blue);
    Load(Packet({SelectPicture({"red.png", "blue.png", "", "", "", ""}, "1"), Completion("Да")}));
    State().ProgramOptions.UseTime = true;
    State().ProgramOptions.TimeCount = 1;
    // A QPointer turns null when its widget is deleted, so the later steps can ask whether the
    // picture still exists. A plain pointer would be left dangling.
    QPointer<QWidget> image;

    TModalScript()
        .Then(LogIn("Иван", "Петров"))
        .Then([&](QWidget* tester) {
            image = ChildOf<QWidget>(tester, "PictureImage1");
            // A double-click begins with a click, which chooses the picture.
            const QPointF at(image->width() / 2.0, image->height() / 2.0);
            QMouseEvent release(QEvent::MouseButtonRelease, at, image->mapToGlobal(at),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(image, &release);
            // This call returns only after the viewer has closed, so the next step of the script
            // runs inside it. If the limit deleted the picture at once, the double-click would
            // come back to a widget that no longer exists.
            DoubleClick(image);  // the viewer opens inside the double-click (driven below)
            // The double-click has been handled; the end follows from the event loop.
            EXPECT_TRUE(image);
            EXPECT_FALSE(Forms().PictureViewer->isVisible());
            for (int i = 0; i < 50 && tester->isVisible(); ++i) QApplication::processEvents();
        })
        .Then([&](QWidget* viewer) {
            ASSERT_EQ(viewer, Forms().PictureViewer);
            EXPECT_EQ(viewer->windowTitle(), "Просмотр картинок");
            EXPECT_EQ(Forms().PictureViewer->ViewImage->pixmap().size(), QSize(640, 480));
            Scripted().Clock->Advance(60);
            // The limit closes the viewer within this call, but the tester window has to stay
            // until the double-click has unwound. Its end is awaited by the loop in the step
            // before.
            Main().Timer1Timer();  // the limit, with the viewer open
            EXPECT_FALSE(viewer->isVisible());
        })
        .Then(ReadResults([&](TfrmResult& results) {
            EXPECT_EQ(Scripted().Messages->Last().Text, "Время тестирования закончилось.");
            EXPECT_FALSE(image);  // removed only after its double-click was over
            // The click on the first picture chose it, the right one: counted.
            EXPECT_EQ(results.NRightEdit->text(), "1");
            EXPECT_EQ(results.OcenkaEdit->text(), "3");  // 1 of 2
        }))
        .Run([this] { Click("SpeedButton13"); });
    EXPECT_EQ(State().Test.WrongAnswers, "");
    EXPECT_EQ(State().Test.Judged, (std::vector<std::int32_t>{0}));
}

}  // namespace
}  // namespace kvelta::test
