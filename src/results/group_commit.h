#pragma once
// Many writers, one durable commit. Writes handed in while a commit is under
// way are gathered and committed together in the next transaction of one
// connection to the embedded file (WAL, synchronous FULL), so a class of
// pupils answering at once costs one fsync per gathering instead of one per
// answer. Each write runs in a savepoint of its own: one that fails (an
// attempt taken over elsewhere) undoes only itself. A write is reported done
// only once the transaction holding it is durable.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace kvelta::results {

class TResultsStore;

struct TGroupCounts {
    std::int64_t Commits = 0;  // durable transactions
    std::int64_t Writes = 0;   // writes committed in them
    std::int64_t Failed = 0;   // writes that failed (their own or their commit's fault)
    std::int64_t Largest = 0;  // most writes in one transaction
};

class TGroupCommit {
public:
    using TWork = std::function<void(TResultsStore&)>;
    // Told once the write is durable (null) or failed (what it threw).
    using TDone = std::function<void(std::exception_ptr)>;
    // How a completion reaches its writer's thread; empty: it is called on
    // the committer's own thread.
    using TPost = std::function<void(std::function<void()>)>;

    // `markEveryWrite`: the file waits for a sender (a server is named).
    // `committed` is called on the committer's thread after each durable
    // commit (to wake the sender); it must return quickly.
    TGroupCommit(std::filesystem::path file, bool markEveryWrite, TPost post = {},
                 std::function<void()> committed = {});
    // Commits what was handed in, then stops.
    ~TGroupCommit();
    TGroupCommit(const TGroupCommit&) = delete;
    TGroupCommit& operator=(const TGroupCommit&) = delete;

    const std::filesystem::path& File() const { return file_; }

    // Never waits; `done` comes through the post function.
    void Submit(TWork work, TDone done);
    // Waits for the write's commit; throws what the write (or its commit)
    // threw. Never to be called from a completion or a write.
    template <typename F>
    auto Run(F&& work) -> decltype(work(std::declval<TResultsStore&>()));

    TGroupCounts Counts() const;

private:
    struct TJob {
        TWork Work;
        TDone Done;
        bool Direct = false;  // told on the committer's thread, not posted
    };
    void Enqueue(TJob job);
    void Loop();
    void CommitBatch(std::deque<TJob>& batch);
    // One transaction of the batch; what failed it as a whole, else null.
    std::exception_ptr TryBatch(std::deque<TJob>& batch, std::vector<std::exception_ptr>& outcome);
    void Checkpoints();

    std::filesystem::path file_;
    bool markEveryWrite_;
    TPost post_;
    std::function<void()> committed_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::condition_variable stopped_;  // the checkpointer's
    std::deque<TJob> queue_;
    bool stopping_ = false;
    TGroupCounts counts_;
    std::unique_ptr<TResultsStore> store_;  // the committer's thread's alone
    // The file found at the name when `store_` was opened (device, inode).
    std::optional<std::pair<std::uint64_t, std::uint64_t>> opened_;
    std::int64_t uncheckpointed_ = 0;  // commits since the last checkpoint
    std::thread worker_;
    // Copies the log into the file beside the commits, so that no commit
    // waits for that copy and its fsync (SQLite's own does it in a commit).
    std::thread checkpointer_;
};

template <typename F>
auto TGroupCommit::Run(F&& work) -> decltype(work(std::declval<TResultsStore&>())) {
    using R = decltype(work(std::declval<TResultsStore&>()));
    auto promise = std::make_shared<std::promise<void>>();
    std::future<void> ready = promise->get_future();
    TDone told = [promise](std::exception_ptr e) {
        if (e)
            promise->set_exception(e);
        else
            promise->set_value();
    };
    if constexpr (std::is_void_v<R>) {
        Enqueue({[&](TResultsStore& store) { work(store); }, std::move(told), true});
        ready.get();
    } else {
        std::optional<R> result;
        Enqueue(
            {[&](TResultsStore& store) { result.emplace(work(store)); }, std::move(told), true});
        ready.get();
        return std::move(*result);
    }
}

}  // namespace kvelta::results
