// A write-ahead log beside the embedded store that is not its own (copied
// from another machine, or damaged) is never replayed over the school's
// results; the store's own log left by a crash still is.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "results/database.h"
#include "results/sqlite_journal.h"
#include "store/store_samples.h"

namespace kvelta::results {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path Wal(const fs::path& db) { return fs::path(db.string() + "-wal"); }
fs::path Shm(const fs::path& db) { return fs::path(db.string() + "-shm"); }

void RecordAttempts(TResultsStore& store, const std::string& packageBytes, int count) {
    const TPackageSnapshot package = testing::SamplePackage(packageBytes);
    store.SavePackage(package);
    for (int i = 0; i < count; ++i) {
        TAttempt attempt = testing::SampleAttempt(package.Hash, "Ученик", std::to_string(i));
        store.BeginAttempt(attempt);
        store.RecordAnswer(attempt.Token, attempt.Holder, {0, 1, "1", true, false, 5},
                           attempt.Progress);
    }
}

// Runs a statement on the file directly, as an older program or SQLite's shell would.
void Exec(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

class ForeignJournal : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kvelta_journal_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "school");
        fs::create_directories(root_ / "other");
        school_ = root_ / "school" / "results.sqlite";
        TResultsStore store(OpenSqlite(school_.string()));
        RecordAttempts(store, "школьный пакет", 3);
    }
    void TearDown() override { fs::remove_all(root_); }

    // The log of another machine's store while its program still runs.
    std::string OtherMachinesLog() {
        const fs::path other = root_ / "other" / "results.sqlite";
        TResultsStore store(OpenSqlite(other.string()));
        RecordAttempts(store, "чужой пакет", 2);
        return Bytes(Wal(other));
    }

    std::size_t AttemptsIn(const fs::path& file) {
        return TResultsStore(OpenSqlite(file.string())).Attempts().size();
    }

    fs::path root_;
    fs::path school_;
};

TEST_F(ForeignJournal, AnotherStoresLogIsNeitherAppliedNorTouched) {
    // A store of this program carries its own mark; one of an older program
    // has none, and its log is then told by the index beside it.
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "store of an older program" : "store with its mark");
        if (older) Exec(school_, "PRAGMA application_id=0");
        const std::string log = OtherMachinesLog();
        ASSERT_GT(log.size(), 32u);
        { std::ofstream(Wal(school_), std::ios::binary) << log; }
        const std::string before = Bytes(school_);

        // The next test records, into a store beside the school's.
        {
            TResultsStore store(OpenSqlite(school_.string()));
            RecordAttempts(store, "школьный пакет", 1);
            EXPECT_EQ(store.Attempts().size(), 1u);
        }
        EXPECT_EQ(Bytes(school_), before);
        EXPECT_EQ(Bytes(Wal(school_)), log);
        const fs::path standIn = StandInStore(school_);
        EXPECT_EQ(standIn.parent_path(), school_.parent_path());
        EXPECT_TRUE(fs::exists(standIn));
        // The same log leads every later open to the same place.
        EXPECT_EQ(AttemptsIn(school_), 1u);

        // The teacher's side is told what happened and what to do.
        try {
            CheckSqliteJournal(school_.string());
            ADD_FAILURE() << "a foreign log passed the check";
        } catch (const TStoreError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("другой базы"), std::string::npos) << message;
            EXPECT_NE(message.find(standIn.filename().string()), std::string::npos) << message;
            EXPECT_NE(message.find("перенесите"), std::string::npos) << message;
        }

        // Taken away, the school's store opens with everything it had.
        fs::remove(Wal(school_));
        fs::remove(Shm(school_));
        EXPECT_NO_THROW(CheckSqliteJournal(school_.string()));
        EXPECT_EQ(AttemptsIn(school_), 3u);
        fs::remove(standIn);
        fs::remove(Wal(standIn));
        fs::remove(Shm(standIn));
    }
}

TEST_F(ForeignJournal, DamagedLogIsKeptAndReported) {
    std::string garbage(4096, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 131 + 7);
    { std::ofstream(Wal(school_), std::ios::binary) << garbage; }
    const std::string before = Bytes(school_);
    EXPECT_EQ(JudgeSqliteJournal(school_), TJournalVerdict::Damaged);
    EXPECT_EQ(AttemptsIn(school_), 0u);
    EXPECT_EQ(Bytes(school_), before);
    EXPECT_EQ(Bytes(Wal(school_)), garbage);
    try {
        CheckSqliteJournal(school_.string());
        ADD_FAILURE() << "a damaged log passed the check";
    } catch (const TStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("повреждённый"), std::string::npos) << e.what();
    }
    // A log too short to hold anything is no reason to set the store aside.
    { std::ofstream(Wal(school_), std::ios::binary) << "short"; }
    EXPECT_EQ(JudgeSqliteJournal(school_), TJournalVerdict::Ours);
}

// A tester killed in the middle of a test leaves the store's own log (and
// its index, unless a power cut lost it); what it committed is replayed.
// Judging the log of a file this process already writes must leave the
// writer's locks alone: another process's reader that closes last would
// otherwise delete the log and index under the writer, and the writer's
// next commits would go where no one else reads them.
TEST_F(ForeignJournal, OpeningAndCheckingBesideAWriterKeepsItsLocks) {
    TResultsStore writer(OpenSqlite(school_.string()));
    RecordAttempts(writer, "школьный пакет", 1);
    const std::string read =
        "python3 -c \"import sqlite3, sys; d = sqlite3.connect(sys.argv[1]); "
        "print(d.execute('SELECT count(*) FROM attempts').fetchone()[0]); d.close()\" '" +
        school_.string() + "' > '" + (root_ / "seen").string() + "'";
    for (const auto& beside : std::vector<std::function<void()>>{
             [&] { TResultsStore second(OpenSqlite(school_.string())); },
             [&] { CheckSqliteJournal(school_.string()); }}) {
        beside();
        ASSERT_EQ(std::system(read.c_str()), 0);
        EXPECT_TRUE(fs::exists(Wal(school_)));
        EXPECT_TRUE(fs::exists(Shm(school_)));
        RecordAttempts(writer, "школьный пакет", 1);
        ASSERT_EQ(std::system(read.c_str()), 0);
        EXPECT_EQ(std::stoul(Bytes(root_ / "seen")), writer.Attempts().size());
    }
}

TEST_F(ForeignJournal, OwnLogLeftByACrashIsReplayed) {
    struct Case {
        const char* name;
        bool newStore;
        bool indexLost;
    };
    for (const Case& c : {Case{"store in use", false, false}, Case{"index lost", false, true},
                          Case{"store made by the killed test", true, false}}) {
        SCOPED_TRACE(c.name);
        const fs::path file = c.newStore ? root_ / "new" / "results.sqlite" : school_;
        fs::create_directories(file.parent_path());
        const std::size_t had = c.newStore ? 0 : AttemptsIn(file);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                auto* store = new TResultsStore(OpenSqlite(file.string()));
                RecordAttempts(*store, "школьный пакет", 2);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);  // no destructor: the log stays as a crash leaves it
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_GT(fs::file_size(Wal(file)), 32u);
        if (c.indexLost) fs::remove(Shm(file));

        EXPECT_EQ(JudgeSqliteJournal(file), TJournalVerdict::Ours);
        EXPECT_EQ(AttemptsIn(file), had + 2);
        EXPECT_FALSE(fs::exists(StandInStore(file)));
    }
}

}  // namespace
}  // namespace kvelta::results
