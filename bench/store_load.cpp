// Load generator for the results store: N students answering at once, each
// on a connection of its own, each answer one committed transaction as in the
// tester. Prints the answer rate it held, the commit times (p50, p99, max)
// and checks afterwards that the store holds every answer exactly once.
//
//   kvelta_store_load --store CONNINFO --students 200 --seconds 600 --rate 1
//   kvelta_store_load --store CONNINFO --students 32 --seconds 60 --rate 0   (as fast as it goes)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "results/results_store.h"

using namespace kvelta::results;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int QuestionsPerTest = 20;

struct TStudentResult {
    std::vector<double> CommitMs;
    std::int64_t Answers = 0;
    std::vector<std::string> Tokens;
    std::string Error;
};

TPackageSnapshot BenchPackage() {
    TPackageSnapshot package;
    package.Hash = HashBytes("bench package");
    package.Title = "Нагрузочный тест";
    package.Theme = "bench";
    for (int i = 0; i < QuestionsPerTest; ++i)
        package.Questions.push_back({0, "Вопрос " + std::to_string(i + 1), "1", 1.0, "1\n2\n3"});
    return package;
}

void Student(const std::string& location, int id, double rate, Clock::time_point end,
             TStudentResult& out) {
    try {
        auto store = TResultsStore::Open(location);
        const TPackageSnapshot package = BenchPackage();
        const auto period = rate > 0 ? std::chrono::duration<double>(1.0 / rate)
                                     : std::chrono::duration<double>(0);
        // Students do not all press "Далее" in the same millisecond.
        auto next = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       period * ((id * 7919) % 1000) / 1000.0);
        while (Clock::now() < end) {
            TAttempt attempt;
            attempt.Token = NewToken();
            attempt.Holder = NewToken();
            attempt.PackageHash = package.Hash;
            attempt.FirstName = "Ученик";
            attempt.LastName = std::to_string(id);
            attempt.Machine = "bench";
            attempt.StartedAt = 0;
            attempt.Progress.Asked = {0};
            store->BeginAttempt(attempt);
            out.Tokens.push_back(attempt.Token);
            TProgress progress = attempt.Progress;
            for (int q = 0; q < QuestionsPerTest && Clock::now() < end; ++q) {
                if (rate > 0) {
                    std::this_thread::sleep_until(next);
                    next += std::chrono::duration_cast<Clock::duration>(period);
                }
                progress.Asked.push_back(q + 1);
                progress.RightCount += 1;
                const auto start = Clock::now();
                store->RecordAnswer(attempt.Token, attempt.Holder,
                                    {q, q + 1, "1", true, false, q}, progress);
                out.CommitMs.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                ++out.Answers;
            }
        }
    } catch (const std::exception& e) {
        out.Error = e.what();
    }
}

const char* Arg(int argc, char** argv, const char* name, const char* fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string location = Arg(argc, argv, "--store", "");
    const int students = std::atoi(Arg(argc, argv, "--students", "200"));
    const double seconds = std::atof(Arg(argc, argv, "--seconds", "600"));
    const double rate = std::atof(Arg(argc, argv, "--rate", "1"));
    if (location.empty() || students <= 0) {
        std::fprintf(stderr, "usage: %s --store STORE [--students N] [--seconds S] [--rate R]\n",
                     argv[0]);
        return 2;
    }
    {
        auto store = TResultsStore::Open(location);
        store->SavePackage(BenchPackage());
    }
    std::vector<TStudentResult> results(static_cast<std::size_t>(students));
    const auto begin = Clock::now();
    const auto end = begin + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int i = 0; i < students; ++i)
        threads.emplace_back(Student, location, i, rate, end, std::ref(results[i]));
    for (auto& t : threads) t.join();
    const double took = std::chrono::duration<double>(Clock::now() - begin).count();

    std::vector<double> all;
    std::int64_t answers = 0;
    int failed = 0;
    for (const auto& r : results) {
        all.insert(all.end(), r.CommitMs.begin(), r.CommitMs.end());
        answers += r.Answers;
        if (!r.Error.empty()) {
            if (failed++ == 0) std::fprintf(stderr, "student failed: %s\n", r.Error.c_str());
        }
    }
    std::sort(all.begin(), all.end());
    auto at = [&](double q) {
        return all.empty() ? 0.0 : all[std::min(all.size() - 1, static_cast<std::size_t>(q * all.size()))];
    };
    // Every answer a student saw committed is in the store, once.
    auto store = TResultsStore::Open(location);
    std::int64_t stored = 0;
    std::int64_t doubled = 0;
    for (const auto& r : results) {
        for (const std::string& token : r.Tokens) {
            const auto read = store->Answers(token);
            stored += static_cast<std::int64_t>(read.size());
            for (std::size_t i = 0; i < read.size(); ++i)
                if (read[i].Seq != static_cast<int>(i)) ++doubled;
        }
    }
    std::printf("students %d, seconds %.1f, target rate %.2f/s each\n", students, took, rate);
    std::printf("answers committed %lld (%.1f/s), in the store %lld, lost %lld, out of order %lld, "
                "failed students %d\n",
                static_cast<long long>(answers), answers / took, static_cast<long long>(stored),
                static_cast<long long>(answers - stored), static_cast<long long>(doubled), failed);
    std::printf("commit ms: p50 %.2f  p99 %.2f  max %.2f\n", at(0.5), at(0.99),
                all.empty() ? 0.0 : all.back());
    return (answers == stored && doubled == 0 && failed == 0) ? 0 : 1;
}
