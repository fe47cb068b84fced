// The tester's "Далее" against its floor, in one run: the real tester window
// (offscreen) judging a typed answer, committing it to the embedded store and
// drawing the next question, beside a plain Qt window that draws the same
// controls and commits one row to SQLite (WAL, synchronous FULL), which no
// design that keeps every answer on the disk can beat. The tester is timed
// with the embedded store alone and with a server named that is not there:
// the sender works behind the window, so the two medians must be the same.
// With KVELTA_BENCH_SERVER set to a connection string, also with a server
// that answers.
//
// Each iteration is one click, from the press to the next question drawn
// (the posted events handled, the window painted); p50_ms and p99_ms are of
// the single clicks. See docs/performance.md.
//
//   kvelta_tester_bench --benchmark_repetitions=3

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/application.h"
#include "platform/cp1251.h"
#include "results/attempt_recorder.h"
#include "results/results_store.h"
#include "support/app_fixture.h"
#include "support/scripted_services.h"
#include "tester/tester_window.h"
#include "ui/app_state.h"

using namespace kvelta;

namespace {

constexpr int Clicks = 300;

const char* const QuestionText =
    "Столица России - это ... Напишите название города полностью, с заглавной буквы, без "
    "сокращений и кавычек.";

// Turns a sorted sample into the counters the report shows.
void Report(benchmark::State& state, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return;
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

// A fresh working directory for each run, as the tests have: the log and the
// embedded store go there.
class TWorkDir {
public:
    TWorkDir() : previous_(QDir::currentPath()) {
        if (!dir_.isValid()) throw std::runtime_error("no temporary directory");
        QDir::setCurrent(dir_.path());
    }
    ~TWorkDir() { QDir::setCurrent(previous_); }

private:
    QString previous_;
    QTemporaryDir dir_;
};

TPacketInfo CompletionPackage(int questions) {
    TPacketInfo packet;
    packet.Title = Utf8ToCp1251("География");
    packet.Theme = Utf8ToCp1251("Столицы");
    packet.Number = questions;
    for (int i = 0; i < questions; ++i) {
        TQuestProperties q;
        q.Type = qtCompletion;
        q.Question = Utf8ToCp1251(QuestionText);
        q.RightAnswer = Utf8ToCp1251("Москва");
        q.Weight = 1.0f;
        packet.Questions.Append(std::move(q));
    }
    return packet;
}

template <typename T>
T* Child(QWidget* window, const char* name) {
    T* child = window->findChild<T*>(QString::fromLatin1(name));
    if (!child) throw std::runtime_error(std::string("no control ") + name);
    return child;
}

// Runs `drive` on each modal window that opens, until `done` says so: the
// windows of a test open inside one another's loops.
void DriveModals(const std::function<void()>& trigger, const std::function<void(QWidget*)>& drive,
                 const bool& done) {
    auto poll = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weak = poll;
    *poll = [weak, &drive, &done] {
        if (done) return;
        // Polling goes on before the driver runs: a press may open the next
        // window inside its own loop and return only when that one closes.
        QTimer::singleShot(2, qApp, [weak] {
            if (auto alive = weak.lock()) (*alive)();
        });
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) drive(modal);
    };
    QTimer::singleShot(0, qApp, [weak] {
        if (auto alive = weak.lock()) (*alive)();
    });
    trigger();
}

// One test of Clicks + 1 questions: the clicks are timed, the last one ends
// the test and its results window is closed.
// `free`: the free flow, where "Далее" moves on and keeps a changed answer
// (the judging is at the end, after the clicks); otherwise the one-way flow,
// where each click judges.
void TesterNext(benchmark::State& state, const std::string& store, bool free = false) {
    TWorkDir work;
    test::TScriptedServices scripted;
    TApplication app(scripted.Services);
    if (!app.ShouldRun()) throw std::runtime_error("the application did not start");
    app.MainWindow()->show();
    TOptions& options = app.State().ProgramOptions;
    options.QuestionMode = 0;
    options.UseTime = false;
    options.TimeCount = 0;
    options.AddToLog = false;
    options.UseHelp = false;
    options.ResultsStore = Utf8ToCp1251(store);
    options.Navigation = free ? 0 : 1;
    // The results files go to the run's own folder, not the user's data
    // folder: each run checks a store of its own test.
    app.State().LogFileName = QDir::current().filePath(QStringLiteral("test.log"));
    const int questions = static_cast<int>(state.max_iterations) + 1;
    app.State().CurrentPacket = std::make_unique<TPacketInfo>(CompletionPackage(questions));
    app.MainWindow()->SetCommandEnabled("SpeedButton13", true);

    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(state.max_iterations));
    bool done = false;
    bool inTester = false;
    std::string error;
    auto drive = [&](QWidget* modal) {
        try {
            const QString name = modal->objectName();
            if (name == "frmLogin") {
                Child<QLineEdit>(modal, "NameEdit")->setText("Иван");
                Child<QLineEdit>(modal, "LastNameEdit")->setText("Петров");
                Child<QPushButton>(modal, "Button1")->click();
            } else if (name == "frmTester") {
                if (inTester) return;  // a poll from within the clicks below
                inTester = true;
                auto* tester = qobject_cast<TfrmTester*>(modal);
                QApplication::processEvents();
                for (auto _ : state) {
                    Child<QLineEdit>(modal, "AnswerEdit")->setText("Москва");
                    QElapsedTimer clock;
                    clock.start();
                    tester->NextButton->click();
                    QApplication::processEvents();
                    tester->repaint();
                    const double took = clock.nsecsElapsed() / 1e6;
                    state.SetIterationTime(took / 1000.0);
                    ms.push_back(took);
                }
                Child<QLineEdit>(modal, "AnswerEdit")->setText("Москва");
                tester->NextButton->click();  // the last question: the results window opens
            } else if (name == "FinishDialog" && free) {
                Child<QPushButton>(modal, "FinishButton")->click();
            } else if (name == "frmResult") {
                Child<QPushButton>(modal, "Button1")->click();
                done = true;
            } else {
                throw std::runtime_error("unexpected window " + name.toStdString());
            }
        } catch (const std::exception& e) {
            error = e.what();
            done = true;
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        }
    };
    DriveModals([] { test::ClickControl("SpeedButton13"); }, drive, done);
    if (error.empty() && static_cast<benchmark::IterationCount>(ms.size()) != state.max_iterations)
        error = "the test ended before the clicks were done";
    // A click that did not keep its answer would be a fast one: the file must
    // hold every answer of the test.
    if (error.empty()) {
        auto kept = results::TResultsStore::Open(results::EmbeddedStoreName);
        const auto attempts = kept->Attempts();
        if (attempts.size() != 1 ||
            kept->Answers(attempts[0].Token).size() != static_cast<std::size_t>(questions))
            error = "the embedded store does not hold every answer of the test";
    }
    if (!error.empty()) state.SkipWithError(error.c_str());
    Report(state, std::move(ms));
}

