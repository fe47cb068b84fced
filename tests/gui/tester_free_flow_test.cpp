// The free flow as a pupil takes it: back and on through the questions, the
// row of question numbers, "Вернуться позже", the summary before the end, the
// answers judged only then and as they stand, and the results store holding
// every change and, last, the answers judged.

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QWindow>
#include <map>
#include <set>

#include "model/packet_file.h"
#include "results/attempt_recorder.h"
#include "results/results_store.h"
#include "tester/finish_dialog.h"
#include "tester/next_button.h"
#include "tester_helpers.h"

namespace kvelta::test {
namespace {

using results::TAttempt;
using results::TAttemptState;
using results::TResultsStore;

// Left-button presses on `target`, each released 15 ms after it, the n-th
// `pressAt[n]` ms after the first, by the window system's clock.
void ClickAt(QWidget* target, const std::vector<int>& pressAt) {
    // The events enter at the window and not at the widget, so Qt itself finds the target and
    // turns two close presses into a double-click. The window must have been shown already, as it
    // has no handle before that.
    QWindow* window = target->window()->windowHandle();
    const QPointF local = target->mapTo(target->window(), target->rect().center());
    const QPointF global = window->mapToGlobal(local);
    // The start lies ten double-click intervals after the last mouse event, so the first press
    // can't be joined to an earlier click. The times are given to Qt as numbers, and no real
    // waiting is needed.
    const int start = QTest::lastMouseTimestamp + 10 * QApplication::doubleClickInterval();
    for (int at : pressAt) {
        qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton,
                            QEvent::MouseButtonPress, Qt::NoModifier, start + at);
        qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton,
                            QEvent::MouseButtonRelease, Qt::NoModifier, start + at + 15);
        QApplication::processEvents();
    }
    // The shared timestamp is moved past this series as well, so that a QTest click made next is
    // not taken for its continuation. The list must not be empty, since its last element is read
    // here.
    QTest::lastMouseTimestamp = start + pressAt.back() + 10 * QApplication::doubleClickInterval();
}

void Tap(QWidget* tester, const QString& name) { ClickAt(ChildOf<QWidget>(tester, name), {0}); }

QString Edited(QWidget* tester) { return ChildOf<QLineEdit>(tester, "AnswerEdit")->text(); }

QString Number(QWidget* tester) { return ChildOf<QLabel>(tester, "QuestNumberLabel")->text(); }

