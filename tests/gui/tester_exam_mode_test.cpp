// Exam mode through the real windows (offscreen): the tester sits in a window
// that covers the screen, frameless and on top, with the student's name and
// the time left; Esc and the close request leave the test running; only the
// teacher's password ends it early, and the journal and the results store
// (with the losses of focus) say so. Holding the
// keyboard and pointer, and the window manager's part, are checked under
// Xvfb and openbox by tests/x11/exam_mode.sh.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QWindow>

#include "model/packet_file.h"
#include "platform/qt/help_viewer.h"
#include "platform/qt/ui_services.h"
#include "report/class_report.h"
#include "report/store_report.h"
#include "results/results_store.h"
#include "settings/options.h"
#include "settings/teacher_password_dialog.h"
#include "tester/exam_lock.h"
#include "tester/results_journal.h"
#include "tester_helpers.h"

namespace kvelta::test {
namespace {

class ExamModeTest : public TTesterFixture {
protected:
    void SetUp() override {
        TTesterFixture::SetUp();
        TOptions& options = State().ProgramOptions;
        options.ExamMode = true;
        options.AddToLog = true;
        options.UseTime = true;
        options.TimeCount = 15;
        options.PassString = HashPassword(W("учитель"));
        Load(Packet({SelectText({"Париж", "Лондон"}, "1"), Completion("Москва")}));
    }

    QString Journal() {
        QFile file(DataPath(QString::fromLatin1(JournalFileName)));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll());
    }

    // Runs the event loop until `done` or five seconds have passed.
    static bool WaitFor(const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    // The teacher's password dialog's driver: types `password` and presses OK,
    // or presses "Отмена" when none is given.
    std::function<void(QWidget*)> Teacher(std::optional<QString> password, bool* seen) {
        return [this, password, seen](QWidget* window) {
            auto* dialog = qobject_cast<TTeacherPasswordDlg*>(window);
            ASSERT_NE(dialog, nullptr) << window->objectName().toStdString();
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Введите пароль учителя"));
            if (seen) *seen = true;
            if (!password) {
                Press(window, "CancelButton");
                return;
            }
            const std::size_t messages = Scripted().Messages->Shown().size();
            Type(window, "Password", *password);
            Press(window, "OkButton");
            if (window->isVisible()) {
                // A wrong password is said, and the dialog asks again.
                EXPECT_EQ(Scripted().Messages->Shown().size(), messages + 1);
                EXPECT_EQ(Scripted().Messages->Last().Text,
                          QStringLiteral("Пароль неверный. Тест продолжается."));
                Press(window, "CancelButton");
            }
        };
    }
};

TEST_F(ExamModeTest, TheTesterCoversTheScreenAndOnlyTheTeachersPasswordEndsItEarly) {
    bool cancelled = false, refused = false, accepted = false;
    TModalScript()
        .Then(LogIn(QStringLiteral("Иван"), QStringLiteral("Петров")))
        .Then([&](QWidget* screen) {
            ASSERT_EQ(screen->objectName(), QStringLiteral("ExamScreen"));
            EXPECT_TRUE(screen->isWindow());
            EXPECT_TRUE(screen->windowFlags() & Qt::FramelessWindowHint);
            EXPECT_TRUE(screen->windowFlags() & Qt::WindowStaysOnTopHint);
            EXPECT_EQ(screen->geometry(), QGuiApplication::primaryScreen()->geometry());
            // The tester is inside it, whole, below the bar.
            EXPECT_TRUE(Tester().isVisible());
            EXPECT_EQ(Tester().window(), screen);
            WaitFor([&] { return Tester().y() > 0; });
            EXPECT_TRUE(screen->rect().contains(Tester().geometry()));
            EXPECT_GE(Tester().y(),
                      ChildOf<QLabel>(screen, "ExamStudentLabel")->parentWidget()->height());
            EXPECT_EQ(ChildOf<QLabel>(screen, "ExamStudentLabel")->text(),
                      QStringLiteral("Иван Петров"));
            EXPECT_EQ(ChildOf<QLabel>(screen, "ExamTimeLabel")->text(),
                      QStringLiteral("Осталось 15:00"));
            Scripted().Clock->Advance(4 * 60);
            EXPECT_TRUE(WaitFor([&] {
                return ChildOf<QLabel>(screen, "ExamTimeLabel")->text() ==
                       QStringLiteral("Осталось 11:00");
            }));

            // Esc on the tester, Esc and the close request on the screen: the test goes on.
            for (QWidget* target : {static_cast<QWidget*>(&Tester()), screen}) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(target, &press);
            }
            EXPECT_TRUE(Tester().isVisible());
            screen->close();  // asks for the password; "Отмена" goes back to the test
            EXPECT_TRUE(WaitFor([&] { return cancelled; }));
            EXPECT_TRUE(screen->isVisible());
            EXPECT_TRUE(Tester().isVisible());

            Press(screen, "ExamLeaveButton");  // a wrong password
            EXPECT_TRUE(refused);
            EXPECT_TRUE(Tester().isVisible());
            EXPECT_EQ(Journal(), QString());
            Scripted().Monotonic->Step(TPasswordWaits::FirstWaitMs);  // the wait after it

            Press(screen, "ExamLeaveButton");  // the teacher's
            EXPECT_TRUE(accepted);
            EXPECT_FALSE(Tester().isVisible());
            EXPECT_FALSE(screen->isVisible());
        })
        .Then(Teacher(std::nullopt, &cancelled))
        .Then(Teacher(QStringLiteral("ученик"), &refused))
        .Then(Teacher(QStringLiteral("учитель"), &accepted))
        .Run([this] { Click("SpeedButton13"); });

