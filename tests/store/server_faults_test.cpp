// A school server that fails in the middle of a test, in each of the ways a
// real one does: restarted, read-only, a function gone, a schema of another
// version, the connection killed, the server process stopped. The student
// answers all twenty questions as the tester window does; every answer is in
// the machine's own file the moment the call returns, none of the calls
// waits for the server, and once the server is well again it holds each
// answer exactly once.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "results/attempt_recorder.h"
#include "results/migrations.h"
#include "results/store_sql.h"
#include "store/store_fixture.h"
#include "store/store_samples.h"

namespace kvelta::results {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int Questions = 20;
constexpr int BeforeFault = 3;
// Generous: a fault shows as a failure, not as a hang. A call of the
// recorder's that waited for the server would run into it.
constexpr auto CallBound = 20s;
constexpr auto SendBound = 90s;

// A throw-away cluster of the test's own, for the faults that take the
// whole server down.
class TOwnCluster {
public:
    TOwnCluster()
        : info_(fs::temp_directory_path() / ("kvelta_own_pg_" + std::to_string(::getpid()))) {
        ok_ = Script("start") == 0;
        if (!ok_) return;
        std::ifstream in(info_);
        std::getline(in, location_);
    }
    ~TOwnCluster() { Script("stop"); }
    bool Ok() const { return ok_; }
    const std::string& Location() const { return location_; }
    int Script(const std::string& action) const {
        return std::system(("bash " KVELTA_PG_CLUSTER " " + action + " " + info_.string()).c_str());
    }

private:
    fs::path info_;
    bool ok_ = false;
    std::string location_;
};

// Runs `call` on a thread of its own and says whether it came back in time:
// a recorder that waits for a stopped server would not (and is left to it).
bool ReturnsInTime(std::function<void()> call) {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    std::thread([done, call = std::move(call)] {
        call();
        done->set_value();
    }).detach();
    return future.wait_for(CallBound) == std::future_status::ready;
}

// Where a fault is made and mended: the test database, the cluster's own
// `postgres` database (which no fault touches), the test database's name.
struct TServerPlace {
    std::string Location;
    std::string Admin;
    std::string Db;
    TOwnCluster* Own = nullptr;
};

struct TFault {
    const char* Name;
    std::function<void(const TServerPlace&)> Break;  // after the third answer
    std::function<void(const TServerPlace&)> Heal;   // after the last
    bool OwnCluster = false;
    // Stays broken until mended; the others mend themselves with the
    // sender's next connection.
    bool Lasting = true;
};

void DropOthers(const TServerPlace& at) {
    OpenDatabase(at.Admin)->Query(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = $1", {at.Db});
}

std::vector<std::int64_t> Backends(const TServerPlace& at) {
    std::vector<std::int64_t> pids;
    for (const TRow& row : OpenDatabase(at.Admin)->Query(
             "SELECT pid FROM pg_stat_activity WHERE datname = $1", {at.Db}))
        pids.push_back(AsInt(row[0]));
    return pids;
}

std::vector<TFault> Faults() {
    const auto nothing = [](const TServerPlace&) {};
    return {
        {"Restarted", [](const TServerPlace& at) { ASSERT_EQ(at.Own->Script("halt"), 0); },
         [](const TServerPlace& at) { ASSERT_EQ(at.Own->Script("resume"), 0); }, true},
        {"ReadOnly",
         [](const TServerPlace& at) {
             OpenDatabase(at.Admin)->ExecScript("ALTER DATABASE " + at.Db +
                                                " SET default_transaction_read_only = on");
             DropOthers(at);
         },
         [](const TServerPlace& at) {
             OpenDatabase(at.Admin)->ExecScript("ALTER DATABASE " + at.Db +
                                                " RESET default_transaction_read_only");
         }},
        {"FunctionMissing",
         [](const TServerPlace& at) {
             OpenDatabase(at.Location)
                 ->ExecScript(
                     "ALTER FUNCTION kvelta_send_answer RENAME TO kvelta_send_answer_gone");
         },
         [](const TServerPlace& at) {
             OpenDatabase(at.Location)
                 ->ExecScript(
                     "ALTER FUNCTION kvelta_send_answer_gone RENAME TO kvelta_send_answer");
         }},
        {"SchemaOfAnotherVersion",
         [](const TServerPlace& at) {
             OpenDatabase(at.Location)->Query(sql::UpdateVersion, {LatestSchemaVersion() + 1});
             DropOthers(at);
         },
         [](const TServerPlace& at) {
             // Read without the schema step, which would refuse it.
             auto db = OpenDatabase(at.Location);
             db->Query(sql::UpdateVersion, {LatestSchemaVersion()});
         }},
        {"ConnectionKilled", [](const TServerPlace& at) { DropOthers(at); }, nothing, false, false},
        {"ServerProcessStopped",
         [](const TServerPlace& at) {
             const auto pids = Backends(at);
             ASSERT_FALSE(pids.empty());
             for (std::int64_t pid : pids) ::kill(static_cast<pid_t>(pid), SIGSTOP);
         },
         [](const TServerPlace& at) {
             for (std::int64_t pid : Backends(at)) ::kill(static_cast<pid_t>(pid), SIGCONT);
         },
         false, false},
    };
}

class ServerFault : public ::testing::TestWithParam<TFault> {};

TEST_P(ServerFault, EveryAnswerIsKeptAndReachesTheServerOnce) {
    const TFault& fault = GetParam();
    std::unique_ptr<TOwnCluster> own;
    std::unique_ptr<testing::TScratchDatabase> shared;
    TServerPlace at;
    if (fault.OwnCluster) {
        own = std::make_unique<TOwnCluster>();
        if (!own->Ok()) GTEST_SKIP() << "no PostgreSQL cluster of the test's own";
        at.Location = own->Location();
        at.Own = own.get();
    } else {
        shared = std::make_unique<testing::TScratchDatabase>(TEngine::Postgres);
        if (!shared->Available()) GTEST_SKIP() << "no PostgreSQL cluster (run through ctest)";
        at.Location = shared->Location();
    }
    at.Db = at.Location.substr(at.Location.rfind("dbname=") + 7);
    at.Admin = at.Location.substr(0, at.Location.rfind("dbname=")) + "dbname=postgres";
    { TResultsStore schema(OpenDatabase(at.Location)); }

    const fs::path dir = fs::temp_directory_path() /
                         ("kvelta_fault_" + std::to_string(::getpid()) + "_" + fault.Name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / EmbeddedStoreName;
    const TPackageSnapshot package = testing::SamplePackage(std::string("fault ") + fault.Name);
    std::string token;
    std::string notices;
    {
        TAttemptRecorder recorder(at.Location, file);
        TAttempt attempt = testing::SampleAttempt(package.Hash, "Анна", fault.Name);
        TProgress progress;
        progress.Asked = {0};
        ASSERT_TRUE(ReturnsInTime([&] {
            recorder.SendWaiting();
            EXPECT_FALSE(recorder.FindResumable(package, attempt.FirstName, attempt.LastName));
            recorder.Begin(package, attempt);
        }));
        token = recorder.Current().Token;
        const auto answer = [&](int seq) {
            progress.Asked.push_back((seq + 1) % 3);
            progress.RightCount += 1;
            return ReturnsInTime([&] {
                recorder.Answer(
                    {seq, seq % 3 + 1, "ответ " + std::to_string(seq), true, false, 2000 + seq},
                    progress, 2000 + seq);
                notices += recorder.TakeNotice();
            });
        };
        for (int seq = 0; seq < BeforeFault; ++seq) ASSERT_TRUE(answer(seq));
        ASSERT_TRUE(recorder.WaitSent(SendBound)) << recorder.LastError();
        fault.Break(at);
        for (int seq = BeforeFault; seq < Questions; ++seq) {
            ASSERT_TRUE(answer(seq)) << "answer " << seq << " waited for the server";
            // Committed on this machine before the next question is shown.
            TResultsStore local(OpenSqlite(file.string()));
            ASSERT_EQ(local.Answers(token).size(), static_cast<std::size_t>(seq + 1));
        }
        ASSERT_TRUE(ReturnsInTime(
            [&] { recorder.End(TAttemptState::Finished, 9000, progress, "5", "finish"); }));
        EXPECT_TRUE(recorder.Kept());
        if (fault.Lasting) {
            // While it is broken nothing gets through, and the student is
            // told once, calmly, where the answers are.
            EXPECT_FALSE(recorder.WaitSent(3s));
            notices += recorder.TakeNotice();
            EXPECT_EQ(notices,
                      "Сервер результатов недоступен: ответы сохраняются на этом компьютере и "
                      "будут отправлены позже.");
        } else {
            // The sender finds out on its own (a stopped server process only
            // by its reply time limit) and starts again on a new connection.
            const auto until = std::chrono::steady_clock::now() + SendBound;
            while (recorder.SenderCounts().Failures == 0 &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(50ms);
        }
        fault.Heal(at);
        EXPECT_TRUE(recorder.WaitSent(SendBound)) << recorder.LastError();
        const TSenderCounts counts = recorder.SenderCounts();
        EXPECT_GT(counts.Failures, 0);
        EXPECT_FALSE(counts.Waiting);
        // What the sender counts as sent is what the server holds.
        EXPECT_EQ(counts.AnswersStored, Questions);
    }
    // Sent = stored, none doubled, and the file has nothing left to send.
    TResultsStore server(OpenDatabase(at.Location));
    const auto sent = server.Attempt(token);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->State, TAttemptState::Finished);
    const auto answers = server.Answers(token);
    ASSERT_EQ(answers.size(), static_cast<std::size_t>(Questions));
    for (int seq = 0; seq < Questions; ++seq) EXPECT_EQ(answers[seq].Seq, seq);
    TResultsStore local(OpenSqlite(file.string()));
    EXPECT_EQ(local.Answers(token), answers);
    EXPECT_TRUE(local.WaitingAttempts().empty());
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Faults, ServerFault, ::testing::ValuesIn(Faults()),
                         [](const ::testing::TestParamInfo<TFault>& info) {
                             return std::string(info.param.Name);
                         });

// One writer holding the schema lock (a machine frozen in the middle of an
// upgrade) holds nobody else: a program whose schema is there takes no lock,
// and one that would upgrade gives up after the lock time-out instead of
// waiting for ever.
TEST(ServerLock, AHeldSchemaLockStopsNeitherAStartNorAReport) {
    testing::TScratchDatabase scratch(TEngine::Postgres);
    if (!scratch.Available()) GTEST_SKIP() << "no PostgreSQL cluster (run through ctest)";
    { TResultsStore schema(scratch.Open()); }
    auto holder = scratch.Open();
    holder->Begin();
    holder->Query(sql::LockMigrations, {});

    EXPECT_TRUE(ReturnsInTime([&] {
        TResultsStore report(scratch.Open());
        EXPECT_TRUE(report.Attempts().empty());
    }));
    // An older schema needs the lock: refused in time, not waited for.
    auto old = scratch.Open();
    old->Query(sql::UpdateVersion, {LatestSchemaVersion() - 1});
    EXPECT_TRUE(
        ReturnsInTime([&] { EXPECT_THROW(TResultsStore upgrade(scratch.Open()), TStoreError); }));
    holder->Rollback();
}

// A test taken over on another computer (the first one only seemed lost):
// the first computer's later answers stay in its own file, the server keeps
// the second computer's, and the first student is told once.
TEST(TakenElsewhere, TheFirstComputerIsToldAndTheServerKeepsTheSecondOnes) {
    testing::TScratchDatabase scratch(TEngine::Postgres);
    if (!scratch.Available()) GTEST_SKIP() << "no PostgreSQL cluster (run through ctest)";
    { TResultsStore schema(scratch.Open()); }
    const fs::path dir = fs::temp_directory_path() / ("kvelta_taken_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "pc-1");
    fs::create_directories(dir / "pc-2");
    const TPackageSnapshot package = testing::SamplePackage("taken elsewhere");
    TProgress progress;
    progress.Asked = {0, 1};

    TAttemptRecorder first(scratch.Location(), dir / "pc-1" / EmbeddedStoreName);
    first.Begin(package, testing::SampleAttempt(package.Hash, "Анна", "Иванова"));
    first.Answer({0, 1, "1", true, false, 2000}, progress, 2000);
    ASSERT_TRUE(first.WaitSent(SendBound)) << first.LastError();

    TAttemptRecorder second(scratch.Location(), dir / "pc-2" / EmbeddedStoreName);
    const auto seen = second.FindResumable(package, "Анна", "Иванова");
    ASSERT_TRUE(seen);
    std::vector<TAnswer> answers;
    ASSERT_TRUE(second.Resume(package, *seen, answers));
    EXPECT_EQ(answers.size(), 1u);

    progress.Asked = {0, 1, 2};
    first.Answer({1, 2, "поздно", false, false, 3000}, progress, 3000);
    ASSERT_TRUE(first.WaitSent(SendBound)) << first.LastError();
    EXPECT_EQ(first.TakeNotice(),
              "Этот тест продолжен на другом компьютере; здесь ответы больше не сохраняются.");
    EXPECT_FALSE(first.Recording());

    second.Answer({1, 2, "Москва", true, false, 3500}, progress, 3500);
    second.End(TAttemptState::Finished, 4000, progress, "5", "finish");
    ASSERT_TRUE(second.WaitSent(SendBound)) << second.LastError();
    EXPECT_EQ(second.TakeNotice(), "");

    TResultsStore server(scratch.Open());
    const auto kept = server.Answers(seen->Token);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].Answer, "Москва");
    EXPECT_EQ(server.Attempt(seen->Token)->State, TAttemptState::Finished);
    EXPECT_EQ(server.Attempt(seen->Token)->Resumed, 1);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kvelta::results