QString StripName(QWidget* tester, int number) {
    QWidget* button = ChildOf<QWidget>(tester, QStringLiteral("QuestionButton%1").arg(number));
    // A widget without an accessible interface gives an empty name, which then fails the
    // comparison in the test instead of crashing it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// The summary's driver: checks its text and presses one of its buttons.
std::function<void(QWidget*)> Summary(const QString& text, const char* button) {
    // Both arguments are captured by value because the function runs later, when this call is long
    // over. For the button just the pointer is copied, so a string literal is expected.
    return [text, button](QWidget* window) {
        auto* dialog = qobject_cast<TFinishDialog*>(window);
        ASSERT_NE(dialog, nullptr) << window->objectName().toStdString();
        // Only the beginning is compared, so the summary may go on with more text after the part
        // given.
        EXPECT_TRUE(dialog->SummaryLabel->text().startsWith(text))
            << dialog->SummaryLabel->text().toStdString();
        QTest::mouseClick(ChildOf<QPushButton>(window, button), Qt::LeftButton);
    };
}

// Three capitals: "Москва", "Париж", "Рим".
TPacketInfo Capitals() {
    // The points 1, 2 and 0.5 give each combination of right answers a total of its own, so the
    // total tells which questions counted: 2 means "Париж" alone, 1.5 "Москва" and "Рим".
    return Packet({Completion("Москва", 1.0f), Completion("Париж", 2.0f), Completion("Рим", 0.5f)});
}

class TesterFreeFlowTest : public TTesterFixture {
protected:
    // The base class sets up first, so that the option set here stands when the test begins. Zero
    // selects the free flow these tests are about.
    void SetUp() override {
        TTesterFixture::SetUp();
        State().ProgramOptions.Navigation = 0;
    }
    std::string StoreFile() { return DataPath("results.sqlite").toStdString(); }
    // Each call opens the file anew, so a test reads what was really written to disk and not what
    // the program still holds in memory.
    std::unique_ptr<TResultsStore> Store() { return TResultsStore::Open(StoreFile()); }

    // The login, `drive` with the tester window, then `rest` (the summary,
    // the results); a tester left open is closed.
    void WithTester(const std::function<void(QWidget*)>& drive,
                    std::vector<std::function<void(QWidget*)>> rest = {}) {
        // Pressing the end button inside `drive` opens the summary and the results, so the steps
        // in `rest` run before `drive` returns. That is why they come after it in the script
        // though they finish first.
        TModalScript script;
        script.Then(LogIn("Иван", "Петров")).Then([&](QWidget* tester) {
            // Pending events are handled before the first click, because ClickAt() goes by the
            // real positions of the controls, and these have to be settled.
            QApplication::processEvents();
            drive(tester);
            // A drive that ended the test finds the window closed already. One that only moved
            // between the questions leaves it open, and it is then abandoned with the "Yes" queued
            // before close().
            if (tester->isVisible()) {
                Scripted().Messages->PushAnswer(TModalResult::Yes);
                tester->close();
            }
        });
        for (auto& step : rest) script.Then(std::move(step));
        script.Run([this] { Click("SpeedButton13"); });
    }
};

// The answers pass through "Москва", "Лондон", "Москве" and "Париж". Judged as given they would
// make question 1 right and question 2 wrong; judged as they stand at the end it is the other way
// round, and question 3 stays empty.
TEST_F(TesterFreeFlowTest, BackShowsTheAnswerGivenAndTheEndJudgesTheAnswersAsTheyStand) {
    Load(Capitals());
    QStringList summaryWasShown;
    WithTester(
        [&](QWidget* tester) {
            EXPECT_EQ(Number(tester), "Вопрос 1 из 3");
            EXPECT_FALSE(ChildOf<QPushButton>(tester, "BackButton")->isEnabled());
            Type(tester, "AnswerEdit", "Москва");
            Tap(tester, "NextButton");
            // "Далее" moves on and judges nothing.
            EXPECT_EQ(Number(tester), "Вопрос 2 из 3");
            // An empty list after a move shows that the answer has been kept but not yet judged.
            // Judging here would fix an answer the pupil may still change.
            EXPECT_TRUE(State().Test.Given.empty());
            EXPECT_EQ(Edited(tester), "");
            Type(tester, "AnswerEdit", "Лондон");
            Tap(tester, "BackButton");
            EXPECT_EQ(Number(tester), "Вопрос 1 из 3");
            EXPECT_EQ(Edited(tester), "Москва");
            EXPECT_EQ(StripName(tester, 2), "Вопрос 2, есть ответ");
            EXPECT_EQ(StripName(tester, 3), "Вопрос 3, без ответа");
            // A change of mind: question 1 now wrong, question 2 right.
            Type(tester, "AnswerEdit", "Москве");
            Tap(tester, "QuestionButton2");
            EXPECT_EQ(Edited(tester), "Лондон");
            Type(tester, "AnswerEdit", "Париж");
            Tap(tester, "QuestionButton1");
            EXPECT_EQ(Edited(tester), "Москве");
            Tap(tester, "FinishTestButton");
        },
        {Summary("Без ответа: 3", "FinishButton"), ReadResults([](TfrmResult& results) {
             EXPECT_EQ(results.NRightEdit->text(), "1");
             // 2 points can come just from question 2, which proves that the later answer counted
             // and not the first one.
             EXPECT_EQ(results.TotalEdit->text(), "2");
         })});
    EXPECT_EQ(State().Test.WrongAnswers, " 1 3");

    // The store has every answer as it was given, and ends with the answers judged.
    auto store = Store();
    const auto attempts = store->Attempts();
    ASSERT_EQ(attempts.size(), 1u);
    const TAttempt& attempt = attempts[0];
    EXPECT_EQ(attempt.State, TAttemptState::Finished);
    EXPECT_EQ(attempt.Progress.RightCount, 1);
    EXPECT_EQ(attempt.Progress.WrongAnswers, " 1 3");
    EXPECT_EQ(attempt.Progress.Asked, (std::vector<std::int32_t>{0, 1, 2}));
    // Two views of the same rows: the list keeps each change in order, while the map keeps one
    // entry for each question, later rows replacing earlier ones. The map therefore relies on the
    // store returning the rows in the order they were recorded.
    std::vector<std::pair<int, std::string>> given;
    std::map<int, std::pair<std::string, bool>> last;
    for (const results::TAnswer& answer : store->Answers(attempt.Token)) {
        given.emplace_back(answer.QuestionNumber, answer.Answer);
        last[answer.QuestionNumber] = {answer.Answer, answer.Right};
    }
    // An answer is written when its question is left, which gives four rows. The fifth is the
    // empty answer to question 3, which was not shown at all and is added at the end; questions 1
    // and 2 get no extra row from the judging.
    EXPECT_EQ(given, (std::vector<std::pair<int, std::string>>{
                         {1, "Москва"}, {2, "Лондон"}, {1, "Москве"}, {2, "Париж"}, {3, ""}}));
    EXPECT_EQ(last, (std::map<int, std::pair<std::string, bool>>{
                        {1, {"Москве", false}}, {2, {"Париж", true}}, {3, {"", false}}}));
}

TEST_F(TesterFreeFlowTest, TheSummaryListsWhatIsMissingAndGoesBackToTheQuestions) {
    Load(Capitals());
    WithTester(
        [&](QWidget* tester) {
            Type(tester, "AnswerEdit", "Москва");
            Tap(tester, "NextButton");
            Tap(tester, "FlagCheckBox");
            EXPECT_EQ(StripName(tester, 2), "Вопрос 2, без ответа, отмечен, открыт");
            // The end button is tapped twice and "Далее" on the last question once, so the summary
            // opens three times. The steps at the end of this call belong to these three in order
            // and must be kept in step with them.
            Tap(tester, "FinishTestButton");  // back from the summary by Esc
            EXPECT_TRUE(tester->isVisible());
            EXPECT_EQ(Number(tester), "Вопрос 2 из 3");
            EXPECT_TRUE(ChildOf<QCheckBox>(tester, "FlagCheckBox")->isChecked());
            Type(tester, "AnswerEdit", "Париж");
            Tap(tester, "NextButton");
            // The flag belongs to the question and not to the window, so the box is clear on
            // question 3 while question 2 stays flagged.
            EXPECT_FALSE(ChildOf<QCheckBox>(tester, "FlagCheckBox")->isChecked());
            Type(tester, "AnswerEdit", "Рим");
            Tap(tester, "FinishTestButton");  // "Вернуться к вопросам"
            Tap(tester, "QuestionButton2");
            Tap(tester, "FlagCheckBox");  // the flag taken off
            // "Далее" on the last question ends the test, after the question.
            Tap(tester, "QuestionButton3");
            Tap(tester, "NextButton");
        },
        {[](QWidget* window) {
             auto* dialog = qobject_cast<TFinishDialog*>(window);
             ASSERT_NE(dialog, nullptr);
             EXPECT_TRUE(dialog->SummaryLabel->text().startsWith("Без ответа: 2, 3; отмечены: 2"))
                 << dialog->SummaryLabel->text().toStdString();
             // Enter goes back to the questions as well as Esc does.
             EXPECT_TRUE(dialog->BackButton->isDefault());
             QTest::keyClick(window, Qt::Key_Escape);
         },
         Summary("Отмечены: 2", "BackToQuestionsButton"),
         Summary("На все вопросы есть ответ", "FinishButton"),
         ReadResults([](TfrmResult& results) { EXPECT_EQ(results.NRightEdit->text(), "3"); })});
}

// What the pupil gave is put back into the controls, each kind as it was;
// nothing chosen stays nothing chosen.
TEST_F(TesterFreeFlowTest, EachKindOfAnswerIsThereAgainOnTheWayBack) {
    // There is one question of each kind, plus a second one with options that stays unanswered.
    // Without it a radio button wrongly checked on the way back would go unnoticed.
    Load(Packet({SelectText({"Москва", "Париж", "Рим"}, "2"), SelectText({"да", "нет"}, "1"),
                 Matching("Россия;Франция;", "Париж;Москва;", "b;a;"),
                 Sequence({"один", "два", "три"}, "3,1,2"), Completion("Рим")}));
    WithTester(
        [&](QWidget* tester) {
            Choose(tester, "OptionRadio2");
            Tap(tester, "NextButton");  // question 2 left without a choice
            Tap(tester, "NextButton");
            // Just the first of the two rows gets a letter. The summary doesn't list such a
            // question as unanswered, but the end judges it wrong.
            ChooseLetter(tester, "AnswerChoice1", "b");
            Tap(tester, "NextButton");
            Arrange(tester, {3, 1, 2});
            Tap(tester, "NextButton");
            Tap(tester, "QuestionButton1");
            EXPECT_TRUE(ChildOf<QRadioButton>(tester, "OptionRadio2")->isChecked());
            // The focus returns to the option chosen, so the keyboard carries on from the pupil's
            // answer and not from the first option.
            EXPECT_EQ(Tester().focusWidget(), ChildOf<QWidget>(tester, "OptionRadio2"));
            Tap(tester, "NextButton");
            EXPECT_FALSE(ChildOf<QRadioButton>(tester, "OptionRadio1")->isChecked());
            EXPECT_FALSE(ChildOf<QRadioButton>(tester, "OptionRadio2")->isChecked());
            Tap(tester, "NextButton");
            EXPECT_EQ(ChildOf<TLetterCombo>(tester, "AnswerChoice1")->Letter(), "b");
            EXPECT_EQ(ChildOf<TLetterCombo>(tester, "AnswerChoice2")->Letter(), "");
            Tap(tester, "NextButton");
            auto* list = ChildOf<TSequenceList>(tester, "Answer");
            EXPECT_EQ(list->Order(), "3,1,2");
            // The order alone is not enough. The list must also know again that the pupil moved
            // something, which sets an answer apart from the order first shown.
            EXPECT_TRUE(list->Moved());
            Tap(tester, "FinishTestButton");
        },
        {Summary("Без ответа: 2, 5", "FinishButton"), ReadResults([](TfrmResult& results) {
             // 1 and 4 right; matching half answered is wrong.
             EXPECT_EQ(results.NRightEdit->text(), "2");
         })});
    EXPECT_EQ(State().Test.WrongAnswers, " 2 3 5");
}

// A double-click, a held key: one question per press, for every way of moving.
TEST_F(TesterFreeFlowTest, OnePressMovesOneQuestion) {
    Load(Packet(
        {Completion("1"), Completion("2"), Completion("3"), Completion("4"), Completion("5")}));
    WithTester([&](QWidget* tester) {
        // Two presses 70 ms apart are a double-click and move from question 1 to 2, not to 3.
        ClickAt(Tester().NextButton, {0, 70});
        EXPECT_EQ(Number(tester), "Вопрос 2 из 5");
        // Two presses further apart than the double-click interval are two separate clicks, so
        // both count: from question 2 to question 4.
        ClickAt(Tester().NextButton, {0, QApplication::doubleClickInterval() + 100});
        EXPECT_EQ(Number(tester), "Вопрос 4 из 5");
        ClickAt(Tester().BackButton, {0, 70});
        EXPECT_EQ(Number(tester), "Вопрос 3 из 5");
        QTest::mouseDClick(
            Tester().windowHandle(), Qt::LeftButton, Qt::NoModifier,
            Tester().BackButton->mapTo(&Tester(), Tester().BackButton->rect().center()));
        EXPECT_EQ(Number(tester), "Вопрос 2 из 5");
        ClickAt(ChildOf<QWidget>(tester, "QuestionButton5"), {0, 70});
        EXPECT_EQ(Number(tester), "Вопрос 5 из 5");
        // The keyboard: Alt+Left / Alt+Right, held down, move once.
        QWindow* handle = tester->windowHandle();
        // The last argument marks a key repeated by being held down. The first press moves from
        // question 5 to 4, and the three repeats that follow must not move any further.
        qt_handleKeyEvent(handle, QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier, QString(),
                          false);
        for (int i = 0; i < 3; ++i)
            qt_handleKeyEvent(handle, QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier, QString(),
                              true);
        qt_handleKeyEvent(handle, QEvent::KeyRelease, Qt::Key_Left, Qt::AltModifier, QString());
        QApplication::processEvents();
        EXPECT_EQ(Number(tester), "Вопрос 4 из 5");
        QTest::keyClick(handle, Qt::Key_Right, Qt::AltModifier);
        EXPECT_EQ(Number(tester), "Вопрос 5 из 5");
        // Nothing was judged on the way.
        EXPECT_TRUE(State().Test.Given.empty());
    });
}

// Tab goes through the answer first, then the buttons of the moves and the
// end; the row of numbers is no Tab stop.
TEST_F(TesterFreeFlowTest, TabGoesFromTheAnswerThroughTheButtons) {
    Load(Capitals());
    WithTester([&](QWidget* tester) {
        // The tour starts on question 2 because "Назад" is disabled on question 1, and Tab would
        // pass it over.
        Tap(tester, "NextButton");
        QStringList order;
        // Six names are collected for five stops, so the last one shows that Tab comes round to
        // the answer again.
        for (int i = 0; i < 6; ++i) {
            order << (Tester().focusWidget() ? Tester().focusWidget()->objectName() : "none");
            QTest::keyClick(tester->windowHandle(), Qt::Key_Tab);
        }
        // "Подсказка" is off in this test, so it is passed over.
        EXPECT_EQ(order, (QStringList{"AnswerEdit", "BackButton", "NextButton", "FlagCheckBox",
                                      "FinishTestButton", "AnswerEdit"}));
    });
}

TEST_F(TesterFreeFlowTest, RandomOrderIsNumberedInThePupilsOrder) {
    // The right answer to each question is its own index, so the test can answer correctly
    // whatever order is drawn.
    Load(Packet({Completion("0"), Completion("1"), Completion("2"), Completion("3")}));
    State().ProgramOptions.QuestionMode = 1;
    // Holds the package's index for each place in the pupil's order. With 2, 0, 3, 1 the first two
    // are answered right, and the wrong list at the end is " 4 2".
    std::vector<int> shown;
    WithTester(
        [&](QWidget* tester) {
            for (int n = 1; n <= 4; ++n) {
                EXPECT_EQ(Number(tester), QStringLiteral("Вопрос %1 из 4").arg(n));
                shown.push_back(State().Test.TestQuestionIndex);
                EXPECT_EQ(Tester().Sheet().QuestionAt(n - 1), shown.back());
                // The first two in the pupil's order answered right.
                if (n <= 2) Type(tester, "AnswerEdit", QString::number(shown.back()));
                // Not on the last question, where "Далее" would open the summary instead of moving
                // on.
                if (n < 4) Tap(tester, "NextButton");
            }
            Tap(tester, "QuestionButton1");
            EXPECT_EQ(State().Test.TestQuestionIndex, shown[0]);
            EXPECT_EQ(Number(tester), "Вопрос 1 из 4");
            Tap(tester, "FinishTestButton");
        },
        {Summary("Без ответа: 3, 4", "FinishButton"),
         ReadResults([](TfrmResult& results) { EXPECT_EQ(results.NRightEdit->text(), "2"); })});
    std::set<int> distinct(shown.begin(), shown.end());
    EXPECT_EQ(distinct.size(), 4u);
    // The wrong list gives the package's numbers, in the pupil's order.
    EXPECT_EQ(State().Test.WrongAnswers,
              " " + std::to_string(shown[2] + 1) + " " + std::to_string(shown[3] + 1));
}

// Question 1 was left and so is on the sheet already, question 3 is still on the window, and
// question 2 was not opened. The end has to collect the shown answer first and then judge all
// three: 1.0 + 0.5 gives "1,5".
TEST_F(TesterFreeFlowTest, TheTimeLimitJudgesTheSheetWithTheShownQuestionAsItStands) {
    Load(Capitals());
    State().ProgramOptions.UseTime = true;
    State().ProgramOptions.TimeCount = 1;
    WithTester(
        [&](QWidget* tester) {
            Type(tester, "AnswerEdit", "Москва");
            Tap(tester, "QuestionButton3");
            Type(tester, "AnswerEdit", "Рим");  // typed, never left
            PassSeconds(61);
        },
        {ReadResults([](TfrmResult& results) {
            EXPECT_EQ(results.NRightEdit->text(), "2");
            EXPECT_EQ(results.TotalEdit->text(), "1,5");
        })});
    EXPECT_EQ(Scripted().Messages->Last().Text, "Время тестирования закончилось.");
    auto store = Store();
    const auto attempts = store->Attempts();
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].State, TAttemptState::TimeLimit);
    // In the free flow a question that was not opened is judged wrong too, since the whole sheet
    // counts. The flow without a way back leaves out the questions not reached.
    EXPECT_EQ(attempts[0].Progress.WrongAnswers, " 2");
    std::map<int, std::string> last;
    for (const results::TAnswer& answer : store->Answers(attempts[0].Token))
        last[answer.QuestionNumber] = answer.Answer;
    EXPECT_EQ(last, (std::map<int, std::string>{{1, "Москва"}, {2, ""}, {3, "Рим"}}));
}

