// Writes of many attempts committed together: each reported only once it is
// durable, a failing one undoing only itself, and nested transactions that
// behave as each engine allows.

#include "results/group_commit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "results/results_store.h"
#include "store/store_fixture.h"
#include "store/store_samples.h"

namespace kvelta::results {
namespace {

using namespace std::chrono_literals;

TAnswer AnswerOf(std::int32_t seq) {
    TAnswer answer;
    answer.Seq = seq;
    answer.QuestionNumber = 1 + seq % 3;
    answer.Answer = "ответ " + std::to_string(seq);
    answer.AnsweredAt = 1'000'000'000 + seq;
    return answer;
}

class GroupCommitTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_ = std::make_unique<testing::TScratchDatabase>(TEngine::Sqlite);
        package_ = testing::SamplePackage("group");
    }
    // An attempt begun in the file, through its own connection.
    TAttempt Begun(const std::string& first) {
        TResultsStore store(scratch_->Open());
        store.SavePackage(package_);
        TAttempt attempt = testing::SampleAttempt(package_.Hash, first, "Петров");
        store.BeginAttempt(attempt);
        return attempt;
    }
    std::size_t StoredAnswers(const std::string& token) {
        return TResultsStore(scratch_->Open()).Answers(token).size();
    }

    std::unique_ptr<testing::TScratchDatabase> scratch_;
    TPackageSnapshot package_;
};

TEST_F(GroupCommitTest, ClassAnsweringAtOnceSharesCommitsAndKeepsEveryAnswer) {
    constexpr int Pupils = 16, Answers = 20;
    std::vector<TAttempt> attempts;
    for (int p = 0; p < Pupils; ++p) attempts.push_back(Begun("Ученик" + std::to_string(p)));
    {
        TGroupCommit commit(scratch_->Location(), false);
        std::barrier start(Pupils);
        std::vector<std::thread> pupils;
        for (int p = 0; p < Pupils; ++p)
            pupils.emplace_back([&, p] {
                start.arrive_and_wait();
                for (int seq = 0; seq < Answers; ++seq)
                    commit.Run([&](TResultsStore& store) {
                        store.RecordAnswer(attempts[p].Token, attempts[p].Holder, AnswerOf(seq),
                                           TProgress{});
                    });
            });
        for (auto& pupil : pupils) pupil.join();
        const TGroupCounts counts = commit.Counts();
        EXPECT_EQ(counts.Writes, Pupils * Answers);
        EXPECT_EQ(counts.Failed, 0);
        // Sixteen pupils each waiting for their commit: the disk is shared.
        EXPECT_LT(counts.Commits, counts.Writes);
        EXPECT_GT(counts.Largest, 1);
    }
    for (const TAttempt& attempt : attempts)
        EXPECT_EQ(StoredAnswers(attempt.Token), static_cast<std::size_t>(Answers));
}

TEST_F(GroupCommitTest, FailingWriteUndoesOnlyItselfAndEachIsToldWhenDurable) {
    const TAttempt first = Begun("Анна"), second = Begun("Борис");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<std::promise<std::exception_ptr>> told(3);
    std::vector<std::size_t> seenThen(3, 99);
    {
        TGroupCommit commit(scratch_->Location(), false);
        // Holds the committer, so the three below are gathered into one batch.
        std::promise<void> holding;
        commit.Submit(
            [&holding, released](TResultsStore&) {
                holding.set_value();
                released.wait();
            },
            {});
        holding.get_future().wait();
        auto write = [&](int i, const TAttempt& attempt, const std::string& holder) {
            commit.Submit(
                [token = attempt.Token, holder, i](TResultsStore& store) {
                    // The answer goes in before the holder is found wrong.
                    store.RecordAnswer(token, holder, AnswerOf(i), TProgress{});
                },
                [&, i, token = attempt.Token](std::exception_ptr failure) {
                    // Read through another connection: on the disk already.
                    seenThen[i] = StoredAnswers(token);
                    told[i].set_value(failure);
                });
        };
        write(0, first, first.Holder);
        write(1, second, "не тот держатель");
        write(2, second, second.Holder);
        release.set_value();
        EXPECT_EQ(told[0].get_future().get(), nullptr);
        const std::exception_ptr refused = told[1].get_future().get();
        ASSERT_NE(refused, nullptr);
        EXPECT_THROW(std::rethrow_exception(refused), TAttemptTaken);
        EXPECT_EQ(told[2].get_future().get(), nullptr);
        EXPECT_EQ(commit.Counts().Largest, 3);
    }
    EXPECT_EQ(seenThen[0], 1u);
    EXPECT_EQ(seenThen[2], 1u);
    const auto kept = TResultsStore(scratch_->Open()).Answers(second.Token);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].Seq, 2);
}

