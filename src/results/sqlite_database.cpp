// The embedded engine: one SQLite file, WAL journal and synchronous FULL so
// that a committed answer survives a killed process and a power cut.

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "results/database.h"
#include "results/sqlite_journal.h"

namespace kvelta::results {

namespace {

// Writers on other machines' processes wait for each other this long before
// a write is given up.
constexpr int BusyTimeoutMs = 30000;

// "$1" in the shared statements is SQLite's "?1": numbered, so a parameter
// may be used twice and in any order.
std::string SqliteParameters(std::string_view sql) {
    std::string out;
    out.reserve(sql.size());
    bool quoted = false;
    for (char c : sql) {
        if (c == '\'') quoted = !quoted;
        out += (c == '$' && !quoted) ? '?' : c;
    }
    return out;
}

// Which files this process holds open connections to. POSIX locks belong to
// the process, not to the descriptor: closing any descriptor of a file drops
// every lock the process holds on it, those of SQLite's own connections
// included. The log's judge reads the store, its log and its index with
// descriptors of its own, so beside a live connection of ours it would leave
// the store unlocked; another process's connection then takes itself for the
// only one, and the last to close deletes the log and the index under our
// writer (whose next commit fails with an I/O error). A file this process
// already has open was judged at that first open, and its log is our own.
class TOpenFiles {
public:
    using TKey = std::pair<dev_t, ino_t>;
    static TOpenFiles& Get() {
        static TOpenFiles files;
        return files;
    }
    static std::optional<TKey> KeyOf(const std::string& file) {
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0) return std::nullopt;
        return TKey{info.st_dev, info.st_ino};
    }
    // The mark of a file held open (0: none yet), or nothing when none is.
    std::optional<std::uint32_t> Held(const std::string& file) {
        const auto key = KeyOf(file);
        std::lock_guard lock(mutex_);
        if (!key) return std::nullopt;
        const auto it = held_.find(*key);
        if (it == held_.end()) return std::nullopt;
        return it->second.Identity;
    }
    void Add(const TKey& key, std::uint32_t identity) {
        std::lock_guard lock(mutex_);
        THeld& held = held_[key];
        ++held.Count;
        if (identity != 0) held.Identity = identity;
    }
    void Remove(const TKey& key) {
        std::lock_guard lock(mutex_);
        if (auto it = held_.find(key); it != held_.end() && --it->second.Count == 0)
            held_.erase(it);
    }

private:
    struct THeld {
        int Count = 0;
        std::uint32_t Identity = 0;
    };
    std::mutex mutex_;
    std::map<TKey, THeld> held_;
};

// The codes after which the file, not the statement, is at fault.
bool IsFault(int code) {
    switch (code & 0xff) {
        case SQLITE_IOERR:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_CORRUPT:
        case SQLITE_CANTOPEN:
        case SQLITE_NOTADB:
        case SQLITE_PROTOCOL:
        case SQLITE_READONLY:
        case SQLITE_FULL:
            return true;
        default:
            return false;
    }
}

class TSqliteDatabase final : public IDatabase {
public:
    explicit TSqliteDatabase(const std::string& file) {
        const int rc = sqlite3_open_v2(
            file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
            nullptr);
        if (rc != SQLITE_OK) {
            const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            db_ = nullptr;
            throw TStoreError("Не удалось открыть базу результатов " + file + ": " + message);
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, BusyTimeoutMs);
        try {
            // WAL lets the teacher read while students write; FULL syncs the
            // log at every commit, so a commit is on disk when it returns.
            // Turning a new file to WAL takes the file's exclusive lock, and
            // SQLite answers a second process doing the same with "locked"
            // at once instead of calling the busy handler: wait as it would.
            for (int waited = 0;; waited += 10) {
                try {
                    ExecScript("PRAGMA journal_mode=WAL");
                    break;
                } catch (const TStoreError&) {
                    if ((sqlite3_errcode(db_) & 0xff) != SQLITE_BUSY || waited >= BusyTimeoutMs)
                        throw;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
            ExecScript("PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
            GiveIdentity();
        } catch (...) {
            sqlite3_close(db_);
            db_ = nullptr;
            throw;
        }
        // Known by the file as opened: the name may be moved meanwhile.
        held_ = TOpenFiles::KeyOf(file);
        if (held_) TOpenFiles::Get().Add(*held_, static_cast<std::uint32_t>(identity_));
    }

    ~TSqliteDatabase() override {
        if (db_) sqlite3_close(db_);
        if (held_) TOpenFiles::Get().Remove(*held_);
    }

    TEngine Engine() const override { return TEngine::Sqlite; }

    std::vector<TRow> Query(std::string_view sql, const std::vector<TValue>& params) override {
        std::vector<TRow> rows;
        QueryEach(sql, params, [&](TRow& row) { rows.push_back(std::move(row)); });
        return rows;
    }

    void QueryEach(std::string_view sql, const std::vector<TValue>& params,
                   const std::function<void(TRow&)>& each) override {
        const std::string text = SqliteParameters(sql);
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &raw, nullptr) !=
            SQLITE_OK)
            Fail();
        TStatement statement(raw);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            if (index > sqlite3_bind_parameter_count(raw)) break;
            const TValue& value = params[i];
            int rc = SQLITE_OK;
            if (const auto* n = std::get_if<std::int64_t>(&value))
                rc = sqlite3_bind_int64(raw, index, *n);
            else if (const auto* d = std::get_if<double>(&value))
                rc = sqlite3_bind_double(raw, index, *d);
            else if (const auto* s = std::get_if<std::string>(&value))
                rc = sqlite3_bind_text64(raw, index, s->data(), s->size(), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
            else
                rc = sqlite3_bind_null(raw, index);
            if (rc != SQLITE_OK) Fail();
        }
        TRow row;
        for (;;) {
            const int rc = sqlite3_step(raw);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) Fail();
            const int columns = sqlite3_column_count(raw);
            row.clear();
            row.reserve(columns);
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(raw, c)) {
                    case SQLITE_INTEGER:
                        row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(raw, c)));
                        break;
                    case SQLITE_FLOAT:
                        row.emplace_back(sqlite3_column_double(raw, c));
                        break;
                    case SQLITE_NULL:
                        row.emplace_back(std::monostate{});
                        break;
                    default: {
                        const auto* bytes =
                            reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
                        row.emplace_back(
                            std::string(bytes ? bytes : "",
                                        static_cast<std::size_t>(sqlite3_column_bytes(raw, c))));
                    }
                }
            }
            each(row);
        }
    }

    void ExecScript(std::string_view sql) override {
        const std::string text(sql);
        char* error = nullptr;
        if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            Throw("Ошибка базы результатов: " + message);
        }
    }

    // A transaction begun inside another is a savepoint: a group of writes
    // committed together keeps each one's failure to itself.
    void Begin() override {
        if (depth_ > 0 && sqlite3_get_autocommit(db_)) depth_ = 0;
        if (depth_ > 0) {
            ExecScript("SAVEPOINT s" + std::to_string(depth_));
            ++depth_;
            return;
        }
        ExecScript("BEGIN IMMEDIATE");
        depth_ = 1;
        changesAtBegin_ = sqlite3_total_changes64(db_);
    }
    void Commit() override {
        if (depth_ > 1) {
            ExecScript("RELEASE s" + std::to_string(depth_ - 1));
            --depth_;
            return;
        }
        // Writing the mark again (the same value) puts page 1 into every
        // write's part of the log, so a log left by a crash proves itself
        // this store's even when a power cut lost its index. A transaction
        // that only read stays one.
        if (identity_ != 0 && sqlite3_total_changes64(db_) != changesAtBegin_)
            ExecScript("PRAGMA application_id=" + std::to_string(identity_));
        ExecScript("COMMIT");
        depth_ = 0;
    }
    void Rollback() override {
        // SQLite ends a transaction by itself on some errors (a full disk).
        if (sqlite3_get_autocommit(db_)) {
            depth_ = 0;
            return;
        }
        if (depth_ > 1) {
            const std::string name = "s" + std::to_string(depth_ - 1);
            --depth_;
            ExecScript("ROLLBACK TO " + name);
            ExecScript("RELEASE " + name);
            return;
        }
        depth_ = 0;
        ExecScript("ROLLBACK");
    }

