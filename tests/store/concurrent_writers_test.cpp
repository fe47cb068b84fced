// A class writing at once: several processes and threads, each with its own
// connection, every answer sent twice as a retry after a lost reply would.
// Nothing may be lost and nothing doubled.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "results/results_store.h"
#include "store/store_fixture.h"
#include "store/store_samples.h"

namespace kvelta::results {
namespace {

using testing::StoreTest;
using ConcurrentWriters = StoreTest;

constexpr int AttemptsPerWriter = 4;
constexpr int AnswersPerAttempt = 12;

// One student machine: its own connection, its attempts one after another.
void WriteAttempts(const std::string& location, int writer) {
    // Opened inside the writer, so no connection is shared between threads or carried over a fork,
    // which SQLite does not allow.
    auto store = TResultsStore::Open(location);
    const TPackageSnapshot package = testing::SamplePackage("shared package");
    // Every writer saves the same bytes under the same hash, and the store must end up with one
    // package.
    store->SavePackage(package);
    for (int a = 0; a < AttemptsPerWriter; ++a) {
        TAttempt attempt = testing::SampleAttempt(package.Hash, "Ученик " + std::to_string(writer),
                                                  "Попытка " + std::to_string(a));
        store->BeginAttempt(attempt);
        TProgress progress;
        for (int n = 0; n < AnswersPerAttempt; ++n) {
            progress.Asked.push_back(n);
            progress.RightCount += n % 2;
            // The text names its writer, attempt and question: writer 2, attempt 3, question 11
            // gives 2311. It stays unique while a writer has at most 10 attempts of at most 100
            // answers.
            const TAnswer answer{n,          n % 3 + 1, std::to_string(writer * 1000 + a * 100 + n),
                                 n % 2 == 1, false,     1000 + n};
            store->RecordAnswer(attempt.Token, attempt.Holder, answer, progress);
            // The same `seq` and content again: the store must accept it without an error and
            // without a second row.
            store->RecordAnswer(attempt.Token, attempt.Holder, answer, progress);
        }
        store->EndAttempt(attempt.Token, attempt.Holder, TAttemptState::Finished, 5000, progress,
                          "3", "finish");
    }
}

// For 6 writers this means 24 attempts and 288 answers. The sizes catch lost and doubled rows, and
// the set of texts catches an answer stored in another's place.
void ExpectEverythingOnce(TResultsStore& store, int writers) {
    EXPECT_EQ(store.Packages().size(), 1u);
    const auto attempts = store.Attempts();
    ASSERT_EQ(attempts.size(), static_cast<std::size_t>(writers * AttemptsPerWriter));
    std::set<std::string> given;
    for (const TAttempt& attempt : attempts) {
        EXPECT_EQ(attempt.State, TAttemptState::Finished);
        EXPECT_EQ(attempt.Progress.Asked.size(), static_cast<std::size_t>(AnswersPerAttempt));
        const auto answers = store.Answers(attempt.Token);
        ASSERT_EQ(answers.size(), static_cast<std::size_t>(AnswersPerAttempt));
        for (int n = 0; n < AnswersPerAttempt; ++n) {
            EXPECT_EQ(answers[n].Seq, n);
            given.insert(answers[n].Answer);
        }
    }
    EXPECT_EQ(given.size(),
              static_cast<std::size_t>(writers * AttemptsPerWriter * AnswersPerAttempt));
}

TEST_P(ConcurrentWriters, ProcessesWritingAtOnceLoseAndDoubleNothing) {
    // The schema is there before the processes start, as after the first
    // start of the program; the threads' test below covers the first start.
    { TResultsStore schema(Open()); }
    constexpr int Writers = 6;
    std::vector<pid_t> children;
    for (int w = 0; w < Writers; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child must leave through _exit whatever happens: returning would run the rest of
            // the tests a second time, and a normal exit would run the parent's exit handlers. An
            // exception becomes status 1 for the parent to see.
            int status = 0;
            try {
                WriteAttempts(Location(), w);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "writer %d: %s\n", w, e.what());
                status = 1;
            }
            ::_exit(status);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The exit status means something only after a normal exit, so a child killed by a signal
        // fails here too.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TResultsStore store(Open());
    ExpectEverythingOnce(store, Writers);
}

TEST_P(ConcurrentWriters, ThreadsStartingOnAnEmptyDatabaseMigrateItOnce) {
    constexpr int Writers = 5;
    // Sized before the threads start: each writes only its own slot and the vector never moves, so
    // no lock is needed.
    std::vector<std::string> errors(Writers);
    std::vector<std::thread> threads;
    for (int w = 0; w < Writers; ++w) {
        threads.emplace_back([&, w] {
            // An exception leaving a thread would end the whole program, so its text is kept and
            // checked after the join.
            try {
                WriteAttempts(Location(), w);
            } catch (const std::exception& e) {
                errors[w] = e.what();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& error : errors) EXPECT_EQ(error, "");
    TResultsStore store(Open());
    ExpectEverythingOnce(store, Writers);
}

KVELTA_STORE_ENGINES(ConcurrentWriters);

}  // namespace
}  // namespace kvelta::results
