// A tester process killed at random moments: every answer it reported as
// committed is in the machine's own file afterwards, the attempt can be
// resumed from exactly that point by the next process, and with a server
// named the server ends up with every answer once, whatever moment of a
// sending the kill fell on.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <thread>

#include "results/attempt_recorder.h"
#include "store/store_fixture.h"
#include "store/store_samples.h"
#include "tester/used_time.h"

namespace kvelta::results {
namespace {

using testing::StoreTest;
using KilledTester = StoreTest;

constexpr int Questions = 40;

// The child: a student answering as fast as the store allows, each committed
// answer reported down the pipe (the byte is the answer's sequence number).
[[noreturn]] void AnswerUntilKilled(const std::string& location, const std::string& file, int pipe,
                                    int student) {
    try {
        TAttemptRecorder recorder(location, file);
        const TPackageSnapshot package = testing::SamplePackage("killed package");
        std::vector<TAnswer> before;
        TAttempt attempt;
        int seq = 0;
        if (auto seen = recorder.FindResumable(package, "Ученик", std::to_string(student))) {
            if (!recorder.Resume(package, *seen, before)) ::_exit(3);
            seq = static_cast<int>(before.size());
        } else {
            attempt.FirstName = "Ученик";
            attempt.LastName = std::to_string(student);
            attempt.Progress.Asked = {0};
            recorder.Begin(package, attempt);
        }
        TProgress progress = recorder.Current().Progress;
        for (; seq < Questions; ++seq) {
            progress.Asked.push_back(seq + 1);
            progress.RightCount += 1;
            recorder.Answer({seq, seq % 3 + 1, "ответ " + std::to_string(seq), true, false, seq},
                            progress, seq);
            if (const std::string notice = recorder.TakeNotice(); !notice.empty()) {
                std::fprintf(stderr, "student %d: %s (%s)\n", student, notice.c_str(),
                             recorder.LastError().c_str());
                ::_exit(2);
            }
            const unsigned char byte = static_cast<unsigned char>(seq);
            if (::write(pipe, &byte, 1) != 1) ::_exit(4);
        }
        ::_exit(0);
    } catch (...) {
        ::_exit(5);
    }
}

TEST_P(KilledTester, EveryCommittedAnswerSurvivesAndTheAttemptResumes) {
    { TResultsStore schema(Open()); }
    std::mt19937 random(20261216);
    // With SQLite the store is the embedded file itself.
    const std::string location = GetParam() == TEngine::Sqlite ? std::string() : Location();
    const std::string embedded = GetParam() == TEngine::Sqlite
                                     ? Location()
                                     : (std::filesystem::temp_directory_path() /
                                        ("kvelta_kill_" + std::to_string(::getpid()) + ".sqlite"))
                                           .string();
    constexpr int Students = 50;
    int kills = 0;
    int answered = 0;  // answers found after the last round, all students
    for (int student = 0; student < Students; ++student) {
        int committed = -1;  // the last sequence number a child reported
        for (int round = 0; round < 4 && committed < Questions - 1; ++round) {
            int fds[2];
            ASSERT_EQ(::pipe(fds), 0);
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(fds[0]);
                AnswerUntilKilled(location, embedded, fds[1], student);
            }
            ::close(fds[1]);
            // Killed after a random number of answers and a random fraction
            // of the next one: mid-transaction, between answers, or (target
            // 0) before it got anywhere.
            const int target = static_cast<int>(random() % 6);
            unsigned char byte;
            for (int seen = 0; seen < target && ::read(fds[0], &byte, 1) == 1; ++seen)
                committed = byte;
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
            while (::read(fds[0], &byte, 1) == 1) committed = byte;
            ::close(fds[0]);
            if (WIFSIGNALED(status))
                ++kills;
            else
                ASSERT_EQ(WEXITSTATUS(status), 0) << "student " << student;

            // Everything reported is there, in order, and nothing twice.
            auto store = TResultsStore::Open(embedded);
            const auto found = store->FindResumable(testing::SamplePackage("killed package").Hash,
                                                    "Ученик", std::to_string(student));
            if (committed < 0 && !found) continue;  // killed before the attempt began
            ASSERT_TRUE(found) << "student " << student;
            const auto answers = store->Answers(found->Token);
            ASSERT_GE(static_cast<int>(answers.size()), committed + 1);
            for (std::size_t i = 0; i < answers.size(); ++i)
                EXPECT_EQ(answers[i].Seq, static_cast<int>(i));
            // The progress is that of the last committed answer, so resuming
            // shows the question after it.
            EXPECT_EQ(found->Progress.Asked.size(), answers.size() + 1);
            EXPECT_EQ(found->Progress.RightCount, static_cast<double>(answers.size()));
            committed = static_cast<int>(answers.size()) - 1;
        }
        answered += committed + 1;
    }
    EXPECT_GT(kills, Students / 2);
    // The kills came while answers were being given, not only before.
    EXPECT_GT(answered, Students);
    if (GetParam() == TEngine::Sqlite) return;

