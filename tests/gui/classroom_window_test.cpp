// The teacher's class window against the real kvelta-server: started from
// "Тест" → "Провести в классе..." for a real package, a pupil joining and
// answering with curl as a pupil's client would, the live table following
// within the window's refresh, the teacher's actions through the window's
// controls, the service gone when the window or the application closes, and
// the class's attempts in the application's own store, where "Статистика"
// reads them.

#include <signal.h>

#include <QDir>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>

#include "classroom/class_table_model.h"
#include "classroom/class_window.h"
#include "classroom/qr_code.h"
#include "model/sealed_packet.h"
#include "platform/qt/model_text.h"
#include "results/results_store.h"
#include "shell/test_password_dialog.h"
#include "support/app_fixture.h"
#include "tester_helpers.h"

namespace kvelta::test {
namespace {

// The window asks the service every second: a change shows within two.
constexpr int TableMs = 2000;

// The fixture opens the class window with the clicks a teacher makes, plays the pupils with curl
// over HTTPS, and reads the outcome from the window's table model and the files on disk. OpenClass
// has to come before Curl and Join, which take the port from the running service and the class
// code from the window's label. SetUp points the data folder at a temporary place, from which
// Folder() derives the certificate and session paths.
class ClassroomWindow : public TAppFixture {
protected:
    void SetUp() override {
        TAppFixture::SetUp();
        // The service's folder (certificate, store, sessions) is the test's own.
        previousData_ = qgetenv("XDG_DATA_HOME");
        // Folder() builds its path from the same "data" directory, so the two must change together
        // or curl won't find the certificate.
        qputenv("XDG_DATA_HOME", TempPath("data").toUtf8());
    }
    void TearDown() override {
        TAppFixture::TearDown();
        // Put back after the base class has finished, so that whatever it still closes sees the
        // test's folder.
        qputenv("XDG_DATA_HOME", previousData_);
    }

    // Zero minutes switches the time limit off, which the table shows as "—" in place of a
    // countdown. The options are set and the file name queued before the clicks that use them.
    TfrmClass& OpenClass(int minutes = 30) {
        State().ProgramOptions.UseTime = minutes > 0;
        State().ProgramOptions.TimeCount = minutes;
        Scripted().Files->PushFileName(ExamplePackage(QStringLiteral("geography.tst")));
        Click("SpeedButton7");
        Click("RunClass");
        auto* window = Find<TfrmClass>("frmClass");
        // The function returns a reference, so ASSERT, which needs a void function, can't be used
        // here; the exception stops the test instead.
        if (!window->isVisible()) throw TTestAbort("the class window is not shown");
        return *window;
    }
    QString Folder() const { return TempPath("data") + "/kvelta-server"; }

    // A pupil's request with curl, pinned to the service's own certificate.
    QJsonObject Curl(TfrmClass& window, const QString& path, const QJsonObject& body = {},
                     const QString& secret = {}) {
        // The port is read from the running service at each request, so no test relies on a fixed
        // one.
        const QString port = QString::number(window.Service().Port());
        QStringList args{"-sS",
                         "--cacert",
                         Folder() + "/server-cert.pem",
                         "--resolve",
                         "kvelta-server:" + port + ":127.0.0.1",
                         "https://kvelta-server:" + port + path};
        // Given data, curl labels it as a form by default, hence the explicit JSON header.
        // --data-binary sends the bytes exactly as they are.
        if (!body.isEmpty())
            args << "-H"
                 << "Content-Type: application/json"
                 << "--data-binary"
                 << QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
        // The secret comes from the reply to Join. Joining itself sends none, as the pupil has
        // only the class code by then.
        if (!secret.isEmpty())
            args << "-H"
                 << "Authorization: Bearer " + secret;
        QProcess curl;
        curl.start("curl", args);
        // This wait blocks without running the window's event loop, so the table can't refresh
        // during a request. Effects on the table are therefore awaited afterwards with qWaitFor.
        EXPECT_TRUE(curl.waitForFinished(20000));
        // Without --fail curl exits with 0 on an HTTP error status too. A refusal by the service
        // thus comes back as JSON to be examined, and only a failed connection or certificate
        // check trips this line.
        EXPECT_EQ(curl.exitCode(), 0) << curl.readAllStandardError().toStdString();
        // A reply that is not a JSON object becomes an empty object, whose fields read as an empty
        // string, 0 or false.
        return QJsonDocument::fromJson(curl.readAllStandardOutput()).object();
    }
    // The code is taken from the label the class would read it from, so a label that disagrees
    // with the service makes joining fail.
    QJsonObject Join(TfrmClass& window, const QString& first, const QString& last) {
        return Curl(
            window, "/v1/join",
            {{"code", window.CodeLabel->text()}, {"first_name", first}, {"last_name", last}});
    }
    // Signal 0 delivers nothing and only tests whether the process can be signalled. A pid of 0
    // would address the test's own process group, so it counts as not gone and the waiting check
    // fails rather than passes.
    static bool Gone(qint64 pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0; }