    // No results window and no log line; the journal records the interruption.
    EXPECT_FALSE(Results().isVisible());
    EXPECT_FALSE(QFile::exists(DataPath(QStringLiteral("Test.log"))));
    EXPECT_TRUE(Journal().contains(QStringLiteral("\"прервано учителем\"")));
    EXPECT_FALSE(Main().Timer1->isActive());
    // The tester is its own window again for the next test.
    EXPECT_TRUE(Tester().isWindow());
    EXPECT_EQ(Tester().parentWidget(), &Main());
}

TEST_F(ExamModeTest, ATestTheTeacherEndsIsInterruptedInTheStoreWithItsFocusLosses) {
    bool accepted = false;
    TModalScript()
        .Then(LogIn(QStringLiteral("Иван"), QStringLiteral("Петров")))
        .Then([&](QWidget* screen) {
            Choose(&Tester(), "OptionRadio1");
            Press(&Tester(), "NextButton");
            // Another program takes the focus, twice, a few seconds apart.
            for (int loss = 0; loss < 2; ++loss) {
                Scripted().Clock->Advance(5);
                emit qApp->applicationStateChanged(Qt::ApplicationActive);
                emit qApp->applicationStateChanged(Qt::ApplicationInactive);
            }
            Press(screen, "ExamLeaveButton");
            EXPECT_TRUE(accepted);
        })
        .Then(Teacher(QStringLiteral("учитель"), &accepted))
        .Run([this] { Click("SpeedButton13"); });

    const auto store =
        results::TResultsStore::Open(DataPath(QStringLiteral("results.sqlite")).toStdString());
    const auto attempts = store->Attempts();
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].State, results::TAttemptState::Interrupted);
    EXPECT_EQ(attempts[0].AnswerCount, 1);
    EXPECT_EQ(store->FocusLosses(attempts[0].Token).size(), 2u);
    EXPECT_EQ(store->FocusLosses(attempts[0].Token), State().Test.FocusLostAt);
    EXPECT_TRUE(Journal().contains(QStringLiteral("окно теста теряло фокус: 10:30:05, 10:30:10")));
}

TEST_F(ExamModeTest, AFinishedTestEndsTheLockBeforeTheResultsAreShown) {
    TModalScript()
        .Then(LogIn(QStringLiteral("Иван"), QStringLiteral("Петров")))
        .Then([&](QWidget* screen) {
            ASSERT_EQ(screen->objectName(), QStringLiteral("ExamScreen"));
            for (int guard = 0; Tester().isVisible() && guard < 5; ++guard)
                Press(&Tester(), "NextButton");
        })
        .Then(ReadResults([&](TfrmResult& results) {
            // The exam screen is gone, so nothing hides the results.
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->objectName() == QStringLiteral("ExamScreen")) {
                    EXPECT_FALSE(window->isVisible());
                }
            }
            EXPECT_EQ(results.NEdit->text(), QStringLiteral("2"));
        }))
        .Run([this] { Click("SpeedButton13"); });
    EXPECT_TRUE(Journal().contains(QStringLiteral("\"все вопросы\"")));
    EXPECT_TRUE(Tester().isWindow());

    // Without exam mode the next test is the ordinary window.
    State().ProgramOptions.ExamMode = false;
    TModalScript()
        .Then(LogIn(QStringLiteral("Анна"), QStringLiteral("Смирнова")))
        .Then([&](QWidget* window) {
            EXPECT_EQ(window, &Tester());
            EXPECT_TRUE(Tester().isWindow());
            for (int guard = 0; Tester().isVisible() && guard < 5; ++guard)
                Press(&Tester(), "NextButton");
        })
        .Then(ReadResults())
        .Run([this] { Click("SpeedButton13"); });
}