    // What the killed senders left waiting goes now; the server then holds
    // each attempt as the file does, no answer missing and none twice.
    TResultsStore local(OpenSqlite(embedded));
    TResultsStore server(Open());
    local.SendWaiting(server);
    EXPECT_TRUE(local.WaitingAttempts().empty());
    int compared = 0;
    for (const TAttempt& here : local.Attempts()) {
        const auto there = server.Attempt(here.Token);
        ASSERT_TRUE(there) << here.LastName;
        EXPECT_EQ(there->Holder, here.Holder);
        EXPECT_EQ(there->Progress, here.Progress);
        EXPECT_EQ(server.Answers(here.Token), local.Answers(here.Token)) << here.LastName;
        ++compared;
    }
    EXPECT_GT(compared, Students / 2);
    std::filesystem::remove(embedded);
}

KVELTA_STORE_ENGINES(KilledTester);

using KilledTimedTester = StoreTest;

// Ten minutes of a timed test: what the children use between them.
constexpr std::int64_t TimedTestMs = 600'000;

bool ReadUsed(int pipe, std::int64_t& used) {
    auto* bytes = reinterpret_cast<unsigned char*>(&used);
    std::size_t got = 0;
    while (got < sizeof used) {
        const ssize_t n = ::read(pipe, bytes + got, sizeof used - got);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// The child: a timed test as the tester runs it, one tick a second on a
// monotonic clock stepped here (no waiting), the used time saved when due and
// at each answer (one every twenty seconds). After each tick the time used is
// reported down the pipe: what the student last saw on the window.
[[noreturn]] void TickUntilKilled(const std::string& location, const std::string& file, int pipe,
                                  int student) {
    try {
        TAttemptRecorder recorder(location, file);
        const TPackageSnapshot package = testing::SamplePackage("timed package");
        std::int64_t now = 0;
        TUsedTime used;
        if (auto seen = recorder.FindResumable(package, "Ученик", std::to_string(student))) {
            std::vector<TAnswer> before;
            if (!recorder.Resume(package, *seen, before)) ::_exit(3);
            used.Start(now, seen->Progress.ElapsedMs);
        } else {
            TAttempt attempt;
            attempt.FirstName = "Ученик";
            attempt.LastName = std::to_string(student);
            attempt.TimeLimit = 10;
            attempt.Progress.Asked = {0};
            recorder.Begin(package, attempt);
            used.Start(now);
        }
        const auto report = [&] {
            const std::int64_t shown = used.Ms(now);
            if (::write(pipe, &shown, sizeof shown) != sizeof shown) ::_exit(4);
        };
        report();
        while (used.Ms(now) < TimedTestMs) {
            now += TimeTickMs;
            TProgress progress = recorder.Current().Progress;
            progress.ElapsedMs = used.Ms(now);
            if (progress.ElapsedMs % 20'000 == 0) {
                const int seq = static_cast<int>(progress.Asked.size()) - 1;
                progress.Asked.push_back(seq + 1);
                recorder.Answer({seq, seq % 3 + 1, "ответ", true, false, now}, progress, now);
                used.Saved(progress.ElapsedMs);
            } else if (used.SaveDue(now)) {
                recorder.Progress(progress, now);
                used.Saved(progress.ElapsedMs);
            }
            if (const std::string notice = recorder.TakeNotice(); !notice.empty()) {
                std::fprintf(stderr, "student %d: %s (%s)\n", student, notice.c_str(),
                             recorder.LastError().c_str());
                ::_exit(2);
            }
            report();
        }
        ::_exit(0);
    } catch (...) {
        ::_exit(5);
    }
}

// However a timed test is killed, the next process resumes it with less than
// five seconds more than the student last saw left, and never with less.
TEST_P(KilledTimedTester, ResumesWithAtMostFiveSecondsMoreLeft) {
    { TResultsStore schema(Open()); }
    std::mt19937 random(20261219);
    const std::string location = GetParam() == TEngine::Sqlite ? std::string() : Location();
    const std::string embedded =
        GetParam() == TEngine::Sqlite
            ? Location()
            : (std::filesystem::temp_directory_path() /
               ("kvelta_kill_timed_" + std::to_string(::getpid()) + ".sqlite"))
                  .string();
    constexpr int Students = 12;
    int kills = 0;
    int longGaps = 0;  // kills that came more than five seconds after an answer
    for (int student = 0; student < Students; ++student) {
        std::int64_t shown = -1;           // the time used the student last saw, over every round
        std::optional<std::int64_t> kept;  // what the store held after the last round
        for (int round = 0; round < 4 && shown < TimedTestMs; ++round) {
            int fds[2];
            ASSERT_EQ(::pipe(fds), 0);
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(fds[0]);
                TickUntilKilled(location, embedded, fds[1], student);
            }
            ::close(fds[1]);
            const int target = static_cast<int>(random() % 200);
            std::int64_t used = 0;
            std::optional<std::int64_t> first;
            for (int seen = 0; seen < target && ReadUsed(fds[0], used); ++seen) {
                if (!first) first = used;
                shown = used;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
            while (ReadUsed(fds[0], used)) {
                if (!first) first = used;
                shown = used;
            }
            ::close(fds[0]);
            if (WIFSIGNALED(status))
                ++kills;
            else
                ASSERT_EQ(WEXITSTATUS(status), 0) << "student " << student;

            // What a killed process kept is in this computer's file first,
            // whatever the server has been sent of it so far.
            auto store = TResultsStore::Open(embedded);
            const auto found = store->FindResumable(testing::SamplePackage("timed package").Hash,
                                                    "Ученик", std::to_string(student));
            if (shown < 0 && !found) continue;  // killed before the attempt began
            ASSERT_TRUE(found) << "student " << student;
            // This process began where the store said the last one stood.
            if (first && kept) {
                EXPECT_EQ(*first, *kept) << "student " << student;
            }
            kept = found->Progress.ElapsedMs;
            // Less than five seconds given back; never more time used than
            // the process had (it may have stepped once more, unreported).
            EXPECT_LT(shown - *kept, TimeSavedWithinMs) << "student " << student;
            EXPECT_LE(*kept, shown + TimeTickMs) << "student " << student;
            if (shown % 20'000 > 5'000) ++longGaps;
            shown = *kept;
        }
    }
    EXPECT_GT(kills, Students / 2);
    EXPECT_GT(longGaps, 0);
    if (GetParam() != TEngine::Sqlite) std::filesystem::remove(embedded);
}

KVELTA_STORE_ENGINES(KilledTimedTester);

}  // namespace
}  // namespace kvelta::results