// The file under a running committer is put back from a copy (and its old
// log and index go): the committer's connection cannot write any more, and
// the next write finds the file at the name on a connection of its own
// instead of failing for good.
TEST_F(GroupCommitTest, FileFailingUnderTheConnectionIsReopened) {
    const TAttempt attempt = Begun("Анна");
    const std::filesystem::path file = scratch_->Location();
    const std::filesystem::path copy = file.string() + ".copy";
    scratch_->Open()->ExecScript("VACUUM INTO '" + copy.string() + "'");
    TGroupCommit commit(file, false);
    auto answer = [&](std::int32_t seq) {
        commit.Run([&](TResultsStore& store) {
            store.RecordAnswer(attempt.Token, attempt.Holder, AnswerOf(seq), TProgress{});
        });
    };
    answer(0);
    std::filesystem::rename(copy, file);
    std::filesystem::remove(file.string() + "-wal");
    std::filesystem::remove(file.string() + "-shm");
    EXPECT_NO_THROW(answer(1));
    EXPECT_NO_THROW(answer(2));
    EXPECT_EQ(commit.Counts().Failed, 0);
    // The copy was made before the first answer.
    EXPECT_EQ(StoredAnswers(attempt.Token), 2u);
}

TEST_F(GroupCommitTest, CompletionsGoThroughThePostFunction) {
    const TAttempt attempt = Begun("Вера");
    std::mutex mutex;
    std::vector<std::function<void()>> posted;
    std::atomic<bool> done{false};
    {
        TGroupCommit commit(scratch_->Location(), false, [&](std::function<void()> call) {
            std::lock_guard lock(mutex);
            posted.push_back(std::move(call));
        });
        commit.Submit(
            [&](TResultsStore& store) {
                store.RecordAnswer(attempt.Token, attempt.Holder, AnswerOf(0), TProgress{});
            },
            [&](std::exception_ptr failure) { done = failure == nullptr; });
        // A waiting write behind it is told directly, so it returns after it.
        commit.Run([](TResultsStore&) {});
        EXPECT_FALSE(done);
    }
    ASSERT_EQ(posted.size(), 1u);
    posted.front()();
    EXPECT_TRUE(done);
}

// Nested transactions: SQLite keeps what the inner commit kept and undoes
// only the inner rollback; a server writes nothing once an inner one failed.
class NestedTransactionTest : public testing::StoreTest {};

TEST_P(NestedTransactionTest, InnerRollbackIsTheEnginesOwn) {
    auto db = Open();
    db->ExecScript("CREATE TABLE t (v INTEGER)");
    const auto insert = [&](std::int64_t v) {
        db->Query(GetParam() == TEngine::Sqlite ? "INSERT INTO t VALUES ($1)"
                                                : "INSERT INTO t VALUES ($1::bigint)",
                  {v});
    };
    db->Begin();
    db->Begin();
    insert(1);
    db->Rollback();
    db->Begin();
    insert(2);
    db->Commit();
    if (GetParam() == TEngine::Sqlite) {
        db->Commit();
        const auto rows = db->Query("SELECT v FROM t", {});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(AsInt(rows[0][0]), 2);
    } else {
        EXPECT_THROW(db->Commit(), TStoreError);
        EXPECT_TRUE(db->Query("SELECT v FROM t", {}).empty());
    }
    // The connection is usable afterwards: a plain transaction commits.
    db->Begin();
    insert(3);
    db->Commit();
    EXPECT_EQ(db->Query("SELECT v FROM t WHERE v = 3", {}).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, NestedTransactionTest,
                         ::testing::Values(TEngine::Sqlite, TEngine::Postgres));

}  // namespace
}  // namespace kvelta::results
