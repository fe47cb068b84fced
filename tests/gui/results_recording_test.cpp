// The tester records each test in the results store beside the log, and a
// test the program lost (a kill, a power cut) goes on where it stood.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <cstdlib>

#include "model/packet_file.h"
#include "results/attempt_recorder.h"
#include "results/results_store.h"
#include "support/small_disk.h"
#include "tester_helpers.h"

namespace kvelta::test {
namespace {

using results::TAttempt;
using results::TAttemptState;
using results::TResultsStore;

// Four completion questions: "Да" is right for each.
TPacketInfo FourQuestions() {
    return Packet({Completion("Да", 1.5f), Completion("Да", 0.5f), Completion("Да", 2.0f),
                   Completion("Да", 0.25f)});
}

class ResultsRecordingTest : public TTesterFixture {
protected:
    std::string StoreFile() { return DataPath("results.sqlite").toStdString(); }
    std::unique_ptr<TResultsStore> Store() { return TResultsStore::Open(StoreFile()); }
    results::TPackageSnapshot Snapshot() {
        const TPacketInfo& packet = *State().CurrentPacket;
        return results::MakePackageSnapshot(packet, BuildPacketFile(packet, std::string(), '.'));
    }

    // What a tester killed after two answers leaves: question 3 on the
    // window with its hint opened, 90 seconds used.
    TAttempt LeaveCrashedAttempt() {
        auto store = Store();
        store->SavePackage(Snapshot());
        TAttempt attempt;
        attempt.Token = results::NewToken();
        attempt.Holder = results::NewToken();
        attempt.PackageHash = Snapshot().Hash;
        attempt.FirstName = "Иван";
        attempt.LastName = "Петров";
        attempt.Machine = "pc";
        attempt.StartedAt = Scripted().Clock->Now().toMSecsSinceEpoch() - 3'600'000;
        attempt.Progress.Asked = {0};
        store->BeginAttempt(attempt);
        results::TProgress progress;
        progress.Asked = {0, 1};
        progress.RightCount = 1;
        progress.Score = 1.5;
        store->RecordAnswer(attempt.Token, attempt.Holder, {0, 1, "да", true, false, 1}, progress);
        progress.Asked = {0, 1, 2};
        progress.WrongAnswers = " 2";
        progress.ElapsedMs = 90'000;
        store->RecordAnswer(attempt.Token, attempt.Holder, {1, 2, "нет", false, false, 2},
                            progress);
        progress.HintQuestion = 2;
        store->RecordProgress(attempt.Token, attempt.Holder, progress, 3);
        return attempt;
    }
};

TEST_F(ResultsRecordingTest, EveryAnswerOfAFinishedTestIsInTheFileBesideTheLog) {
    Load(FourQuestions());
    TakeTest([](QWidget* tester, int index) {
        Type(tester, "AnswerEdit", index == 1 ? "Нет «да»" : "да");
    });
    // The log option is off: the log is not touched, the store records anyway.
    EXPECT_FALSE(QFile::exists(State().LogFileName));

    auto store = Store();
    const auto attempts = store->Attempts();
    ASSERT_EQ(attempts.size(), 1u);
    const TAttempt& attempt = attempts[0];
    EXPECT_EQ(attempt.State, TAttemptState::Finished);
    EXPECT_EQ(attempt.FirstName, "Иван");
    EXPECT_EQ(attempt.Grade, "4");
    EXPECT_EQ(attempt.GradeRule, "finish");
    EXPECT_EQ(attempt.Progress.RightCount, 3);
    EXPECT_EQ(attempt.Progress.WrongAnswers, " 2");
    EXPECT_EQ(attempt.Progress.Asked, (std::vector<std::int32_t>{0, 1, 2, 3}));
    const auto answers = store->Answers(attempt.Token);
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[1].Answer, "Нет «да»");
    EXPECT_FALSE(answers[1].Right);
    EXPECT_TRUE(answers[3].Right);
    EXPECT_EQ(answers[3].QuestionNumber, 4);
    const auto package = store->Package(attempt.PackageHash);
    ASSERT_TRUE(package);
    EXPECT_EQ(package->Questions.size(), 4u);
    EXPECT_EQ(package->Questions[0].RightAnswer, "Да");
}

TEST_F(ResultsRecordingTest, AClosedTestIsKeptAsInterrupted) {
    Load(FourQuestions());
    TModalScript()
        .Then(LogIn("Иван", "Петров"))
        .Then([&](QWidget* tester) {
            Type(tester, "AnswerEdit", "да");
            Press(tester, "NextButton");
            Scripted().Messages->PushAnswer(TModalResult::Yes);  // "Прервать тестирование?"
            tester->close();
        })
        .Run([this] { Click("SpeedButton13"); });
    const auto attempts = Store()->Attempts();
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].State, TAttemptState::Interrupted);
    EXPECT_EQ(attempts[0].AnswerCount, 1);
}