void TesterNextEmbedded(benchmark::State& state) { TesterNext(state, ""); }

void TesterNextFree(benchmark::State& state) { TesterNext(state, "", true); }

void TesterNextServerStopped(benchmark::State& state) {
    // A socket directory with no server in it: every connect is refused, as
    // by a server that was stopped.
    const std::string dir = QDir::tempPath().toStdString() + "/kvelta-bench-no-server";
    TesterNext(state, "host=" + dir + " dbname=kvelta user=kvelta");
}

void TesterNextServerRunning(benchmark::State& state) {
    TesterNext(state, std::getenv("KVELTA_BENCH_SERVER"));
}

void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// The floor: the tester's visible controls, the next question's texts put in
// them and drawn, and one committed row.
void FloorWindowCommit(benchmark::State& state) {
    TWorkDir work;
    sqlite3* db = nullptr;
    Check(sqlite3_open("floor.sqlite", &db), db);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> closer(db, &sqlite3_close);
    Check(sqlite3_exec(db,
                       "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                       "CREATE TABLE answer(seq INTEGER PRIMARY KEY, given TEXT, right INTEGER)",
                       nullptr, nullptr, nullptr),
          db);
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO answer VALUES (?, ?, 1)", -1, &insert, nullptr), db);
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> finalizer(insert, &sqlite3_finalize);

    QDialog window;
    window.setWindowTitle("Тестирование");
    auto* layout = new QVBoxLayout(&window);
    auto* number = new QLabel(&window);
    auto* memo = new QPlainTextEdit(&window);
    memo->setReadOnly(true);
    auto* edit = new QLineEdit(&window);
    auto* next = new QPushButton("Далее", &window);
    layout->addWidget(number);
    layout->addWidget(memo);
    layout->addWidget(edit);
    layout->addWidget(next);
    window.resize(640, 400);
    window.show();
    QApplication::processEvents();

    std::vector<double> ms;
    int seq = 0;
    const QString text = QString::fromUtf8(QuestionText);
    for (auto _ : state) {
        edit->setText("Москва");
        QElapsedTimer clock;
        clock.start();
        const std::string given = edit->text().toStdString();
        Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        sqlite3_bind_int(insert, 1, seq++);
        sqlite3_bind_text(insert, 2, given.c_str(), -1, SQLITE_TRANSIENT);
        Check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
        Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        number->setText(QString("Вопрос %1 из %2").arg(seq + 1).arg(Clicks + 1));
        memo->setPlainText(text);
        edit->clear();
        QApplication::processEvents();
        window.repaint();
        const double took = clock.nsecsElapsed() / 1e6;
        state.SetIterationTime(took / 1000.0);
        ms.push_back(took);
    }
    Report(state, std::move(ms));
}

}  // namespace

// The offscreen platform says on every window shown that it cannot pass
// size hints on; that says nothing about the run.
void QuietHints(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints"))) return;
    qt_message_output(type, context, message);
}

int main(int argc, char** argv) {
    qInstallMessageHandler(QuietHints);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kvelta-bench"));
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    // Side by side: floor, embedded store, a stopped server (, a running one).
    benchmark::RegisterBenchmark("FloorWindowCommit", FloorWindowCommit)
        ->Iterations(Clicks)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TesterNextEmbedded", TesterNextEmbedded)
        ->Iterations(Clicks)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TesterNextFree", TesterNextFree)
        ->Iterations(Clicks)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TesterNextServerStopped", TesterNextServerStopped)
        ->Iterations(Clicks)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    if (std::getenv("KVELTA_BENCH_SERVER"))
        benchmark::RegisterBenchmark("TesterNextServerRunning", TesterNextServerRunning)
            ->Iterations(Clicks)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
