// A school's or district's server: PostgreSQL through libpq. The password
// comes from where libpq looks for it (the URI, ~/.pgpass, PGPASSWORD); this
// code never sees it separately and never writes the connection string out.

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "results/database.h"

namespace kvelta::results {

namespace {

// Type OIDs of pg_type that come back as numbers.
constexpr Oid BoolOid = 16;
constexpr Oid Int8Oid = 20;
constexpr Oid Int2Oid = 21;
constexpr Oid Int4Oid = 23;
constexpr Oid Float4Oid = 700;
constexpr Oid Float8Oid = 701;

class TResult {
public:
    explicit TResult(PGresult* r) : r_(r) {}
    ~TResult() { PQclear(r_); }
    TResult(const TResult&) = delete;
    TResult& operator=(const TResult&) = delete;
    PGresult* Get() const { return r_; }

private:
    PGresult* r_;
};

std::string Trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

class TPostgresDatabase final : public IDatabase {
public:
    TPostgresDatabase(const std::string& conninfo, const TServerLimits& limits)
        : replyMs_(limits.ReplyMs) {
        // A school network that has gone away must not hold a student's test
        // for minutes: the connection gives up after connect_timeout, and
        // keepalives find a peer that vanished while we wait for it. The
        // connection string's own settings come last and win.
        const std::string connect = std::to_string(limits.ConnectSeconds);
        std::string options;
        if (limits.StatementMs > 0)
            options += "-c statement_timeout=" + std::to_string(limits.StatementMs) + ' ';
        if (limits.LockMs > 0) options += "-c lock_timeout=" + std::to_string(limits.LockMs);
        const char* keywords[] = {"connect_timeout",     "keepalives",       "keepalives_idle",
                                  "keepalives_interval", "keepalives_count", "options",
                                  "application_name",    "dbname",           nullptr};
        const char* values[] = {connect.c_str(),  "1",    "10", "3", "3", options.c_str(), "kvelta",
                                conninfo.c_str(), nullptr};
        conn_ = PQconnectdbParams(keywords, values, 1);
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            const std::string message = conn_ ? Trimmed(PQerrorMessage(conn_)) : "нет памяти";
            PQfinish(conn_);
            conn_ = nullptr;
            throw TStoreUnreachable("Сервер результатов недоступен", message);
        }
        // Nothing of the server's notices belongs on the student's terminal.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
        ExecScript("SET client_encoding = 'UTF8'");
    }

    ~TPostgresDatabase() override {
        if (conn_) PQfinish(conn_);
    }

    TEngine Engine() const override { return TEngine::Postgres; }