TEST_F(ResultsRecordingTest, YesContinuesTheLostTestWhereItStood) {
    Load(FourQuestions());
    State().ProgramOptions.UseTime = true;
    State().ProgramOptions.TimeCount = 10;
    const TAttempt crashed = LeaveCrashedAttempt();
    Scripted().Messages->PushAnswer(TModalResult::Yes);
    std::vector<int> shown;
    TModalScript()
        .Then(LogIn("Иван", "Петров"))
        .Then([&](QWidget* tester) {
            EXPECT_EQ(Scripted().Messages->Last().Text, "Продолжить начатый тест?");
            EXPECT_EQ(State().ElapsedMinutes, 1);  // 90 s used
            EXPECT_TRUE(State().Test.HintUsed);
            AnswerAll(State(), &shown,
                      [](QWidget* w, int) { Type(w, "AnswerEdit", "да"); })(tester);
        })
        .Then(ReadResults([](TfrmResult& results) {
            // 1 before the crash, question 3 wrong by its hint, question 4 right.
            EXPECT_EQ(results.NRightEdit->text(), "2");
            // The weight answered before the crash counts: 1,5 + 0,25.
            EXPECT_EQ(results.TotalEdit->text(), "1,75");
            EXPECT_EQ(results.OcenkaEdit->text(), "2");
        }))
        .Run([this] { Click("SpeedButton13"); });
    EXPECT_EQ(shown, (std::vector<int>{2, 3}));
    EXPECT_EQ(State().Test.WrongAnswers, " 2 3");
    // The journal lists the questions judged before the crash too.
    EXPECT_EQ(State().Test.Judged, (std::vector<std::int32_t>{0, 1, 2, 3}));

    auto store = Store();
    const auto attempt = store->Attempt(crashed.Token);
    EXPECT_EQ(attempt->State, TAttemptState::Finished);
    EXPECT_EQ(attempt->Resumed, 1);
    const auto answers = store->Answers(crashed.Token);
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_TRUE(answers[2].HintUsed);
    EXPECT_EQ(store->Attempts().size(), 1u);
}

// A resumed timed test has only the time left that it had: the ten minutes
// end 510 s after the resume of a test that had used 90 s, and the time used
// is in the store every few seconds, not only at the answers.
TEST_F(ResultsRecordingTest, AResumedTimedTestGoesOnFromTheTimeItHadUsed) {
    Load(FourQuestions());
    State().ProgramOptions.UseTime = true;
    State().ProgramOptions.TimeCount = 10;
    const TAttempt crashed = LeaveCrashedAttempt();
    Scripted().Messages->PushAnswer(TModalResult::Yes);
    TModalScript()
        .Then(LogIn("Иван", "Петров"))
        .Then([&](QWidget* tester) {
            EXPECT_EQ(Tester().TimeLeftLabel->text(), "Осталось 8:30");
            PassSeconds(7);  // thinking, no answer
            const std::int64_t kept = Store()->Attempt(crashed.Token)->Progress.ElapsedMs;
            EXPECT_GT(kept, 97'000 - TimeSavedWithinMs);
            EXPECT_LE(kept, 97'000);
            PassSeconds(502);
            EXPECT_TRUE(tester->isVisible());
            EXPECT_EQ(Tester().TimeLeftLabel->text(), "Осталось 0:01 Время на исходе!");
            PassSeconds(1);
        })
        .Then(ReadResults([](TfrmResult& results) {
            // 1 before the crash; question 3 on the window, unanswered.
            EXPECT_EQ(results.NRightEdit->text(), "1");
        }))
        .Run([this] { Click("SpeedButton13"); });
    EXPECT_EQ(Scripted().Messages->Last().Text, "Время тестирования закончилось.");
    const auto attempt = Store()->Attempt(crashed.Token);
    EXPECT_EQ(attempt->State, TAttemptState::TimeLimit);
    EXPECT_EQ(attempt->Progress.ElapsedMs, 600'000);
    EXPECT_EQ(Store()->Answers(crashed.Token).size(), 3u);
}

TEST_F(ResultsRecordingTest, NoStartsAfreshAndKeepsTheLostTestAsInterrupted) {
    Load(FourQuestions());
    const TAttempt crashed = LeaveCrashedAttempt();
    Scripted().Messages->PushAnswer(TModalResult::No);
    const auto shown =
        TakeTest([](QWidget* w, int) { Type(w, "AnswerEdit", "да"); },
                 [](TfrmResult& results) { EXPECT_EQ(results.NRightEdit->text(), "4"); });
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3}));
    auto store = Store();
    EXPECT_EQ(store->Attempt(crashed.Token)->State, TAttemptState::Interrupted);
    ASSERT_EQ(store->Attempts().size(), 2u);
    EXPECT_EQ(store->Attempts()[1].State, TAttemptState::Finished);
}