// Guessing the teacher's password takes ever longer: each wrong try makes the
// next one wait twice as long (the stepped clock, never a real wait), a try
// too early is not even looked at, closing the dialog does not start the
// count afresh, and the wrong tries are kept with the attempt.
TEST_F(ExamModeTest, EachWrongTeachersPasswordMakesTheNextTryWaitLonger) {
    bool done = false;
    TModalScript()
        .Then(LogIn(QStringLiteral("Иван"), QStringLiteral("Петров")))
        .Then([&](QWidget* screen) {
            Press(screen, "ExamLeaveButton");  // two wrong tries, then "Отмена"
            EXPECT_TRUE(Tester().isVisible());
            Press(screen, "ExamLeaveButton");  // asked again: the wait goes on
            EXPECT_TRUE(done);
            EXPECT_FALSE(Tester().isVisible());
        })
        .Then([&](QWidget* window) {
            auto* dialog = qobject_cast<TTeacherPasswordDlg*>(window);
            ASSERT_NE(dialog, nullptr);
            EXPECT_FALSE(dialog->WaitLabel->isVisible());
            const std::size_t messages = Scripted().Messages->Shown().size();
            Type(window, "Password", QStringLiteral("ученик"));
            Press(window, "OkButton");
            EXPECT_EQ(Scripted().Messages->Shown().size(), messages + 1);
            EXPECT_TRUE(dialog->WaitLabel->isVisible());
            EXPECT_EQ(dialog->WaitLabel->text(), QStringLiteral("Следующая попытка через 1 с"));

            // Too early, even with the right password: not checked, nothing said.
            Scripted().Monotonic->Step(999);
            dialog->Password->clear();
            Type(window, "Password", QStringLiteral("учитель"));
            Press(window, "OkButton");
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(Scripted().Messages->Shown().size(), messages + 1);
            EXPECT_EQ(dialog->Password->text(), QStringLiteral("учитель"));

            Scripted().Clock->Advance(1);  // the wall clock and the monotonic one
            dialog->Password->clear();
            Type(window, "Password", QStringLiteral("ученик"));
            Press(window, "OkButton");
            EXPECT_EQ(Scripted().Messages->Shown().size(), messages + 2);
            EXPECT_EQ(dialog->WaitLabel->text(), QStringLiteral("Следующая попытка через 2 с"));
            Scripted().Monotonic->Step(500);
            dialog->UpdateWait();
            EXPECT_EQ(dialog->WaitLabel->text(), QStringLiteral("Следующая попытка через 2 с"));
            Press(window, "CancelButton");
        })
        .Then([&](QWidget* window) {
            auto* dialog = qobject_cast<TTeacherPasswordDlg*>(window);
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(dialog->WaitLabel->isVisible());
            EXPECT_EQ(dialog->WaitLabel->text(), QStringLiteral("Следующая попытка через 2 с"));
            Scripted().Monotonic->Step(1500);
            Type(window, "Password", QStringLiteral("учитель"));
            Press(window, "OkButton");
            done = !window->isVisible();
        })
        .Run([this] { Click("SpeedButton13"); });
    EXPECT_TRUE(done);

    const auto store =
        results::TResultsStore::Open(DataPath(QStringLiteral("results.sqlite")).toStdString());
    const auto attempts = store->Attempts();
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(store->TeacherPasswordFailures(attempts[0].Token).size(), 2u);
    // The right password starts the next count from the first wait.
    EXPECT_EQ(State().TeacherPasswordWaits.WrongTries(), 0);
}