    QByteArray previousData_;
};

TEST_F(ClassroomWindow, ShowsThePupilLiveAndActsOnTheirAttempt) {
    TfrmClass& window = OpenClass();
    // Kept now because the last check needs it after the window has closed.
    const qint64 pid = window.Service().ProcessId();
    EXPECT_EQ(window.CodeLabel->text().size(), 6);
    EXPECT_FALSE(window.AddressLabel->text().isEmpty());
    EXPECT_FALSE(window.QrLabel->pixmap().isNull());

    const QJsonObject joined = Join(window, "Пётр", "Иванов");
    ASSERT_TRUE(joined.contains("secret")) << QJsonDocument(joined).toJson().toStdString();
    const QString secret = joined["secret"].toString();
    TClassTableModel& model = window.Model();
    // qWaitFor runs the event loop while it polls, which is what lets the window's periodic
    // refresh bring the new row in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 1; }, TableMs));
    // Reads row 0 anew at each call, so the conditions below see the table as last refreshed.
    auto cell = [&](int column) { return model.index(0, column).data().toString(); };
    EXPECT_EQ(cell(TClassTableModel::Pupil), "Иванов Пётр");
    EXPECT_EQ(cell(TClassTableModel::Machine), "127.0.0.1");
    EXPECT_EQ(cell(TClassTableModel::State), "ждёт");

    // Until this click the pupil who joined is only waiting; the same button then stops the test,
    // as its changed text shows.
    Click("StartStopButton");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return cell(TClassTableModel::State) == "отвечает — вопрос 1 из 8"; }, TableMs));
    EXPECT_EQ(window.StartStopButton->text(), "&Остановить тест");
    // The first answer carries seq 0 and the next one below seq 1. Option 3 is the right one for
    // question 1, so both the answered and the right counts become 1.
    const QJsonObject accepted =
        Curl(window, "/v1/answer", {{"seq", 0}, {"question", 1}, {"answer", 3}}, secret);
    EXPECT_TRUE(accepted["accepted"].toBool()) << QJsonDocument(accepted).toJson().toStdString();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return cell(TClassTableModel::Answered) == "1 из 8"; }, TableMs));
    EXPECT_EQ(cell(TClassTableModel::Right), "1");
    // The option's 30 minutes, counted from the teacher's start.
    const QString left = cell(TClassTableModel::TimeLeft);
    // Requests and refreshes take time after the start, so the clock may read 30:00 or anything
    // within the minute below it.
    EXPECT_TRUE(left == "30:00" || left.startsWith("29:")) << left.toStdString();

    // The actions on one pupil need the pupil selected.
    EXPECT_FALSE(Enabled("AddTimeButton"));
    // Selecting the row enables the button and tells the actions below whom they concern.
    window.PupilsTable->selectRow(0);
    EXPECT_TRUE(RunModal([&] { Click("AddTimeButton"); },
                         [](QWidget* dialog) {
                             auto* input = qobject_cast<QInputDialog*>(dialog);
                             ASSERT_NE(input, nullptr);
                             EXPECT_TRUE(input->labelText().contains("Иванов Пётр"));
                             // Ninety minutes arrive in the model as 90 * 60 * 1000 = 5,400,000
                             // milliseconds of extra time, and in the cell as "(+90 мин)".
                             input->setIntValue(90);
                             input->accept();
                         }));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model.PupilAt(0)["extra_ms"].toInteger() == 90 * 60 * 1000; }, TableMs));
    EXPECT_TRUE(cell(TClassTableModel::TimeLeft).contains("(+90 мин)"));
    // The table has been refreshed since the row was selected. Losing the selection there would
    // leave the next action without its pupil.
    EXPECT_TRUE(window.PupilsTable->selectionModel()->isRowSelected(0)) << "kept while refreshed";

    // Ending asks first; "No" leaves the attempt running.
    Scripted().Messages->PushAnswer(TModalResult::No);
    // Each answer is queued before its click, because the question is asked and answered while the
    // click is still being handled.
    Click("EndAttemptButton");
    Scripted().Messages->PushAnswer(TModalResult::Yes);
    Click("EndAttemptButton");
    EXPECT_TRUE(Scripted().Messages->Last().Text.contains("Иванов Пётр"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return cell(TClassTableModel::State).startsWith("вышел, оценка"); }, TableMs));
    // The secret is still the right one, so it is the ended attempt that makes the service refuse.
    const QJsonObject refused =
        Curl(window, "/v1/answer", {{"seq", 1}, {"question", 2}, {"answer", 2}}, secret);
    EXPECT_EQ(refused["error"].toString(), "finished");

    // Nobody answers any more: the window closes without a question, and the service with it.
    Click("CloseButton");
    ProcessEvents();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Gone(pid); }, 5000));
}