private:
    class TStatement {
    public:
        explicit TStatement(sqlite3_stmt* s) : s_(s) {}
        ~TStatement() { sqlite3_finalize(s_); }
        TStatement(const TStatement&) = delete;
        TStatement& operator=(const TStatement&) = delete;

    private:
        sqlite3_stmt* s_;
    };

    // A random mark in the header, carried by every copy of page 1 the log
    // holds: how a later open tells this store's log from another's. Once
    // set it never changes. A store that cannot be written (a teacher's
    // read-only copy) goes without; its log is then judged by its index.
    void GiveIdentity() {
        const auto current = [this] {
            return AsInt(Query("PRAGMA application_id", {}).at(0).at(0));
        };
        identity_ = current();
        if (identity_ != 0) return;
        try {
            Begin();
            std::int64_t mark = current();
            if (mark == 0) {
                std::uint32_t random = 0;
                sqlite3_randomness(sizeof random, &random);
                mark = std::max<std::int64_t>(random & 0x7fffffff, 1);
                ExecScript("PRAGMA application_id=" + std::to_string(mark));
            }
            Commit();
            identity_ = mark;
        } catch (const TStoreError&) {
            Rollback();
        }
    }

    [[noreturn]] void Fail() {
        Throw(std::string("Ошибка базы результатов: ") + sqlite3_errmsg(db_));
    }
    [[noreturn]] void Throw(const std::string& message) {
        if (IsFault(sqlite3_extended_errcode(db_))) throw TStoreFault(message);
        throw TStoreError(message);
    }

    sqlite3* db_ = nullptr;
    std::int64_t identity_ = 0;  // the store's mark, 0 while it has none
    sqlite3_int64 changesAtBegin_ = 0;
    int depth_ = 0;  // transactions open, the outermost one included
    std::optional<TOpenFiles::TKey> held_;
};

}  // namespace