TEST_F(TesterFreeFlowTest, TheTimeLimitDuringTheSummaryEndsTheTest) {
    Load(Capitals());
    State().ProgramOptions.UseTime = true;
    State().ProgramOptions.TimeCount = 1;
    WithTester(
        [&](QWidget* tester) {
            Type(tester, "AnswerEdit", "Москва");
            // This call lasts as long as the summary is open. The 61 seconds pass inside it, in
            // the step below, and the limit has to close the summary before the test can end.
            Tap(tester, "FinishTestButton");
        },
        {[this](QWidget* window) {
             ASSERT_NE(qobject_cast<TFinishDialog*>(window), nullptr);
             PassSeconds(61);
             EXPECT_FALSE(window->isVisible());
         },
         ReadResults([](TfrmResult& results) { EXPECT_EQ(results.NRightEdit->text(), "1"); })});
}

// A hint opened counts that question out for good: back and on again does
// not make it count, and the price is asked only once.
TEST_F(TesterFreeFlowTest, AHintOpenedMarksThatQuestionForGood) {
    TQuestProperties hinted = Completion("Москва");
    hinted.HelpFile = "hint.html";
    hinted.HelpContext = "1";
    Load(Packet({hinted, Completion("Париж")}));
    State().ProgramOptions.UseHelp = true;
    WithTester(
        [&](QWidget* tester) {
            Type(tester, "AnswerEdit", "Москва");
            // The first press on the hint button asks about its price, and the queued "Yes"
            // accepts it. Nothing is queued for the second press, which must not ask.
            Scripted().Messages->PushAnswer(TModalResult::Yes);
            Press(tester, "HelpButton");
            // The count is taken after the first hint, so the later comparison shows that the
            // second opening brought up no further message.
            const std::size_t asked = Scripted().Messages->Shown().size();
            Tap(tester, "NextButton");
            Type(tester, "AnswerEdit", "Париж");
            Tap(tester, "BackButton");
            Press(tester, "HelpButton");  // opens again without asking
            EXPECT_EQ(Scripted().Messages->Shown().size(), asked);
            Tap(tester, "FinishTestButton");
        },
        {Summary("На все вопросы есть ответ", "FinishButton"),
         ReadResults([](TfrmResult& results) { EXPECT_EQ(results.NRightEdit->text(), "1"); })});
    EXPECT_EQ(State().Test.WrongAnswers, " 1");
    auto store = Store();
    // at() throws when the store holds no attempt, so the test fails cleanly instead of reading
    // past the end. The attempt is copied out of the temporary list.
    const auto attempt = store->Attempts().at(0);
    // Each row of question 1 overwrites the result of the one before, so the last one decides: the
    // hint must still be noted there, and the answer must not count although "Москва" is right.
    bool hintKept = false;
    for (const results::TAnswer& answer : store->Answers(attempt.Token))
        if (answer.QuestionNumber == 1) hintKept = answer.HintUsed && !answer.Right;
    EXPECT_TRUE(hintKept);
}

