// What the sender tells an observer after its rounds: the load generator
// times each answer from the click to the round that found it on the server,
// so a report must never run ahead of the server nor miss the first round.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "results/attempt_recorder.h"
#include "results/results_store.h"
#include "store/store_fixture.h"
#include "store/store_samples.h"

namespace kvelta::results {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(SenderObserver, ToldWhatTheServerHoldsFromTheFirstRoundOn) {
    testing::TScratchDatabase scratch(TEngine::Postgres);
    if (!scratch.Available()) GTEST_SKIP() << "no PostgreSQL cluster (run through ctest)";
    { TResultsStore schema(scratch.Open()); }
    const fs::path dir =
        fs::temp_directory_path() / ("kvelta_observer_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);

    std::mutex mutex;
    std::map<std::string, std::vector<std::int64_t>> told;
    TAttemptRecorder recorder(scratch.Location(), dir / EmbeddedStoreName);
    recorder.ObserveSent([&](const std::string& token, std::int64_t answers) {
        std::lock_guard lock(mutex);
        told[token].push_back(answers);
    });
    const TPackageSnapshot package = testing::SamplePackage("observer");
    // The attempt's first write starts the sender: its very first round is told.
    recorder.Begin(package, testing::SampleAttempt(package.Hash, "Анна", "Иванова"));
    TProgress progress;
    progress.Asked = {0, 1};
    recorder.Answer({0, 1, "1", true, false, 2000}, progress, 2000);
    ASSERT_TRUE(recorder.WaitSent(90s)) << recorder.LastError();
    const std::string token = recorder.Current().Token;
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(told.size(), 1u);
        ASSERT_FALSE(told[token].empty());
        EXPECT_EQ(told[token].back(), 1);
    }
    progress.Asked = {0, 1, 2};
    recorder.Answer({1, 2, "Москва", true, false, 3000}, progress, 3000);
    recorder.Answer({2, 3, "3,1,2", true, false, 4000}, progress, 4000);
    ASSERT_TRUE(recorder.WaitSent(90s)) << recorder.LastError();

    TResultsStore server(scratch.Open());
    const auto held = static_cast<std::int64_t>(server.Answers(token).size());
    EXPECT_EQ(held, 3);
    std::lock_guard lock(mutex);
    const std::vector<std::int64_t>& counts = told[token];
    EXPECT_EQ(counts.back(), held);
    for (std::size_t i = 1; i < counts.size(); ++i) EXPECT_LE(counts[i - 1], counts[i]);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kvelta::results