TEST_F(ResultsRecordingTest, AnUnreachableServerLeavesTheAnswersWaitingInTheFile) {
    Load(FourQuestions());
    // A server socket that is not there: refused at once.
    State().ProgramOptions.ResultsStore =
        "host=" + TempPath("no-server").toStdString() + " dbname=kvelta user=kvelta";
    TModalScript()
        .Then(LogIn("Иван", "Петров"))
        .Then([&](QWidget* tester) {
            auto* notice = ChildOf<QLabel>(tester, "StoreNoticeLabel");
            EXPECT_TRUE(notice->isVisible());
            EXPECT_TRUE(notice->text().startsWith("Сервер результатов недоступен"));
            AnswerAll(State(), nullptr,
                      [](QWidget* w, int) { Type(w, "AnswerEdit", "да"); })(tester);
        })
        .Then(ReadResults())
        .Run([this] { Click("SpeedButton13"); });
    // No error box: the line on the window was all.
    EXPECT_TRUE(Scripted().Messages->Shown().empty());
    auto store = Store();
    const auto waiting = store->WaitingAttempts();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].State, TAttemptState::Finished);
    EXPECT_EQ(waiting[0].AnswerCount, 4);
}

// A pupil's machine whose options still name the school's server: nothing is
// sent there (the class service is the only writer), the pupil is told so on
// the window, and the result stays in the file beside the log, not waiting
// for that server.
TEST_F(ResultsRecordingTest, APupilMachineWithAServerStoreIsToldToUseTheClassService) {
    Load(FourQuestions());
    State().ProgramOptions.StudentMode = true;
    State().ProgramOptions.ResultsStore =
        "host=" + TempPath("no-server").toStdString() + " dbname=kvelta user=kvelta";
    TModalScript()
        .Then(LogIn("Иван", "Петров"))
        .Then([&](QWidget* tester) {
            auto* notice = ChildOf<QLabel>(tester, "StoreNoticeLabel");
            EXPECT_TRUE(notice->isVisible());
            EXPECT_TRUE(notice->text().contains("сервер класса")) << notice->text().toStdString();
            EXPECT_TRUE(notice->text().contains("«Подключиться к классу...»"));
            AnswerAll(State(), nullptr,
                      [](QWidget* w, int) { Type(w, "AnswerEdit", "да"); })(tester);
        })
        .Then(ReadResults())
        .Run([this] { Click("SpeedButton13"); });
    EXPECT_TRUE(Scripted().Messages->Shown().empty());
    auto store = Store();
    EXPECT_TRUE(store->WaitingAttempts().empty());
    ASSERT_EQ(store->Attempts().size(), 1u);
    EXPECT_EQ(store->Attempts()[0].State, TAttemptState::Finished);
    EXPECT_EQ(store->Attempts()[0].AnswerCount, 4);
}