// The test is never started here, yet a pupil who has joined and waits is already counted among
// those still answering, and that is enough for closing to ask.
TEST_F(ClassroomWindow, ClosingWhilePupilsAnswerAsksAndEndsTheClass) {
    TfrmClass& window = OpenClass(0);
    const qint64 pid = window.Service().ProcessId();
    const QJsonObject joined = Join(window, "Анна", "Петрова");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Model().rowCount() == 1; }, TableMs));
    EXPECT_EQ(window.Model().index(0, TClassTableModel::TimeLeft).data().toString(), "—");

    Scripted().Messages->PushAnswer(TModalResult::No);
    // The question is answered within this call, so the window's state can be checked straight
    // after it.
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(Scripted().Messages->Last().Text.contains("Ученики ещё отвечают (1)"));
    EXPECT_TRUE(window.Service().Running());

    // Closing the application asks the same, then ends the class and stops the service.
    Scripted().Messages->PushAnswer(TModalResult::Yes);
    // From here on only the pid and the files are used, as neither depends on the class window
    // still existing.
    Main().close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Gone(pid); }, 5000));
    // The attempt was ended, not left running for the next start.
    const QString sessions = [&] {
        // Read after the process has gone, so the file is in its final state.
        QFile file(Folder() + "/sessions.json");
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }();
    // The match includes the space after the colon, so it depends on how the service lays out its
    // JSON as well as on the value.
    EXPECT_TRUE(sessions.contains("\"ended_by\": \"teacher\"")) << sessions.toStdString();
    // The secret that authorises a pupil's requests must not stand in the file as it was handed
    // out. A missing secret fails here too, since every text contains the empty one.
    EXPECT_FALSE(sessions.contains(joined["secret"].toString()));
}

TEST_F(ClassroomWindow, RecordsTheClassWhereStatisticsReadsIt) {
    TfrmClass& window = OpenClass(0);
    const qint64 pid = window.Service().ProcessId();
    const QString secret = Join(window, "Пётр", "Иванов")["secret"].toString();
    // Curl leaves the authorisation header out for an empty secret, and the requests below would
    // then fail for a misleading reason.
    ASSERT_FALSE(secret.isEmpty());
    Click("StartStopButton");
    // The row count is tested first so that the state is read from a row that exists.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return window.Model().rowCount() == 1 && window.Model()
                                                         .index(0, TClassTableModel::State)
                                                         .data()
                                                         .toString()
                                                         .startsWith("отвечает");
        },
        TableMs));
    EXPECT_TRUE(
        Curl(window, "/v1/answer", {{"seq", 0}, {"question", 1}, {"answer", 3}}, secret)["accepted"]
            .toBool());
    // Any body makes curl's request a POST; the service ignores it.
    const QJsonObject finished = Curl(window, "/v1/finish", {{"finish", true}}, secret);
    // One right answer was given above, so the service's own tally must be 1.
    ASSERT_EQ(finished["right"].toInt(), 1) << QJsonDocument(finished).toJson().toStdString();

    // While the service still holds the file open: the application reads it.
    const std::string appStore = DataPath("results.sqlite").toStdString();
    {
        const auto attempts = results::TResultsStore::Open(appStore)->Attempts();
        // Stops the test before attempts[0] is touched if the list is empty, and shows that
        // joining, answering and finishing leave a single record.
        ASSERT_EQ(attempts.size(), 1u);
        EXPECT_EQ(attempts[0].LastName, "Иванов");
        EXPECT_EQ(attempts[0].State, results::TAttemptState::Finished);
    }
    EXPECT_FALSE(QFile::exists(Folder() + "/results.sqlite")) << "not a store of its own";

    // Finished as the window sees it: it closes without a question.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Whether to ask is decided by what the window knows. Closing before its refresh could
            // bring up a question for which no answer is queued.
            return !window.Model()
                        .index(0, TClassTableModel::State)
                        .data()
                        .toString()
                        .startsWith("отвечает");
        },
        TableMs));
    Click("CloseButton");
    ProcessEvents();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Gone(pid); }, 5000));

    // Set inside the script's step and checked after it, so a statistics dialog that never opens
    // fails the test instead of skipping the checks.
    bool shown = false;
    TModalScript()
        .Then([&](QWidget* statistics) {
            shown = true;
            ASSERT_EQ(statistics->objectName(), "frmStatistics");
            const QString page = ChildOf<QTextBrowser>(statistics, "ReportBrowser")->toPlainText();
            EXPECT_TRUE(page.contains("Иванов")) << page.toStdString();
            statistics->close();
        })
        .Run([this] { Click("SpeedButton11"); });
    EXPECT_TRUE(shown);
}

