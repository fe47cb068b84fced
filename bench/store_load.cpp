// Load generator for the results store: N students answering at once, each
// on a connection of its own, each answer one committed transaction as in the
// tester. Prints how many students got in, the answer rate they held, the
// commit times (p50, p99, max) and checks afterwards that the store holds
// every answer exactly once.
//
// A class does not log in within one second: the students come in over
// --login SECONDS (spread evenly), and a connect the server refused or did
// not answer in time is tried again after a pause that doubles, as a tester
// that found the server away tries it again later.
//
//   kvelta_store_load --store CONNINFO --students 200 --seconds 600 --rate 1 --login 10
//   kvelta_store_load --store CONNINFO --students 32 --seconds 60 --rate 0 --login 0  (flat out)
//
// With --machines DIR each student is a tester as the application runs it:
// a recorder committing to a file of its own in DIR (one per machine) with
// the sender behind it, which reconnects after any fault of the server.
// The commit times are then the file's; at the end each machine is given
// --drain SECONDS to send what waits, and the counts say what was given,
// sent, stored on the server, lost and doubled. Break the server meanwhile
// (restart it, stop a backend) to see that nothing is lost.
//
//   kvelta_store_load --store CONNINFO --students 200 --seconds 120 --rate 1 --machines /tmp/m

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "results/attempt_recorder.h"
#include "results/results_store.h"

using namespace kvelta::results;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int QuestionsPerTest = 20;

struct TStudentResult {
    bool Connected = false;
    int ConnectRetries = 0;
    double ConnectSeconds = 0;  // from the student's turn to log in to a working connection
    std::vector<double> CommitMs;
    std::int64_t Answers = 0;
    std::vector<std::string> Tokens;
    std::string Error;
    std::int64_t Steady = 0;  // answers committed once every student had had its turn to log in
    std::int64_t Sent = 0;    // --machines: answers the sender saw the server hold
    bool Drained = true;      // --machines: nothing left waiting at the end
    // --machines: the clicks of each attempt, and from them to the server.
    std::mutex Mutex;
    struct TClicks {
        std::vector<Clock::time_point> At;
        std::size_t Reached = 0;  // answers the server was seen to hold
    };
    std::unordered_map<std::string, TClicks> Clicks;
    std::vector<double> ServerMs;

    void Clicked(const std::string& token, Clock::time_point at) {
        std::lock_guard lock(Mutex);
        Clicks[token].At.push_back(at);
    }
    // On the sender's thread.
    void Reached(const std::string& token, std::int64_t answers) {
        const auto now = Clock::now();
        std::lock_guard lock(Mutex);
        auto found = Clicks.find(token);
        if (found == Clicks.end()) return;
        TClicks& clicks = found->second;
        const std::size_t held = std::min(clicks.At.size(), static_cast<std::size_t>(answers));
        for (; clicks.Reached < held; ++clicks.Reached)
            ServerMs.push_back(
                std::chrono::duration<double, std::milli>(now - clicks.At[clicks.Reached]).count());
    }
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

std::unique_ptr<TResultsStore> Connect(const std::string& location, Clock::time_point end,
                                       TStudentResult& out) {
    const auto turn = Clock::now();
    auto pause = std::chrono::milliseconds(500);
    for (;;) {
        try {
            auto store = TResultsStore::Open(location);
            out.ConnectSeconds = std::chrono::duration<double>(Clock::now() - turn).count();
            out.Connected = true;
            return store;
        } catch (const TStoreUnreachable&) {
            if (Clock::now() + pause >= end) throw;
            ++out.ConnectRetries;
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(8000));
        }
    }
}

void Student(const std::string& location, int id, double rate, Clock::time_point login,
             Clock::time_point steadyFrom, Clock::time_point end, TStudentResult& out) {
    try {
        std::this_thread::sleep_until(login);
        auto store = Connect(location, end, out);
        const TPackageSnapshot package = BenchPackage();
        const auto period =
            rate > 0 ? std::chrono::duration<double>(1.0 / rate) : std::chrono::duration<double>(0);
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
                store->RecordAnswer(attempt.Token, attempt.Holder, {q, q + 1, "1", true, false, q},
                                    progress);
                const auto done = Clock::now();
                out.CommitMs.push_back(
                    std::chrono::duration<double, std::milli>(done - start).count());
                ++out.Answers;
                if (done >= steadyFrom && done < end) ++out.Steady;
            }
        }
    } catch (const std::exception& e) {
        out.Error = e.what();
    }
}