// The folder of test.log mounted read-only (as a full or locked-down disk
// would leave it): neither the store nor the journal can be written, so the
// results window says the result was not saved and stays until "Закрыть".
TEST_F(ResultsRecordingTest, AResultKeptNowhereIsSaidSoAndStaysOnTheScreen) {
    kvelta::testing::TSmallDisk disk("gui_read_only", true);
    if (!disk.Available()) GTEST_SKIP() << "mounting a small file system needs root";
    Load(FourQuestions());
    State().ProgramOptions.AddToLog = true;
    State().LogFileName = QString::fromStdString((disk.Dir() / "test.log").string());
    bool checked = false;
    TModalScript()
        .Then(LogIn("Иван", "Петров"))
        .Then([&](QWidget* tester) {
            auto* notice = ChildOf<QLabel>(tester, "StoreNoticeLabel");
            EXPECT_TRUE(notice->isVisible());
            EXPECT_TRUE(notice->text().startsWith("Ответы не сохраняются"))
                << notice->text().toStdString();
            EXPECT_FALSE(notice->text().contains("журнал ведётся"));
            AnswerAll(State(), nullptr,
                      [](QWidget* w, int) { Type(w, "AnswerEdit", "да"); })(tester);
        })
        .Then([&](QWidget* window) {
            auto* results = qobject_cast<TfrmResult*>(window);
            ASSERT_NE(results, nullptr);
            EXPECT_EQ(results->OcenkaEdit->text(), "5");
            EXPECT_TRUE(results->NotSavedLabel->isVisible());
            EXPECT_TRUE(results->NotSavedLabel->text().startsWith(
                "Результат не сохранён: не записаны ни файл результатов на этом компьютере, ни "
                "журнал"))
                << results->NotSavedLabel->text().toStdString();
            EXPECT_TRUE(results->NotSavedLabel->text().contains("сообщите учителю"));
            // Neither a stray Esc nor the close box takes the result away.
            QTest::keyClick(results, Qt::Key_Escape);
            results->close();
            EXPECT_TRUE(results->isVisible());
            checked = true;
            Press(window, "Button1");
        })
        .Run([this] { Click("SpeedButton13"); });
    EXPECT_TRUE(checked);
    EXPECT_FALSE(Results().isVisible());
    EXPECT_FALSE(QFile::exists(State().LogFileName));

    // The next test writes where it can: the window says nothing then.
    State().LogFileName = DataPath("test.log");
    TakeTest([](QWidget* w, int) { Type(w, "AnswerEdit", "да"); },
             [](TfrmResult& results) { EXPECT_FALSE(results.NotSavedLabel->isVisible()); });
}

// The store takes the result, but a file beside it cannot be written (a
// folder of that name stands in its place, as a locked-down or broken disk
// leaves it): the window names what is missing and where the result is, and
// stays until "Закрыть". The time limit writes no log line, so a blocked log
// says nothing then.
TEST_F(ResultsRecordingTest, AFileTheResultMissesIsNamedAndTheResultStays) {
    struct TCase {
        bool LogBlocked;
        bool JournalBlocked;
        bool ByTimeLimit;
        QString Missing;   // what the text says was not written ("" when it says nothing)
        QStringList Kept;  // what it says holds the result
    };
    const QList<TCase> cases = {
        {true, false, false, "журнал test.log", {"файле результатов", "журнале test-results.csv"}},
        {false, true, false, "журнал test-results.csv", {"файле результатов", "журнале test.log"}},
        {true, true, false, "журнал test.log и журнал test-results.csv", {"файле результатов"}},
        {true, false, true, "", {}},
        {false, true, true, "журнал test-results.csv", {"файле результатов"}},
    };
    Load(FourQuestions());
    State().ProgramOptions.AddToLog = true;
    int round = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(round);
        const QString folder = DataPath(QStringLiteral("round%1").arg(++round));
        ASSERT_TRUE(QDir().mkpath(folder));
        State().LogFileName = folder + "/test.log";
        if (c.LogBlocked) {
            ASSERT_TRUE(QDir().mkpath(folder + "/test.log"));
        }
        if (c.JournalBlocked) {
            ASSERT_TRUE(QDir().mkpath(folder + "/test-results.csv"));
        }
        State().ProgramOptions.UseTime = c.ByTimeLimit;
        State().ProgramOptions.TimeCount = c.ByTimeLimit ? 1 : 0;
        bool checked = false;
        TModalScript()
            .Then(LogIn("Иван", "Петров"))
            .Then([&](QWidget* tester) {
                if (c.ByTimeLimit) {
                    Type(tester, "AnswerEdit", "да");
                    PassSeconds(60);
                } else {
                    AnswerAll(State(), nullptr,
                              [](QWidget* w, int) { Type(w, "AnswerEdit", "да"); })(tester);
                }
            })
            .Then([&](QWidget* window) {
                auto* results = qobject_cast<TfrmResult*>(window);
                ASSERT_NE(results, nullptr);
                const QString text = results->NotSavedLabel->text();
                if (c.Missing.isEmpty()) {
                    EXPECT_FALSE(results->NotSavedLabel->isVisible()) << text.toStdString();
                } else {
                    EXPECT_TRUE(results->NotSavedLabel->isVisible());
                    EXPECT_TRUE(text.startsWith("Результат не записан в " + c.Missing))
                        << text.toStdString();
                    for (const QString& kept : c.Kept)
                        EXPECT_TRUE(text.section("но сохранён в", 1).contains(kept))
                            << text.toStdString();
                    EXPECT_TRUE(text.contains(folder)) << text.toStdString();
                    EXPECT_TRUE(text.contains("Сообщите учителю"));
                    QTest::keyClick(results, Qt::Key_Escape);
                    results->close();
                    EXPECT_TRUE(results->isVisible());
                }
                checked = true;
                Press(window, "Button1");
            })
            .Run([this] { Click("SpeedButton13"); });
        EXPECT_TRUE(checked);
        EXPECT_FALSE(Results().isVisible());
        // Whatever could be written was.
        EXPECT_EQ(QFileInfo(folder + "/test.log").isFile(), !c.LogBlocked && !c.ByTimeLimit);
        EXPECT_EQ(QFileInfo(folder + "/test-results.csv").isFile(), !c.JournalBlocked);
    }
}