// The teacher's password is asked for when the package is opened and again when the class starts.
// The pupil joins with just the code and a name, and still receives the title from inside the
// sealed package.
TEST_F(ClassroomWindow, ServesASealedPackageWithThePasswordTypedOnce) {
    const QString sealed = TempPath("geography.tstx");
    SealPackageFile(ToPath(QStringLiteral(KVELTA_EXAMPLES "/geography.tst")), ToPath(sealed),
                    "Пароль 9А", MinimalSealCost());
    // Builds a dialog handler around one password. A dialog still visible after OK has refused it,
    // so the handler checks the message and enters the right one: "Пароль 9А" passes at once,
    // "неверный" goes through the second branch. The password is captured by value because the
    // handler outlives this call.
    auto type = [](const QString& password) {
        return [password](QWidget* dialog) {
            auto* ask = qobject_cast<TTestPasswordDlg*>(dialog);
            ASSERT_NE(ask, nullptr);
            ask->PasswordEdit->setText(password);
            ask->OKBtnClick();
            if (ask->isVisible()) {  // refused: the right one then
                EXPECT_EQ(ask->MessageLabel->text(), "Неверный пароль теста. Попробуйте ещё раз.");
                ask->PasswordEdit->setText("Пароль 9А");
                ask->OKBtnClick();
            }
        };
    };
    Scripted().Files->PushFileName(sealed);
    ASSERT_TRUE(RunModal([&] { Click("SpeedButton7"); }, type("Пароль 9А")));
    ASSERT_TRUE(RunModal([&] { Click("RunClass"); }, type("неверный")));
    auto* window = Find<TfrmClass>("frmClass");
    ASSERT_TRUE(window->isVisible());
    const QJsonObject joined = Join(*window, "Анна", "Ким");
    EXPECT_EQ(joined["title"].toString(), "География России");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Model().rowCount() == 1; }, TableMs));
    // The pupil who joined has not finished, so closing asks, and the answer must be waiting.
    Scripted().Messages->PushAnswer(TModalResult::Yes);
    window->close();
}

// With modules of 3 pixels the image side is a multiple of 3. The quiet zone is four modules wide,
// so the symbol starts at pixel 12, and adding 1 hits the middle of a module: (1, 1) lies in the
// margin, (13, 13) in the first dark module.
TEST(QrCode, EncodesTheClassAddressAsASquareWithAQuietZone) {
    const QImage image = QrCodeImage("https://192.168.10.5:8443/#code=123456", 3);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), image.height());
    EXPECT_EQ(image.width() % 3, 0);
    // The quiet zone is white, the finder pattern's corner dark.
    EXPECT_EQ(image.pixelColor(1, 1), Qt::white);
    EXPECT_EQ(image.pixelColor(4 * 3 + 1, 4 * 3 + 1), Qt::black);
    // This text is longer than the largest QR code can hold, and the result is a null image.
    EXPECT_TRUE(QrCodeImage(QString(8000, 'x')).isNull());
}

}  // namespace
}  // namespace kvelta::test
