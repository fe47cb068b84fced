#include "results/store_sender.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "results/results_store.h"

namespace kvelta::results {

// Everything the worker touches: it outlives the sender when the worker is
// left to end on its own.
struct TStoreSender::TShared {
    std::filesystem::path File;
    std::string Server;
    TServerLimits Limits;
    TSenderTiming Timing;

    std::mutex Mutex;
    std::condition_variable Changed;
    std::atomic<bool> Stopping{false};
    bool Kicked = true;  // the first round starts at once
    // Someone waits for the send (store sync, the end of a test): a round
    // starts even while failed rounds are being spaced out.
    bool Urgent = false;
    bool Exited = false;
    std::int64_t Kicks = 0;
    std::int64_t DoneKick = -1;  // the latest kick a round began after and left nothing waiting
    TSenderCounts Counts;
    std::vector<std::string> Taken;
    TSentObserver Observer;
    std::thread Worker;
};

TStoreSender::TStoreSender(std::filesystem::path file, std::string server, TServerLimits limits,
                           TSenderTiming timing)
    : TStoreSender(std::move(file), std::move(server), TSentObserver(), limits, timing) {}

TStoreSender::TStoreSender(std::filesystem::path file, std::string server, TSentObserver observer,
                           TServerLimits limits, TSenderTiming timing)
    : shared_(std::make_shared<TShared>()) {
    shared_->Observer = std::move(observer);
    shared_->File = std::move(file);
    shared_->Server = std::move(server);
    shared_->Limits = limits;
    shared_->Timing = timing;
    shared_->Worker = std::thread(&TStoreSender::Run, shared_);
}

TStoreSender::~TStoreSender() { Stop(); }

void TStoreSender::Kick() {
    {
        std::lock_guard lock(shared_->Mutex);
        shared_->Kicked = true;
        ++shared_->Kicks;
    }
    shared_->Changed.notify_all();
}

bool TStoreSender::WaitSent(std::chrono::milliseconds bound) {
    std::int64_t target = 0;
    {
        std::lock_guard lock(shared_->Mutex);
        shared_->Kicked = true;
        shared_->Urgent = true;
        target = ++shared_->Kicks;
    }
    shared_->Changed.notify_all();
    std::unique_lock lock(shared_->Mutex);
    return shared_->Changed.wait_for(lock, bound, [&] {
        return shared_->DoneKick >= target || shared_->Exited;
    }) && shared_->DoneKick >= target;
}

void TStoreSender::Stop(std::chrono::milliseconds bound) {
    if (!shared_->Worker.joinable()) return;
    shared_->Stopping = true;
    shared_->Changed.notify_all();
    bool exited = false;
    {
        std::unique_lock lock(shared_->Mutex);
        exited = shared_->Changed.wait_for(lock, bound, [&] { return shared_->Exited; });
    }
    if (exited)
        shared_->Worker.join();
    else
        shared_->Worker.detach();
}

TSenderCounts TStoreSender::Counts() const {
    std::lock_guard lock(shared_->Mutex);
    return shared_->Counts;
}

void TStoreSender::Observe(TSentObserver observer) {
    std::lock_guard lock(shared_->Mutex);
    shared_->Observer = std::move(observer);
}

std::vector<std::string> TStoreSender::TakeTaken() {
    std::lock_guard lock(shared_->Mutex);
    return std::exchange(shared_->Taken, {});
}

void TStoreSender::Run(std::shared_ptr<TShared> shared) {
    std::unique_ptr<TResultsStore> local;
    std::unique_ptr<TResultsStore> server;
    // The answers the server held of each attempt when it was last sent, so
    // that an attempt sent after every answer counts each answer once.
    std::map<std::string, std::int64_t> stored;
    // What the server holds, as long as the connection to it lasts.
    TSendMemo memo;
    std::chrono::milliseconds delay = shared->Timing.Idle;
    std::chrono::milliseconds retry = shared->Timing.FirstRetry;
    bool failing = false;
    const auto stopping = [&] { return shared->Stopping.load(); };
    for (;;) {
        std::int64_t kick = 0;
        {
            std::unique_lock lock(shared->Mutex);
            // While the server fails, a new answer does not cut the pause
            // short: it is safe in the file, and a try per answer would cost
            // the writer a reopened file and a refused connection each time.
            shared->Changed.wait_for(lock, delay, [&] {
                return stopping() || (shared->Kicked && (!failing || shared->Urgent));
            });
            if (stopping()) break;
            shared->Kicked = false;
            shared->Urgent = false;
            kick = shared->Kicks;
        }
        bool done = false;
        bool left = false;
        TSentObserver observer;
        TSendOutcome outcome;
        std::string error;
        try {
            if (!local) local = std::make_unique<TResultsStore>(OpenSqlite(shared->File.string()));
            if (!local->WaitingAttempts().empty()) {
                if (!server)
                    server = std::make_unique<TResultsStore>(
                        OpenPostgres(shared->Server, shared->Limits));
                outcome = local->SendWaitingBatched(*server, memo, stopping);
                left = !local->WaitingAttempts().empty();
            }
            done = true;
        } catch (const std::exception& e) {
            // Whatever broke, the next round starts from fresh connections.
            error = e.what();
            server.reset();
            local.reset();
            memo = TSendMemo();
        }
        {
            std::lock_guard lock(shared->Mutex);
            TSenderCounts& counts = shared->Counts;
            if (done) {
                ++counts.Rounds;
                counts.AttemptsSent += outcome.Sent;
                for (const auto& [token, answers] : outcome.Stored) {
                    std::int64_t& before = stored[token];
                    counts.AnswersStored += answers - before;
                    before = answers;
                }
                counts.Waiting = left;
                counts.Failing = false;
                if (!left) shared->DoneKick = std::max(shared->DoneKick, kick);
                shared->Taken.insert(shared->Taken.end(), outcome.Taken.begin(),
                                     outcome.Taken.end());
                observer = shared->Observer;
            } else {
                ++counts.Failures;
                counts.Waiting = true;
                counts.Failing = true;
                counts.LastError = error;
            }
        }
        shared->Changed.notify_all();
        // Outside the lock: an observer may ask for the counts.
        if (observer)
            for (const auto& [token, answers] : outcome.Stored) observer(token, answers);
        failing = !done;
        if (done) {
            retry = shared->Timing.FirstRetry;
            // Written to while it was sending: once more soon.
            delay = left ? retry : shared->Timing.Idle;
        } else {
            delay = retry;
            retry = std::min(retry * 2, shared->Timing.LastRetry);
        }
    }
    {
        std::lock_guard lock(shared->Mutex);
        shared->Exited = true;
    }
    shared->Changed.notify_all();
}

}  // namespace kvelta::results