// The hint opened during an exam test stands in front of the exam screen: a
// window the window system knows as the exam screen's own (dialog-typed, so
// that X11 gets WM_TRANSIENT_FOR and a window manager keeps it above its
// owner), shown and active, not left behind while the question already
// counts as hinted.
TEST_F(ExamModeTest, TheHintStandsInFrontOfTheExamScreen) {
    State().Services.Help = MakeQtHelp();
    State().ProgramOptions.UseHelp = true;
    State().StartDir = TempDir();
    {
        QFile page(TempPath(QStringLiteral("geo.html")));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html><body><p><a name=\"12\"></a>Столица России</p></body></html>");
    }
    TQuestProperties hinted = Completion("Москва");
    hinted.HelpFile = "geo.hlp";
    hinted.HelpContext = "12";
    Load(Packet({hinted}));
    bool seen = false;
    TModalScript()
        .Then(LogIn(QStringLiteral("Иван"), QStringLiteral("Петров")))
        .Then([&](QWidget* screen) {
            Scripted().Messages->PushAnswer(TModalResult::Yes);  // the hint's price, asked first
            Press(&Tester(), "HelpButton");
            ProcessEvents();
            THelpViewer* viewer = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* v = qobject_cast<THelpViewer*>(widget)) viewer = v;
            ASSERT_NE(viewer, nullptr);
            seen = true;
            EXPECT_TRUE(State().Test.HintUsed);
            EXPECT_TRUE(viewer->isVisible());
            ASSERT_NE(viewer->windowHandle(), nullptr);
            EXPECT_EQ(viewer->windowHandle()->transientParent(), screen->windowHandle());
            EXPECT_EQ(viewer->windowHandle()->type(), Qt::Dialog);
            EXPECT_EQ(QApplication::activeWindow(), viewer);
            Type(&Tester(), "AnswerEdit", QStringLiteral("Москва"));
            Press(screen, "ExamLeaveButton");
        })
        .Then(Teacher(QStringLiteral("учитель"), nullptr))
        .Run([this] { Click("SpeedButton13"); });
    EXPECT_TRUE(seen);
}

// The picture viewer, made at start-up as a dialog of the main window (which
// the exam screen hides), belongs to the exam screen while a test runs, so
// a window manager keeps it in front.
TEST_F(ExamModeTest, ThePictureViewerStandsInFrontOfTheExamScreen) {
    WritePicture(TempPath("red.png"), Qt::red, {640, 480});
    WritePicture(TempPath("blue.png"), Qt::blue);
    Load(Packet({SelectPicture({"red.png", "blue.png", "", "", "", ""}, "1")}));
    bool seen = false;
    QWidget* exam = nullptr;
    TModalScript()
        .Then(LogIn(QStringLiteral("Иван"), QStringLiteral("Петров")))
        .Then([&](QWidget* screen) {
            exam = screen;
            DoubleClick(ChildOf<QWidget>(&Tester(), "PictureImage1"));
            Press(screen, "ExamLeaveButton");
        })
        .Then([&](QWidget* viewer) {
            ASSERT_EQ(viewer, Forms().PictureViewer);
            seen = true;
            ASSERT_NE(viewer->windowHandle(), nullptr);
            EXPECT_TRUE(viewer->windowHandle()->isVisible());
            EXPECT_EQ(viewer->windowHandle()->type(), Qt::Dialog);
            const QWindow* owner = viewer->windowHandle()->transientParent();
            while (owner && owner != exam->windowHandle()) owner = owner->transientParent();
            EXPECT_EQ(owner, exam->windowHandle());
            viewer->close();
        })
        .Then(Teacher(QStringLiteral("учитель"), nullptr))
        .Run([this] { Click("SpeedButton13"); });
    EXPECT_TRUE(seen);
}

// The proctor reads on the exam screen what the program cannot hold: only
// under Wayland outside the kiosk session.
TEST(ExamLimits, AreToldUnderWaylandOutsideTheKiosk) {
    struct {
        const char* platform;
        const char* session;
        bool told;
    } const cases[] = {
        {"xcb", "", false},
        {"offscreen", "", false},
        {"wayland", "", true},
        {"wayland-egl", "", true},
        {"wayland", "wayland-kiosk", false},
        {"wayland", "x11-kiosk", true},
    };
    for (const auto& c : cases) {
        const QString notice =
            ExamLimitsNotice(QString::fromLatin1(c.platform), QString::fromLatin1(c.session));
        EXPECT_EQ(!notice.isEmpty(), c.told) << c.platform << " " << c.session;
        if (c.told) {
            EXPECT_TRUE(notice.contains(QStringLiteral("Alt+Tab")));
        }
    }
}

