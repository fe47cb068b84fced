#pragma once
// One connection to a results database. Two engines sit behind it: the
// embedded SQLite file and a PostgreSQL server reached through libpq. The
// results store above speaks only this interface, so both engines run the
// same statements and pass the same tests.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "settings/store_location.h"

namespace kvelta::results {

// A failure of the database: the message is in Russian for the user, with the
// engine's own text after it.
class TStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server could not be reached (or dropped the connection): the tester then
// keeps the answers in the embedded file and sends them later.
class TStoreUnreachable : public TStoreError {
public:
    // `summary` in Russian; `detail`, the engine's own words, kept apart so
    // that a window can put its own advice before them.
    TStoreUnreachable(const std::string& summary, std::string detail)
        : TStoreError(summary + ": " + detail), detail_(std::move(detail)) {}
    const std::string& Detail() const { return detail_; }

private:
    std::string detail_;
};

// The embedded file failed under the connection (an I/O error, a lock held
// past the wait, pages that do not read): the write itself was not at fault,
// and a new connection may well succeed where this one cannot.
class TStoreFault : public TStoreError {
public:
    using TStoreError::TStoreError;
};

// The server refused: this connection's role may not do that.
class TStoreDenied : public TStoreError {
public:
    using TStoreError::TStoreError;
};

// A value bound to a statement or read from a row. Texts are UTF-8.
using TValue = std::variant<std::monostate, std::int64_t, double, std::string>;
using TRow = std::vector<TValue>;

bool IsNull(const TValue& value);
std::int64_t AsInt(const TValue& value);
double AsDouble(const TValue& value);
std::string AsText(const TValue& value);

enum class TEngine { Sqlite, Postgres };

class IDatabase {
public:
    virtual ~IDatabase() = default;
    virtual TEngine Engine() const = 0;

    // Runs one statement with its parameters bound as $1, $2, ...; returns the
    // rows it yields (none for most writes).
    virtual std::vector<TRow> Query(std::string_view sql, const std::vector<TValue>& params) = 0;
    // The same, but hands each row to `each` as it arrives instead of holding
    // them all: a report over a million attempts must not keep a million rows.
    virtual void QueryEach(std::string_view sql, const std::vector<TValue>& params,
                           const std::function<void(TRow&)>& each) = 0;
    // Several statements without parameters (the migrations).
    virtual void ExecScript(std::string_view sql) = 0;

    // A write transaction. SQLite takes the write lock at once, so two writers
    // never deadlock upgrading a read lock. Begun inside another, it is part
    // of the outer one, committed only with it: in SQLite a savepoint whose
    // rollback undoes only its own writes; on a server a rollback of an inner
    // one makes the outer commit fail and write nothing.
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
};

// What a store's name says (settings/store_location.h), under the store's
// names as well.
using ::kvelta::ConnectionHasPassword;
using ::kvelta::IsServerLocation;

// Opens the database: an SQLite file (created when missing, WAL, synchronous
// FULL) or a PostgreSQL server by libpq's connection string or URI.
std::unique_ptr<IDatabase> OpenDatabase(const std::string& location);
// A log beside the SQLite file that belongs to another database or is damaged
// is never replayed over it: the file and the log are left as they are and
// the store beside them named by StandInStore (sqlite_journal.h) is opened
// instead, so that a test is still recorded.
std::unique_ptr<IDatabase> OpenSqlite(const std::string& file);
// For those who read a store rather than record into it (reports, export):
// TStoreError saying what was found and what to do when OpenSqlite would
// open the stand-in instead of `file`. Changes nothing.
void CheckSqliteJournal(const std::string& file);
std::unique_ptr<IDatabase> OpenPostgres(const std::string& conninfo);

// What a connection to a server waits for at most. Every connection sets
// keepalives; the connection string's own connect_timeout or options win.
struct TServerLimits {
    int ConnectSeconds = 5;  // libpq's connect_timeout
    int LockMs = 5000;       // lock_timeout: a stopped writer's lock never holds others long
    int StatementMs = 0;     // statement_timeout; 0: none (a large report takes its time)
    int ReplyMs = 0;         // the client's own limit per statement; 0: none
};
// The limits of the tester's sender: nothing it does waits long.
inline constexpr TServerLimits SenderLimits{5, 3000, 10000, 15000};
std::unique_ptr<IDatabase> OpenPostgres(const std::string& conninfo, const TServerLimits& limits);

// Runs `work` in one transaction, rolled back when it throws.
template <typename F>
auto InTransaction(IDatabase& db, F&& work) {
    db.Begin();
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            db.Commit();
        } else {
            auto result = work();
            db.Commit();
            return result;
        }
    } catch (...) {
        try {
            db.Rollback();
        } catch (...) {
        }
        throw;
    }
}

}  // namespace kvelta::results