namespace {

// No connection of this process appears while a log is judged, so none has
// its locks dropped by the judge's descriptors.
std::mutex& Judging() {
    static std::mutex judging;
    return judging;
}

}  // namespace

std::unique_ptr<IDatabase> OpenSqlite(const std::string& file) {
    std::lock_guard lock(Judging());
    const auto judge = [](const std::string& name) {
        if (const auto held = TOpenFiles::Get().Held(name))
            return JudgeSqliteJournalOfOpenStore(name, *held);
        return JudgeSqliteJournal(name);
    };
    if (judge(file) == TJournalVerdict::Ours) return std::make_unique<TSqliteDatabase>(file);
    // The store and the log stay as they are, for the teacher to look at;
    // the test must still be recorded somewhere.
    const std::filesystem::path standIn = StandInStore(file);
    if (const TJournalVerdict own = judge(standIn.string()); own != TJournalVerdict::Ours)
        throw TStoreError(RefusedJournalMessage(standIn, own));
    return std::make_unique<TSqliteDatabase>(standIn.string());
}

void CheckSqliteJournal(const std::string& file) {
    std::lock_guard lock(Judging());
    const auto held = TOpenFiles::Get().Held(file);
    const TJournalVerdict verdict =
        held ? JudgeSqliteJournalOfOpenStore(file, *held) : JudgeSqliteJournal(file);
    if (verdict != TJournalVerdict::Ours) throw TStoreError(RefusedJournalMessage(file, verdict));
}

}  // namespace kvelta::results
