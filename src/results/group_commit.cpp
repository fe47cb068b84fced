#include "results/group_commit.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "results/results_store.h"

namespace kvelta::results {

TGroupCommit::TGroupCommit(std::filesystem::path file, bool markEveryWrite, TPost post,
                           std::function<void()> committed)
    : file_(std::move(file)),
      markEveryWrite_(markEveryWrite),
      post_(std::move(post)),
      committed_(std::move(committed)) {
    worker_ = std::thread(&TGroupCommit::Loop, this);
    checkpointer_ = std::thread(&TGroupCommit::Checkpoints, this);
}

TGroupCommit::~TGroupCommit() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    stopped_.notify_all();
    worker_.join();
    checkpointer_.join();
}

void TGroupCommit::Checkpoints() {
    std::unique_ptr<IDatabase> db;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        stopped_.wait_for(lock, std::chrono::milliseconds(500));
        if (uncheckpointed_ == 0) continue;
        uncheckpointed_ = 0;
        lock.unlock();
        try {
            if (!db) db = OpenSqlite(file_.string());
            // Passive: it never holds a writer; what it cannot copy now waits
            // for the next one.
            db->Query("PRAGMA wal_checkpoint(PASSIVE)", {});
        } catch (const std::exception&) {
            db.reset();
        }
        lock.lock();
    }
}

void TGroupCommit::Submit(TWork work, TDone done) {
    Enqueue({std::move(work), std::move(done), false});
}

void TGroupCommit::Enqueue(TJob job) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    changed_.notify_one();
}

TGroupCounts TGroupCommit::Counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

void TGroupCommit::Loop() {
    for (;;) {
        std::deque<TJob> batch;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            // Whatever came while the last commit was on the disk goes into
            // this one: the gathering window is one commit's time, no timer.
            batch.swap(queue_);
        }
        CommitBatch(batch);
    }
}

namespace {

std::optional<std::pair<std::uint64_t, std::uint64_t>> FileIdentity(
    const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>{info.st_dev, info.st_ino};
}

bool IsFault(const std::exception_ptr& e) {
    if (!e) return false;
    try {
        std::rethrow_exception(e);
    } catch (const TStoreFault&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

std::exception_ptr TGroupCommit::TryBatch(std::deque<TJob>& batch,
                                          std::vector<std::exception_ptr>& outcome) {
    std::fill(outcome.begin(), outcome.end(), nullptr);
    try {
        // A file put back from a copy, or removed, under the connection is
        // not this connection's any more: what it wrote would go where no
        // one reads it.
        if (store_ && FileIdentity(file_) != opened_) store_.reset();
        if (!store_) {
            store_ = std::make_unique<TResultsStore>(OpenSqlite(file_.string()));
            // After the open: a new store's file is made by it.
            opened_ = FileIdentity(file_);
            store_->MarkEveryWrite(markEveryWrite_);
            store_->Database().ExecScript("PRAGMA wal_autocheckpoint=0");
        }
        IDatabase& db = store_->Database();
        db.Begin();
        try {
            for (std::size_t i = 0; i < batch.size(); ++i) {
                db.Begin();
                try {
                    batch[i].Work(*store_);
                    db.Commit();
                } catch (...) {
                    outcome[i] = std::current_exception();
                    db.Rollback();
                }
                // The file failed under the write, not the write itself: the
                // transaction is not to be trusted with the rest.
                if (IsFault(outcome[i])) std::rethrow_exception(outcome[i]);
            }
            db.Commit();
        } catch (...) {
            try {
                db.Rollback();
            } catch (...) {
            }
            throw;
        }
    } catch (...) {
        // Nothing of the batch is durable. The connection goes: a new one
        // finds the disk with room again, or the log and index as they are
        // now.
        store_.reset();
        return std::current_exception();
    }
    return nullptr;
}

void TGroupCommit::CommitBatch(std::deque<TJob>& batch) {
    std::vector<std::exception_ptr> outcome(batch.size());
    std::exception_ptr whole = TryBatch(batch, outcome);
    // Once more on a fresh connection: nothing of the first try was kept, and
    // a file that failed one connection (a lock held past the wait, an I/O
    // error) usually serves the next; what fails twice is the writers' to
    // hear.
    if (whole) whole = TryBatch(batch, outcome);
    std::int64_t failed = 0;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (whole) outcome[i] = whole;
        if (outcome[i]) ++failed;
    }
    {
        std::lock_guard lock(mutex_);
        if (!whole) {
            ++counts_.Commits;
            ++uncheckpointed_;
            counts_.Largest =
                std::max<std::int64_t>(counts_.Largest, static_cast<std::int64_t>(batch.size()));
        }
        counts_.Writes += static_cast<std::int64_t>(batch.size()) - failed;
        counts_.Failed += failed;
    }
    if (!whole && committed_) committed_();
    for (std::size_t i = 0; i < batch.size(); ++i) {
        TJob& job = batch[i];
        if (!job.Done) continue;
        if (job.Direct || !post_)
            job.Done(outcome[i]);
        else
            post_([done = std::move(job.Done), e = outcome[i]] { done(e); });
    }
}

}  // namespace kvelta::results
