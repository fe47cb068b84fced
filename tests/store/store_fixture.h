/*
 * Gives each store test storage of its own. StoreTest builds a TScratchDatabase for its engine
 * parameter, and the test opens connections through the location that object holds. An empty
 * location means no server was named, and SetUp turns that into a skip. The database or directory
 * goes when the fixture is destroyed.
 */
#pragma once
// Fresh databases for the store tests: an SQLite file in a temporary
// directory, or a new database in the throw-away PostgreSQL cluster that
// CTest starts (its connection string in the file KVELTA_TEST_PG_INFO names).

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "results/database.h"

namespace kvelta::results::testing {

inline std::string ServerInfo() {
    const char* file = std::getenv("KVELTA_TEST_PG_INFO");
    if (!file) return {};
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// One database per test; the location opens it from any thread or process.
class TScratchDatabase {
public:
    explicit TScratchDatabase(TEngine engine) : engine_(engine) {
        static std::atomic<int> counter{0};
        // The process id separates test programs running side by side, the counter the databases
        // within one: process 4321 names its second kvelta_4321_2.
        const std::string name =
            "kvelta_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        if (engine == TEngine::Sqlite) {
            dir_ = std::filesystem::temp_directory_path() / name;
            // A directory left by an earlier process with the same id would bring its old rows
            // along.
            std::filesystem::remove_all(dir_);
            std::filesystem::create_directories(dir_);
            location_ = (dir_ / "results.sqlite").string();
            return;
        }
        server_ = ServerInfo();
        if (server_.empty()) return;
        auto admin = OpenPostgres(server_);
        admin->Query("CREATE DATABASE " + name, {});
        // Tells the destructor there is a database to drop; it stays empty for SQLite and without
        // a server.
        name_ = name;
        location_ = server_ + " dbname=" + name;
    }
    ~TScratchDatabase() {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
        if (!name_.empty()) {
            try {
                // PostgreSQL refuses to drop the database a session is connected to, so this
                // connects through server_ alone. FORCE ends sessions still open, and a failure is
                // swallowed because an exception leaving a destructor would terminate the program.
                OpenPostgres(server_)->Query("DROP DATABASE " + name_ + " WITH (FORCE)", {});
            } catch (...) {
            }
        }
    }
    bool Available() const { return !location_.empty(); }
    const std::string& Location() const { return location_; }
    std::unique_ptr<IDatabase> Open() const { return OpenDatabase(location_); }

private:
    TEngine engine_;
    std::filesystem::path dir_;
    std::string server_;
    std::string name_;
    std::string location_;
};

class StoreTest : public ::testing::TestWithParam<TEngine> {
protected:
    void SetUp() override {
        scratch_ = std::make_unique<TScratchDatabase>(GetParam());
        if (!scratch_->Available())
            GTEST_SKIP() << "no PostgreSQL cluster (run through ctest, which starts one)";
    }
    const std::string& Location() const { return scratch_->Location(); }
    std::unique_ptr<IDatabase> Open() const { return scratch_->Open(); }

    std::unique_ptr<TScratchDatabase> scratch_;
};

inline std::string EngineName(const ::testing::TestParamInfo<TEngine>& info) {
    return info.param == TEngine::Sqlite ? "Sqlite" : "Postgres";
}

// Use once per TEST_P suite; EngineName supplies the ending, as in
// Engines/StreamedRows.SomeTest/Sqlite.
#define KVELTA_STORE_ENGINES(suite)                                                   \
    INSTANTIATE_TEST_SUITE_P(Engines, suite,                                          \
                             ::testing::Values(::kvelta::results::TEngine::Sqlite,    \
                                               ::kvelta::results::TEngine::Postgres), \
                             ::kvelta::results::testing::EngineName)

}  // namespace kvelta::results::testing