// The program made to end during an exam test (a signal it does not refuse
// any longer): the journal says so, with the focus losses and no grade, and
// the attempt stays open in the store, where the statistics show it. At the
// next start "Нет" to continuing needs the teacher's password (without it the
// test goes on), the journal gets no second row for the same closing, and
// with the password the old attempt is kept as closed and a fresh one begins.
TEST_F(ExamModeTest, AProgramEndedDuringATestLeavesTheAttemptForTheTeacher) {
    const auto store = [this] {
        return results::TResultsStore::Open(
            DataPath(QStringLiteral("results.sqlite")).toStdString());
    };
    const auto closedRows = [this] {
        return Journal().count(QStringLiteral("\"программа закрыта"));
    };

    TModalScript()
        .Then(LogIn(QStringLiteral("Иван"), QStringLiteral("Петров")))
        .Then([&](QWidget*) {
            Choose(&Tester(), "OptionRadio1");
            Press(&Tester(), "NextButton");
            Scripted().Clock->Advance(5);
            emit qApp->applicationStateChanged(Qt::ApplicationActive);
            emit qApp->applicationStateChanged(Qt::ApplicationInactive);
            Scripted().Clock->Advance(5);
            Tester().LeaveForEnd();
            // As the program ends, every message loop returns.
            Tester().reject();
        })
        .Run([this] { Click("SpeedButton13"); });
    EXPECT_EQ(closedRows(), 1);
    EXPECT_TRUE(Journal().contains(QStringLiteral(
        ";\"1\";\"1\";\"\";\"\";\"программа закрыта; окно теста теряло фокус: 10:30:05\";")))
        << Journal().toStdString();
    {
        const auto attempts = store()->Attempts();
        ASSERT_EQ(attempts.size(), 1u);
        EXPECT_EQ(attempts[0].State, results::TAttemptState::Running);
        EXPECT_EQ(attempts[0].AnswerCount, 1);
        EXPECT_EQ(store()->FocusLosses(attempts[0].Token).size(), 1u);
    }
    bool shown = false;
    Main().SetCommandEnabled("SpeedButton11", true);
    TModalScript()
        .Then([&](QWidget* window) {
            shown = true;
            const QString page = ChildOf<QTextBrowser>(window, "ReportBrowser")->toPlainText();
            EXPECT_TRUE(page.contains(QStringLiteral("Петров"))) << page.toStdString();
            EXPECT_TRUE(page.contains(QStringLiteral("программа закрыта или тест ещё идёт")));
            EXPECT_TRUE(page.contains(QStringLiteral("потерь фокуса: 1")));
            window->close();
        })
        .Run([this] { Click("SpeedButton11"); });
    EXPECT_TRUE(shown) << "the statistics had nothing to show";

    // "Нет", then no password: the test goes on at question 2.
    Scripted().Clock->Advance(60);
    Scripted().Messages->PushAnswer(TModalResult::No);
    bool asked = false;
    TModalScript()
        .Then(LogIn(QStringLiteral("Иван"), QStringLiteral("Петров")))
        .Then(Teacher(QStringLiteral("ученик"), &asked))  // a wrong one, then "Отмена"
        .Then([&](QWidget*) {
            EXPECT_EQ(State().Test.TestQuestionIndex, 1);
            Tester().LeaveForEnd();
            Tester().reject();
        })
        .Run([this] { Click("SpeedButton13"); });
    EXPECT_TRUE(asked);
    const auto& said = Scripted().Messages->Shown();
    ASSERT_GE(said.size(), 2u);
    EXPECT_EQ(said[said.size() - 2].Text, QStringLiteral("Продолжить начатый тест?"));
    EXPECT_EQ(closedRows(), 2) << Journal().toStdString();  // the first one, and this closing
    {
        // The wrong try belongs to the attempt it kept from a fresh start.
        const auto attempts = store()->Attempts();
        ASSERT_EQ(attempts.size(), 1u);
        EXPECT_EQ(store()->TeacherPasswordFailures(attempts[0].Token),
                  std::vector<std::int64_t>{Scripted().Clock->Now().toMSecsSinceEpoch()});
    }

    // "Нет" and the teacher's password: a fresh attempt from question 1.
    Scripted().Clock->Advance(60);
    Scripted().Messages->PushAnswer(TModalResult::No);
    TModalScript()
        .Then(LogIn(QStringLiteral("Иван"), QStringLiteral("Петров")))
        .Then(Teacher(QStringLiteral("учитель"), &asked))
        .Then([&](QWidget*) {
            EXPECT_EQ(State().Test.TestQuestionIndex, 0);
            Choose(&Tester(), "OptionRadio1");
            Press(&Tester(), "NextButton");
            Type(&Tester(), "AnswerEdit", QStringLiteral("Москва"));
            Press(&Tester(), "NextButton");
        })
        .Then(ReadResults())
        .Run([this] { Click("SpeedButton13"); });
    EXPECT_EQ(closedRows(), 2) << Journal().toStdString();
    const auto attempts = store()->Attempts();
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_EQ(attempts[0].State, results::TAttemptState::Interrupted);
    EXPECT_EQ(attempts[0].GradeRule, results::ClosedGradeRule);
    EXPECT_EQ(attempts[1].State, results::TAttemptState::Finished);

    // The class report, from the journal and from the store.
    const QByteArray journal = Journal().toUtf8();
    const auto sections =
        BuildClassReport(ParseClassResults(std::string_view(journal.constData(), journal.size())));
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].Ungraded, 2);
    EXPECT_EQ(sections[0].GradeCount[3], 1);
    const auto fromStore = store();
    const TStoreReport report = BuildStoreReport(*fromStore, State().CurrentPacket.get());
    EXPECT_EQ(report.Attempts, 2u);
    const std::string page = report.Html();
    EXPECT_NE(page.find("<td>программа закрыта</td>"), std::string::npos) << page;
    EXPECT_NE(page.find("потерь фокуса: 1"), std::string::npos);
}

