// A test that draws its questions from groups, taken in the tester window:
// the pupil is asked the drawn ones only, counted and graded over them, the
// store keeps them as the attempt's list, and a test lost in a crash goes on
// with the same draw. Both flows, in order and at random.

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <optional>
#include <set>

#include "results/attempt_recorder.h"
#include "results/results_store.h"
#include "tester/finish_dialog.h"
#include "tester_helpers.h"

namespace kvelta::test {
namespace {

using results::TAttemptState;
using results::TResultsStore;

// Two groups of five completion questions, "Да" right for each: two drawn
// from "А", one from "Б".
TPacketInfo TwoGroups() {
    std::vector<TQuestProperties> questions;
    for (int i = 0; i < 10; ++i) {
        TQuestProperties question = Completion("Да");
        SetQuestionGroup(question, i < 5 ? W("А") : W("Б"));
        questions.push_back(std::move(question));
    }
    TPacketInfo packet = Packet(std::move(questions));
    packet.Settings.Draw = {{W("А"), 2}, {W("Б"), 1}};
    return packet;
}

QByteArray ReadAll(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString Number(QWidget* tester) { return ChildOf<QLabel>(tester, "QuestNumberLabel")->text(); }

struct TFlow {
    const char* Name;
    std::int32_t Navigation;  // 0 free, 1 forward only
    std::int32_t QuestionMode;
    const char* Pupil;  // each flow's own, to find its attempt in the store
};

const TFlow Flows[] = {
    {"forward, in order", 1, 0, "Анна"},
    {"forward, at random", 1, 1, "Борис"},
    {"free, in order", 0, 0, "Вера"},
    {"free, at random", 0, 1, "Глеб"},
};

class TesterDrawTest : public TTesterFixture {
protected:
    std::unique_ptr<TResultsStore> Store() {
        return TResultsStore::Open(DataPath("results.sqlite").toStdString());
    }

    // The attempt of `pupil` in the store.
    std::optional<results::TAttempt> AttemptOf(const char* pupil) {
        auto store = Store();
        for (const results::TAttempt& attempt : store->Attempts())
            if (attempt.FirstName == pupil) return store->Attempt(attempt.Token);
        return std::nullopt;
    }

    void Use(const TFlow& flow) {
        State().ProgramOptions.Navigation = flow.Navigation;
        State().ProgramOptions.QuestionMode = flow.QuestionMode;
    }

    // Answers "Да" to the question on the window and moves on; `shown` gets
    // its index, the number label is checked against its place.
    void AnswerShown(QWidget* tester, std::vector<int>& shown) {
        shown.push_back(State().Test.TestQuestionIndex);
        EXPECT_EQ(Number(tester), QStringLiteral("Вопрос %1 из 3").arg(shown.size()));
        Type(tester, "AnswerEdit", "Да");
        Press(tester, "NextButton");
    }

    // The free flow's summary, answered "FinishButton"; nothing in the other flow.
    static std::function<void(QWidget*)> EndSummary() {
        return [](QWidget* window) {
            if (qobject_cast<TFinishDialog*>(window))
                Press(window, "FinishButton");
            else
                Press(window, "Button1");  // the results window, already
        };
    }
};

TEST_F(TesterDrawTest, ThePupilIsAskedAndGradedOverTheDrawnQuestions) {
    State().ProgramOptions.AddToLog = true;
    for (const TFlow& flow : Flows) {
        SCOPED_TRACE(flow.Name);
        Use(flow);
        Load(TwoGroups());
        std::vector<int> shown;
        TModalScript script;
        script.Then(LogIn(flow.Pupil, "Петров")).Then([&](QWidget* tester) {
            QApplication::processEvents();
            for (int guard = 0; tester->isVisible() && guard < 3; ++guard)
                AnswerShown(tester, shown);
        });
        if (flow.Navigation == 0) script.Then(EndSummary());
        script
            .Then(ReadResults([](TfrmResult& results) {
                EXPECT_EQ(results.NRightEdit->text(), "3");
                // Three right of three asked is a five; over the ten of the
                // package it would be a two.
                EXPECT_EQ(results.OcenkaEdit->text(), "5");
            }))
            .Run([this] { Click("SpeedButton13"); });

        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(std::set<int>(shown.begin(), shown.end()).size(), 3u);
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](int i) { return i < 5; }), 2);
        if (flow.QuestionMode == 0) {
            EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
        }
        EXPECT_EQ(State().Test.Judged.size(), 3u);
        // The journal's row counts three questions, the three asked.
        const QStringList rows = QString::fromUtf8(ReadAll(DataPath("test-results.csv")))
                                     .split(u'\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(rows.isEmpty());
        const QStringList fields = rows.back().trimmed().split(u';');
        ASSERT_GT(fields.size(), 6);
        EXPECT_EQ(fields[3], QStringLiteral("\"%1\"").arg(flow.Pupil));
        EXPECT_EQ(fields[5], QStringLiteral("\"3\""));

        const auto attempt = AttemptOf(flow.Pupil);
        ASSERT_TRUE(attempt);
        EXPECT_EQ(attempt->State, TAttemptState::Finished);
        EXPECT_EQ(attempt->Progress.Asked, std::vector<std::int32_t>(shown.begin(), shown.end()));
        // The free flow keeps each change and the final answer; one per question here.
        EXPECT_EQ(Store()->Answers(attempt->Token).size(), 3u);
    }
}

TEST_F(TesterDrawTest, ALostTestGoesOnWithTheSameDraw) {
    for (const TFlow& flow : Flows) {
        SCOPED_TRACE(flow.Name);
        Use(flow);
        Load(TwoGroups());
        // First run: one answer, then the program is gone as in a crash.
        std::vector<int> before;
        TModalScript()
            .Then(LogIn(flow.Pupil, "Петров"))
            .Then([&](QWidget* tester) {
                QApplication::processEvents();
                AnswerShown(tester, before);
                before.push_back(State().Test.TestQuestionIndex);
                Tester().LeaveForEnd();
                Tester().reject();
            })
            .Run([this] { Click("SpeedButton13"); });
        const std::vector<std::int32_t> drawn = State().Test.Drawn;
        ASSERT_EQ(drawn.size(), 3u);

        Scripted().Messages->PushAnswer(TModalResult::Yes);
        std::vector<int> after;
        TModalScript script;
        script.Then(LogIn(flow.Pupil, "Петров")).Then([&](QWidget* tester) {
            QApplication::processEvents();
            EXPECT_EQ(Scripted().Messages->Last().Text, "Продолжить начатый тест?");
            EXPECT_EQ(State().Test.Drawn, drawn);
            // Goes on at the question left on the window, the second asked.
            EXPECT_EQ(State().Test.TestQuestionIndex, before.back());
            EXPECT_EQ(Number(tester), "Вопрос 2 из 3");
            if (flow.Navigation == 0) {
                // The free flow walks its whole order again from the start.
                Tester().GoToPosition(0);
            } else {
                after.push_back(before.front());
            }
            for (int guard = 0; tester->isVisible() && guard < 3 && after.size() < 3; ++guard)
                AnswerShown(tester, after);
        });
        if (flow.Navigation == 0) script.Then(EndSummary());
        script
            .Then(ReadResults([](TfrmResult& results) {
                EXPECT_EQ(results.NRightEdit->text(), "3");
                EXPECT_EQ(results.OcenkaEdit->text(), "5");
            }))
            .Run([this] { Click("SpeedButton13"); });

        ASSERT_EQ(after.size(), 3u);
        EXPECT_EQ(after[1], before.back());
        EXPECT_TRUE(std::is_permutation(after.begin(), after.end(), drawn.begin()));
        const auto attempt = AttemptOf(flow.Pupil);
        ASSERT_TRUE(attempt);
        EXPECT_EQ(attempt->State, TAttemptState::Finished);
        EXPECT_EQ(attempt->Resumed, 1);
        EXPECT_EQ(attempt->Progress.Asked, std::vector<std::int32_t>(after.begin(), after.end()));
    }
}

}  // namespace
}  // namespace kvelta::test