// Pixels of the page as the window lays it out whose colour is near `colour`.
int PixelsOfColour(QTextDocument& document, QColor colour) {
    QImage page(document.size().toSize(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    document.drawContents(&painter);
    painter.end();
    int count = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                24)
                ++count;
        }
    return count;
}

// "Статистика" shows the class's results of the open package from the same
// store, saves the page on request and closes with Esc; before any test it
// says there is nothing yet and makes no file.
TEST_F(ResultsRecordingTest, StatisticsShowTheClassResultsOfTheOpenPackage) {
    Load(FourQuestions());
    Main().SetCommandEnabled("SpeedButton11", true);
    Click("SpeedButton11");
    ASSERT_EQ(Scripted().Messages->Shown().size(), 1u);
    EXPECT_TRUE(Scripted().Messages->Last().Text.contains("ещё нет результатов"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(StoreFile())));

    TakeTest([](QWidget* w, int) { Type(w, "AnswerEdit", "да"); });
    TakeTest([](QWidget* w, int index) { Type(w, "AnswerEdit", index < 2 ? "да" : "нет"); }, {},
             "Анна", "Белова");
    // Another package's results stay out of this one's report.
    Load(Packet({Completion("Да", 1.0f)}, "История"));
    TakeTest([](QWidget* w, int) { Type(w, "AnswerEdit", "да"); }, {}, "Олег", "Чужой");
    Load(FourQuestions());
    Main().SetCommandEnabled("SpeedButton11", true);

    const QString saved = TempPath("report.html");
    Scripted().Files->PushFileName(saved);
    bool shown = false;
    TModalScript()
        .Then([&](QWidget* window) {
            shown = true;
            ASSERT_EQ(window->objectName(), "frmStatistics");
            EXPECT_EQ(window->windowTitle(), "Квелта - Статистика: География");
            const QString page = ChildOf<QTextBrowser>(window, "ReportBrowser")->toPlainText();
            EXPECT_TRUE(page.contains("Петров")) << page.toStdString();
            EXPECT_TRUE(page.contains("Белова"));
            EXPECT_FALSE(page.contains("Чужой"));
            // The grade chart is drawn, not shown as its labels' loose words:
            // Петров's "5" is a green bar.
            EXPECT_FALSE(page.contains("«5»")) << page.toStdString();
            EXPECT_GT(PixelsOfColour(*ChildOf<QTextBrowser>(window, "ReportBrowser")->document(),
                                     QColor(0x3f, 0x8f, 0x3f)),
                      1000);
            Press(window, "SaveButton");
            EXPECT_TRUE(window->isVisible());
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(ChildOf<QTextBrowser>(window, "ReportBrowser"), &esc);
            EXPECT_FALSE(window->isVisible());
        })
        .Run([this] { Click("SpeedButton11"); });
    EXPECT_TRUE(shown);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(html.contains("Белова"));
    EXPECT_TRUE(html.contains("<html") || html.contains("<!DOCTYPE"))
        << html.left(200).toStdString();
}