    std::vector<TRow> Query(std::string_view sql, const std::vector<TValue>& params) override {
        const std::vector<std::string> texts = Texts(params);
        const std::vector<const char*> pointers = Pointers(params, texts);
        const std::string text(sql);
        TResult r(replyMs_ > 0 ? ExecWithin(text, params, pointers)
                               : PQexecParams(conn_, text.c_str(), static_cast<int>(params.size()),
                                              nullptr, pointers.data(), nullptr, nullptr, 0));
        Check(r.Get());
        std::vector<TRow> rows;
        const int count = PQntuples(r.Get());
        rows.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            TRow row;
            ReadRow(r.Get(), i, row);
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // Single-row mode: libpq hands over one row at a time instead of
    // collecting the whole result first.
    void QueryEach(std::string_view sql, const std::vector<TValue>& params,
                   const std::function<void(TRow&)>& each) override {
        const std::vector<std::string> texts = Texts(params);
        const std::vector<const char*> pointers = Pointers(params, texts);
        const std::string text(sql);
        if (!PQsendQueryParams(conn_, text.c_str(), static_cast<int>(params.size()), nullptr,
                               pointers.data(), nullptr, nullptr, 0)) {
            Check(nullptr);
        }
        PQsetSingleRowMode(conn_);
        TRow row;
        try {
            while (PGresult* raw = PQgetResult(conn_)) {
                TResult r(raw);
                if (PQresultStatus(raw) == PGRES_SINGLE_TUPLE) {
                    ReadRow(raw, 0, row);
                    each(row);
                    continue;
                }
                Check(raw);
            }
        } catch (...) {
            // The connection serves the next statement only once this one is
            // over: the rest is not wanted, so the server stops sending it.
            if (PGcancel* cancel = PQgetCancel(conn_)) {
                char error[256];
                PQcancel(cancel, error, sizeof error);
                PQfreeCancel(cancel);
            }
            while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
            throw;
        }
    }

    void ExecScript(std::string_view sql) override {
        const std::string text(sql);
        if (replyMs_ > 0) {
            // The simple protocol, so that a script may hold several statements.
            if (!PQsendQuery(conn_, text.c_str())) Check(nullptr);
            TResult r(Await());
            Check(r.Get());
            return;
        }
        TResult r(PQexec(conn_, text.c_str()));
        Check(r.Get());
    }

    // A transaction begun inside another joins it: a failed statement spoils
    // the whole transaction on a server anyway, so the outermost commit
    // then rolls back and says so. A savepoint would cost a round trip each.
    void Begin() override {
        if (depth_ > 0 && PQtransactionStatus(conn_) == PQTRANS_IDLE) depth_ = 0;
        if (depth_ == 0) {
            ExecScript("BEGIN");
            spoiled_ = false;
        }
        ++depth_;
    }
    void Commit() override {
        if (depth_ > 1) {
            --depth_;
            return;
        }
        depth_ = 0;
        if (spoiled_) {
            spoiled_ = false;
            Rollback();
            throw TStoreError(
                "Ошибка базы результатов: часть записи не удалась, ничего не записано");
        }
        ExecScript("COMMIT");
    }
    void Rollback() override {
        if (depth_ > 1) {
            --depth_;
            spoiled_ = true;
            return;
        }
        depth_ = 0;
        if (PQstatus(conn_) != CONNECTION_OK) return;
        if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
        ExecScript("ROLLBACK");
    }

private:
    PGresult* ExecWithin(const std::string& text, const std::vector<TValue>& params,
                         const std::vector<const char*>& pointers) {
        if (!PQsendQueryParams(conn_, text.c_str(), static_cast<int>(params.size()), nullptr,
                               pointers.data(), nullptr, nullptr, 0))
            Check(nullptr);
        return Await();
    }

    // The last result of the statement sent, or none when the server has not
    // answered within replyMs_. A stopped server process still has its
    // sockets acknowledged by the kernel, so neither keepalives nor the
    // server's own statement_timeout notice it: only the client's clock
    // does. The connection is then dropped, since the reply may still come.
    PGresult* Await() {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(replyMs_);
        PGresult* last = nullptr;
        for (;;) {
            while (!PQisBusy(conn_)) {
                PGresult* next = PQgetResult(conn_);
                if (!next) return last;
                PQclear(last);
                last = next;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd wait{PQsocket(conn_), POLLIN, 0};
            const int ready = left > 0 ? ::poll(&wait, 1, static_cast<int>(left)) : 0;
            if (ready == 0 || (ready < 0 && errno != EINTR) || !PQconsumeInput(conn_)) {
                PQclear(last);
                const std::string message =
                    ready == 0 ? "сервер не ответил за " + std::to_string(replyMs_ / 1000) + " с"
                               : Trimmed(PQerrorMessage(conn_));
                PQfinish(conn_);
                conn_ = nullptr;
                throw TStoreUnreachable("Связь с сервером результатов потеряна", message);
            }
        }
    }

    static std::vector<std::string> Texts(const std::vector<TValue>& params) {
        std::vector<std::string> texts(params.size());
        for (std::size_t i = 0; i < params.size(); ++i)
            if (!IsNull(params[i])) texts[i] = AsText(params[i]);
        return texts;
    }

    static std::vector<const char*> Pointers(const std::vector<TValue>& params,
                                             const std::vector<std::string>& texts) {
        std::vector<const char*> pointers(params.size(), nullptr);
        for (std::size_t i = 0; i < params.size(); ++i)
            if (!IsNull(params[i])) pointers[i] = texts[i].c_str();
        return pointers;
    }

    static void ReadRow(PGresult* r, int i, TRow& row) {
        const int columns = PQnfields(r);
        row.clear();
        row.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(r, i, c)) {
                row.emplace_back(std::monostate{});
                continue;
            }
            const char* value = PQgetvalue(r, i, c);
            const auto length = static_cast<std::size_t>(PQgetlength(r, i, c));
            switch (PQftype(r, c)) {
                case BoolOid:
                    row.emplace_back(static_cast<std::int64_t>(value[0] == 't'));
                    break;
                case Int2Oid:
                case Int4Oid:
                case Int8Oid: {
                    std::int64_t n = 0;
                    std::from_chars(value, value + length, n);
                    row.emplace_back(n);
                    break;
                }
                case Float4Oid:
                case Float8Oid:
                    row.emplace_back(AsDouble(std::string(value, length)));
                    break;
                default:
                    row.emplace_back(std::string(value, length));
            }
        }
    }

    void Check(PGresult* r) {
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
        const std::string message = Trimmed(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
        if (PQstatus(conn_) != CONNECTION_OK)
            throw TStoreUnreachable("Связь с сервером результатов потеряна", message);
        // insufficient_privilege: the role is not allowed, whatever the
        // server's language says about it.
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        if (state && std::strcmp(state, "42501") == 0)
            throw TStoreDenied("Нет прав в базе результатов: " + message);
        throw TStoreError("Ошибка базы результатов: " + message);
    }

    PGconn* conn_ = nullptr;
    int replyMs_ = 0;
    int depth_ = 0;         // transactions open, the outermost one included
    bool spoiled_ = false;  // an inner one was rolled back
};

}  // namespace

std::unique_ptr<IDatabase> OpenPostgres(const std::string& conninfo) {
    return std::make_unique<TPostgresDatabase>(conninfo, TServerLimits{});
}

std::unique_ptr<IDatabase> OpenPostgres(const std::string& conninfo, const TServerLimits& limits) {
    return std::make_unique<TPostgresDatabase>(conninfo, limits);
}

}  // namespace kvelta::results