// A test lost in a crash goes on in the free flow with its own order and
// answers, changes included; the first question without an answer is shown.
TEST_F(TesterFreeFlowTest, ALostTestGoesOnWithItsAnswers) {
    Load(Capitals());
    const TPacketInfo& packet = *State().CurrentPacket;
    // The snapshot is built from the loaded package itself, and its hash ties the attempt to that
    // package.
    const auto snapshot =
        results::MakePackageSnapshot(packet, BuildPacketFile(packet, std::string(), '.'));
    TAttempt crashed;
    {
        // The block closes this store before the program opens the same file at the start of the
        // test.
        auto store = Store();
        store->SavePackage(snapshot);
        crashed.Token = results::NewToken();
        crashed.Holder = results::NewToken();
        crashed.PackageHash = snapshot.Hash;
        crashed.FirstName = "Иван";
        crashed.LastName = "Петров";
        crashed.Machine = "pc";
        crashed.StartedAt = Scripted().Clock->Now().toMSecsSinceEpoch() - 60'000;
        // These are package indexes in the pupil's order: "Рим" first, then "Москва", then
        // "Париж".
        crashed.Progress.Asked = {2, 0, 1};
        store->BeginAttempt(crashed);
        results::TProgress progress;
        progress.Asked = {2, 0, 1};
        // The answers are numbered by the package and not by the pupil's order: question 3 gets
        // "Рим", question 1 "Минск", and question 3 is then changed to "Рима". Question 2 has no
        // row, so the test must resume there.
        store->RecordAnswer(crashed.Token, crashed.Holder, {0, 3, "Рим", true, false, 1}, progress);
        store->RecordAnswer(crashed.Token, crashed.Holder, {1, 1, "Минск", false, false, 2},
                            progress);
        store->RecordAnswer(crashed.Token, crashed.Holder, {2, 3, "Рима", false, false, 3},
                            progress);
    }
    // The question whether to go on comes while the test is starting, so its answer has to be
    // queued before the script runs.
    Scripted().Messages->PushAnswer(TModalResult::Yes);
    WithTester(
        [&](QWidget* tester) {
            EXPECT_EQ(Scripted().Messages->Last().Text, "Продолжить начатый тест?");
            // The attempt's order: Рим, Москва, Париж; Париж has no answer.
            EXPECT_EQ(Number(tester), "Вопрос 3 из 3");
            EXPECT_EQ(State().Test.TestQuestionIndex, 1);
            Type(tester, "AnswerEdit", "Париж");
            Tap(tester, "QuestionButton1");
            // The later of the two rows for this question wins, though the earlier one was the
            // right answer.
            EXPECT_EQ(Edited(tester), "Рима");
            Type(tester, "AnswerEdit", "Рим");
            Tap(tester, "QuestionButton2");
            EXPECT_EQ(Edited(tester), "Минск");
            Tap(tester, "FinishTestButton");
        },
        {Summary("На все вопросы есть ответ", "FinishButton"),
         ReadResults([](TfrmResult& results) { EXPECT_EQ(results.NRightEdit->text(), "2"); })});
    auto store = Store();
    const auto attempt = store->Attempt(crashed.Token);
    EXPECT_EQ(attempt->State, TAttemptState::Finished);
    // "Минск" is the one wrong answer left. It is listed as 1, its number in the package, although
    // the pupil saw it as question 2.
    EXPECT_EQ(attempt->Progress.WrongAnswers, " 1");
    EXPECT_EQ(attempt->Progress.Asked, (std::vector<std::int32_t>{2, 0, 1}));
    // A single attempt shows that the lost one was continued under its own token, and no new one
    // was begun beside it.
    EXPECT_EQ(store->Attempts().size(), 1u);
}

}  // namespace
}  // namespace kvelta::test