// A program killed outright writes nothing at its end: the next start that
// finds the attempt writes its row, with the focus losses the store kept,
// before the student goes on.
TEST_F(ExamModeTest, AnAttemptKilledWithoutAWordGetsItsRowAtTheNextStart) {
    const TPacketInfo& packet = *State().CurrentPacket;
    const auto snapshot =
        results::MakePackageSnapshot(packet, BuildPacketFile(packet, std::string(), '.'));
    const std::int64_t now = Scripted().Clock->Now().toMSecsSinceEpoch();
    {
        const auto store =
            results::TResultsStore::Open(DataPath(QStringLiteral("results.sqlite")).toStdString());
        store->SavePackage(snapshot);
        results::TAttempt attempt;
        attempt.Token = results::NewToken();
        attempt.Holder = results::NewToken();
        attempt.PackageHash = snapshot.Hash;
        attempt.FirstName = "Иван";
        attempt.LastName = "Петров";
        attempt.StartedAt = now - 120'000;
        attempt.Progress.Asked = {0};
        store->BeginAttempt(attempt);
        results::TProgress progress;
        progress.Asked = {0, 1};
        progress.RightCount = 1;
        progress.Score = 1;
        progress.ElapsedMs = 60'000;
        store->RecordAnswer(attempt.Token, attempt.Holder, {0, 1, "1", true, false, now - 90'000},
                            progress);
        store->FocusLost(attempt.Token, attempt.Holder, now - 70'000);
        store->RecordProgress(attempt.Token, attempt.Holder, progress, now - 60'000);
    }
    Scripted().Messages->PushAnswer(TModalResult::Yes);
    TModalScript()
        .Then(LogIn(QStringLiteral("Иван"), QStringLiteral("Петров")))
        .Then([&](QWidget*) {
            EXPECT_EQ(State().Test.TestQuestionIndex, 1);
            // Written before the test goes on.
            EXPECT_TRUE(Journal().contains(
                QStringLiteral("\"программа закрыта; окно теста теряло фокус: 10:28:50\"")))
                << Journal().toStdString();
            Type(&Tester(), "AnswerEdit", QStringLiteral("Москва"));
            Press(&Tester(), "NextButton");
        })
        .Then(ReadResults())
        .Run([this] { Click("SpeedButton13"); });
    EXPECT_EQ(Journal().count(QStringLiteral("\"программа закрыта")), 1);
    EXPECT_TRUE(Journal().contains(QStringLiteral("T10:29:00")));  // as of its last write
    EXPECT_TRUE(Journal().contains(QStringLiteral("\"все вопросы\"")));
}

}  // namespace
}  // namespace kvelta::test
