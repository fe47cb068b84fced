// The schema is built by numbered steps; every earlier version must reach the
// same schema as an empty database, keeping what it held.

#include "results/migrations.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "results/results_store.h"
#include "store/store_fixture.h"

namespace kvelta::results {
namespace {

using testing::StoreTest;

// Tables, columns (type, nullability, default) and indexes, sorted.
std::vector<std::string> Schema(IDatabase& db) {
    // Each branch writes its lines in its own format, so two lists can be compared only when they
    // come from the same engine.
    std::vector<std::string> lines;
    if (db.Engine() == TEngine::Sqlite) {
        // Tables named with the sqlite_ prefix belong to SQLite itself, such as sqlite_sequence,
        // and are not part of the schema the steps build.
        const auto tables = db.Query(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'", {});
        for (const TRow& table : tables) {
            const std::string name = AsText(table[0]);
            for (const TRow& c : db.Query("SELECT name, type, \"notnull\", dflt_value, pk FROM "
                                          "pragma_table_info($1)",
                                          {name}))
                lines.push_back(name + "." + AsText(c[0]) + " " + AsText(c[1]) + " " +
                                AsText(c[2]) + " " + AsText(c[3]) + " " + AsText(c[4]));
        }
        // SQLite keeps a NULL sql for the indexes it creates itself behind PRIMARY KEY and UNIQUE,
        // so those are told apart by name and table alone.
        for (const TRow& index :
             db.Query("SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'index'", {}))
            lines.push_back("index " + AsText(index[0]) + " " + AsText(index[1]) + " " +
                            AsText(index[2]));
    } else {
        // A column without a default has NULL there, which COALESCE turns into empty text.
        for (const TRow& c :
             db.Query("SELECT table_name, column_name, data_type, is_nullable, "
                      "COALESCE(column_default, ''), is_identity FROM information_schema.columns "
                      "WHERE table_schema = 'public'",
                      {}))
            lines.push_back(AsText(c[0]) + "." + AsText(c[1]) + " " + AsText(c[2]) + " " +
                            AsText(c[3]) + " " + AsText(c[4]) + " " + AsText(c[5]));
        // indexdef is the whole CREATE INDEX statement, so the table, the columns and uniqueness
        // are compared without being queried separately.
        for (const TRow& index :
             db.Query("SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = 'public'", {}))
            lines.push_back("index " + AsText(index[0]) + " " + AsText(index[1]));
        // The functions the student's role runs: body, owner's rights, search
        // path and who may run them.
        for (const TRow& f : db.Query(
                 "SELECT p.oid::regprocedure::text, md5(p.prosrc), p.prosecdef, "
                 "COALESCE(array_to_string(p.proconfig, ';'), ''), COALESCE(p.proacl::text, '') "
                 "FROM pg_proc p WHERE p.pronamespace = 'public'::regnamespace",
                 {}))
            lines.push_back("function " + AsText(f[0]) + " " + AsText(f[1]) + " " + AsText(f[2]) +
                            " " + AsText(f[3]) + " " + AsText(f[4]));
    }
    // The queries give no order, and an upgraded database may have created its objects in another
    // order than an empty one. Column positions are left out of the lines for the same reason: a
    // column added later stands last in its table and must still compare equal.
    std::sort(lines.begin(), lines.end());
    return lines;
}

using Migrations = StoreTest;

// One database migrated in a single run gives the expected schema. Each earlier version then gets
// a scratch database of its own, so nothing carries over between the rounds.
TEST_P(Migrations, EveryEarlierVersionReachesTheSchemaOfAnEmptyDatabase) {
    testing::TScratchDatabase fresh(GetParam());
    auto freshDb = fresh.Open();
    EXPECT_EQ(SchemaVersion(*freshDb), 0);
    Migrate(*freshDb);
    EXPECT_EQ(SchemaVersion(*freshDb), LatestSchemaVersion());
    const auto expected = Schema(*freshDb);
    // Two empty lists would compare equal, and every check in the loop would pass without having
    // looked at anything.
    ASSERT_FALSE(expected.empty());

    for (std::int64_t from = 0; from < LatestSchemaVersion(); ++from) {
        SCOPED_TRACE("from version " + std::to_string(from));
        testing::TScratchDatabase scratch(GetParam());
        auto db = scratch.Open();
        // The second argument is the version to stop at. For 0 no step may run, and the database
        // must still report version 0.
        Migrate(*db, from);
        EXPECT_EQ(SchemaVersion(*db), from);
        Migrate(*db);
        EXPECT_EQ(SchemaVersion(*db), LatestSchemaVersion());
        EXPECT_EQ(Schema(*db), expected);
        // Running it again changes nothing.
        Migrate(*db);
        EXPECT_EQ(Schema(*db), expected);
    }
}

// The row is written in plain SQL because the store's own methods expect the latest schema. The
// attempt's package_id of 1 relies on the package being the first row of an empty database.
TEST_P(Migrations, AnAttemptWrittenAtTheFirstVersionSurvivesTheUpgrade) {
    auto db = Open();
    Migrate(*db, 1);
    db->ExecScript(
        "INSERT INTO packages (hash, title, theme, question_count) VALUES ('h1', 'Т', 'Тема', 1);"
        "INSERT INTO attempts (token, holder, package_id, first_name, last_name, machine, "
        "started_at, utc_offset, updated_at, state, question_mode, time_limit, asked, "
        "right_count, score, wrong_answers, elapsed_ms) VALUES ('t1', 'x', 1, 'Анна', 'Ёлкина', "
        "'pc', 5, 0, 6, 'finished', 0, 0, '0', 1, 2.5, '', 100);");

    // No Migrate call follows the insert: bringing the database up from version 1 is left to the
    // store that takes over the connection. After the move db is empty and must not be used.
    TResultsStore store(std::move(db));
    const auto attempt = store.Attempt("t1");
    ASSERT_TRUE(attempt);
    EXPECT_EQ(attempt->LastName, "Ёлкина");
    EXPECT_EQ(attempt->State, TAttemptState::Finished);
    EXPECT_EQ(attempt->Progress.Score, 2.5);
    // The insert names no waiting column, so an attempt from that time must not come up as one
    // still to be sent.
    EXPECT_FALSE(attempt->Waiting);
}

TEST_P(Migrations, ADatabaseFromANewerProgramIsRefusedUntouched) {
    auto db = Open();
    Migrate(*db);
    // A newer program is imitated by raising the stored number alone. Schema() does not list that
    // number, which is why the version is checked separately below.
    db->Query("UPDATE schema_version SET version = $1", {LatestSchemaVersion() + 1});
    const auto before = Schema(*db);
    EXPECT_THROW(Migrate(*db), TStoreError);
    EXPECT_EQ(SchemaVersion(*db), LatestSchemaVersion() + 1);
    EXPECT_EQ(Schema(*db), before);
}

// A TEST_P case runs only through an instantiation, so the tests above depend on this line to be
// run at all.
KVELTA_STORE_ENGINES(Migrations);

}  // namespace
}  // namespace kvelta::results