// An attempt the journal could not hold (a grade typed as markup, more right
// answers than the package has questions) is one damaged row: the window
// shows it, escaped, and the class around it.
TEST_F(ResultsRecordingTest, StatisticsShowADamagedRowAndTheRestOfTheClass) {
    Load(FourQuestions());
    TakeTest([](QWidget* w, int) { Type(w, "AnswerEdit", "да"); });
    {
        auto store = Store();
        store->SavePackage(Snapshot());
        struct Bad {
            const char* surname;
            int right;
            const char* grade;
        };
        for (const Bad& bad : {Bad{"Белова", 3, "<b>5</b>"}, Bad{"Орлова", 12, "5"}}) {
            TAttempt attempt;
            attempt.Token = results::NewToken();
            attempt.Holder = results::NewToken();
            attempt.PackageHash = Snapshot().Hash;
            attempt.FirstName = "Анна";
            attempt.LastName = bad.surname;
            attempt.Machine = "pc";
            attempt.StartedAt = Scripted().Clock->Now().toMSecsSinceEpoch();
            attempt.Progress.Asked = {0, 1, 2, 3};
            store->BeginAttempt(attempt);
            results::TProgress progress = attempt.Progress;
            progress.RightCount = bad.right;
            store->EndAttempt(attempt.Token, attempt.Holder, TAttemptState::Finished,
                              attempt.StartedAt + 60'000, progress, bad.grade, "");
        }
    }
    Main().SetCommandEnabled("SpeedButton11", true);
    bool shown = false;
    TModalScript()
        .Then([&](QWidget* window) {
            shown = true;
            ASSERT_EQ(window->objectName(), "frmStatistics");
            const QString page = ChildOf<QTextBrowser>(window, "ReportBrowser")->toPlainText();
            EXPECT_TRUE(page.contains("Петров")) << page.toStdString();
            EXPECT_TRUE(page.contains("Учеников 1")) << page.toStdString();
            EXPECT_TRUE(page.contains("Повреждённых строк 2")) << page.toStdString();
            // Shown as the characters typed, not taken for markup.
            EXPECT_TRUE(page.contains("«<b>5</b>»")) << page.toStdString();
            EXPECT_TRUE(page.contains("Орлова"));
            EXPECT_TRUE(page.contains("«12» — вне допустимого (от 0 до 4)")) << page.toStdString();
            window->close();
        })
        .Run([this] { Click("SpeedButton11"); });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(Scripted().Messages->Shown().empty());
}

// A log copied beside the store from another machine: the window says what
// was found instead of showing the few results recorded beside it since.
TEST_F(ResultsRecordingTest, StatisticsOverAForeignLogSayWhatToDo) {
    Load(FourQuestions());
    TakeTest([](QWidget* w, int) { Type(w, "AnswerEdit", "да"); });
    {
        QFile wal(QString::fromStdString(StoreFile() + "-wal"));
        ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
        wal.write(QByteArray(4096, 'x'));
    }
    Main().SetCommandEnabled("SpeedButton11", true);
    // No statistics window may open (one that did is closed, and counted as
    // not expected).
    TModalScript().Run([this] { Click("SpeedButton11"); });
    ASSERT_EQ(Scripted().Messages->Shown().size(), 1u);
    const QString text = Scripted().Messages->Last().Text;
    EXPECT_TRUE(text.contains("повреждённый журнал")) << text.toStdString();
    EXPECT_TRUE(text.contains("перенесите")) << text.toStdString();
}

// A school server that cannot be reached: the teacher is told what to do,
// with the server's own words after it, and nothing is written beside the log.
TEST_F(ResultsRecordingTest, StatisticsFromAServerThatIsAwaySaysWhatToDo) {
    Load(FourQuestions());
    State().ProgramOptions.ResultsStore =
        "postgresql://kvelta@127.0.0.1:1/kvelta?connect_timeout=2";
    Main().SetCommandEnabled("SpeedButton11", true);
    TModalScript().Run([this] { Click("SpeedButton11"); });
    ASSERT_EQ(Scripted().Messages->Shown().size(), 1u);
    const QString text = Scripted().Messages->Last().Text;
    EXPECT_TRUE(text.startsWith("Статистику показать нельзя: сервер результатов недоступен."))
        << text.toStdString();
    EXPECT_TRUE(text.contains("«База результатов»"));
    EXPECT_TRUE(text.contains("Подробности: ")) << text.toStdString();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(StoreFile())));
}

}  // namespace
}  // namespace kvelta::test