// A tester as the application runs it: the answers go to the machine's file,
// the sender behind takes them to the server.
void Machine(const std::string& location, const std::filesystem::path& file, int id, double rate,
             Clock::time_point login, Clock::time_point steadyFrom, Clock::time_point end,
             double drainSeconds, TStudentResult& out) {
    try {
        std::this_thread::sleep_until(login);
        TAttemptRecorder recorder(location, file);
        recorder.ObserveSent([&out](const std::string& token, std::int64_t answers) {
            out.Reached(token, answers);
        });
        out.Connected = true;
        const TPackageSnapshot package = BenchPackage();
        const auto period =
            rate > 0 ? std::chrono::duration<double>(1.0 / rate) : std::chrono::duration<double>(0);
        auto next = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       period * ((id * 7919) % 1000) / 1000.0);
        while (Clock::now() < end) {
            TAttempt attempt;
            attempt.FirstName = "Ученик";
            attempt.LastName = std::to_string(id);
            attempt.Machine = "bench";
            attempt.Progress.Asked = {0};
            recorder.Begin(package, attempt);
            out.Tokens.push_back(recorder.Current().Token);
            TProgress progress = attempt.Progress;
            for (int q = 0; q < QuestionsPerTest && Clock::now() < end; ++q) {
                if (rate > 0) {
                    std::this_thread::sleep_until(next);
                    next += std::chrono::duration_cast<Clock::duration>(period);
                }
                progress.Asked.push_back(q + 1);
                progress.RightCount += 1;
                const auto start = Clock::now();
                out.Clicked(recorder.Current().Token, start);
                recorder.Answer({q, q + 1, "1", true, false, q}, progress, q);
                const auto done = Clock::now();
                out.CommitMs.push_back(
                    std::chrono::duration<double, std::milli>(done - start).count());
                if (!recorder.Kept()) throw std::runtime_error(recorder.LastError());
                ++out.Answers;
                if (done >= steadyFrom && done < end) ++out.Steady;
            }
            recorder.End(TAttemptState::Finished, 1, progress, "5", "finish");
        }
        out.Drained = recorder.WaitSent(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::duration<double>(drainSeconds)));
        out.Sent = recorder.SenderCounts().AnswersStored;
        // The observer goes with the recorder: nothing reaches `out` later.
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
    const double loginSeconds = std::atof(Arg(argc, argv, "--login", "10"));
    const std::string machines = Arg(argc, argv, "--machines", "");
    const double drainSeconds = std::atof(Arg(argc, argv, "--drain", "120"));
    if (location.empty() || students <= 0 || loginSeconds < 0 || loginSeconds >= seconds) {
        std::fprintf(stderr,
                     "usage: %s --store STORE [--students N] [--seconds S] [--rate R] "
                     "[--login S] [--machines DIR [--drain S]]\n",
                     argv[0]);
        return 2;
    }
    {
        auto store = TResultsStore::Open(location);
        store->SavePackage(BenchPackage());
    }
    std::vector<TStudentResult> results(static_cast<std::size_t>(students));
    const auto begin = Clock::now();
    const auto end =
        begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // The rate a server holds is read after the logins, a second after the
    // last student's turn, so that connecting does not count against it.
    const double steadySeconds = std::min(loginSeconds + 1.0, seconds / 2);
    const auto steadyFrom = begin + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(steadySeconds));
    std::vector<std::thread> threads;
    for (int i = 0; i < students; ++i) {
        const auto login = begin + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(loginSeconds * i / students));
        if (machines.empty()) {
            threads.emplace_back(Student, location, i, rate, login, steadyFrom, end,
                                 std::ref(results[i]));
        } else {
            std::filesystem::create_directories(machines);
            const auto file =
                std::filesystem::path(machines) / ("machine-" + std::to_string(i) + ".sqlite");
            threads.emplace_back(Machine, location, file, i, rate, login, steadyFrom, end,
                                 drainSeconds, std::ref(results[i]));
        }
    }
    for (auto& t : threads) t.join();
    const double took = std::chrono::duration<double>(Clock::now() - begin).count();

    std::vector<double> all;
    std::vector<double> server;
    std::int64_t answers = 0;
    std::int64_t steady = 0;
    int failed = 0;
    int undrained = 0;
    std::int64_t sent = 0;
    int connected = 0;
    int retries = 0;
    double slowestConnect = 0;
    for (const auto& r : results) {
        connected += r.Connected ? 1 : 0;
        retries += r.ConnectRetries;
        slowestConnect = std::max(slowestConnect, r.ConnectSeconds);
        all.insert(all.end(), r.CommitMs.begin(), r.CommitMs.end());
        server.insert(server.end(), r.ServerMs.begin(), r.ServerMs.end());
        answers += r.Answers;
        steady += r.Steady;
        sent += r.Sent;
        undrained += r.Drained ? 0 : 1;
        if (!r.Error.empty()) {
            if (failed++ == 0) std::fprintf(stderr, "student failed: %s\n", r.Error.c_str());
        }
    }
    std::sort(all.begin(), all.end());
    std::sort(server.begin(), server.end());
    auto of = [](const std::vector<double>& sorted, double q) {
        return sorted.empty() ? 0.0
                              : sorted[std::min(sorted.size() - 1,
                                                static_cast<std::size_t>(q * sorted.size()))];
    };
    auto at = [&](double q) { return of(all, q); };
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
    std::printf("students %d, seconds %.1f, target rate %.2f/s each, logging in over %.1f s\n",
                students, took, rate, loginSeconds);
    std::printf("connected %d of %d, connects tried again %d, slowest connect %.2f s\n", connected,
                students, retries, slowestConnect);
    std::printf(
        "answers committed %lld (%.1f/s), in the store %lld, lost %lld, doubled or out of order "
        "%lld, "
        "failed students %d\n",
        static_cast<long long>(answers), answers / took, static_cast<long long>(stored),
        static_cast<long long>(answers - stored), static_cast<long long>(doubled), failed);
    std::printf("steady rate %.1f/s (answers committed from %.1f s to the end)\n",
                steady / std::max(1e-9, seconds - steadySeconds), steadySeconds);
    if (!machines.empty()) {
        std::printf("machines: answers the senders saw stored %lld, machines still waiting %d\n",
                    static_cast<long long>(sent), undrained);
        std::printf("click to local commit ms: p50 %.2f  p99 %.2f  max %.2f\n", at(0.5), at(0.99),
                    all.empty() ? 0.0 : all.back());
        std::printf("click to server commit ms: p50 %.2f  p99 %.2f  max %.2f  (%zu answers)\n",
                    of(server, 0.5), of(server, 0.99), server.empty() ? 0.0 : server.back(),
                    server.size());
    } else {
        std::printf("commit ms: p50 %.2f  p99 %.2f  max %.2f\n", at(0.5), at(0.99),
                    all.empty() ? 0.0 : all.back());
    }
    return (answers == stored && doubled == 0 && failed == 0 && undrained == 0) ? 0 : 1;
}
