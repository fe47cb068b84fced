// Rows handed over one at a time (QueryEach, which the report over a large
// store reads with): the same rows as Query gives, and a connection that
// still answers after the reader stopped part way or the server failed part
// way through.

#include <gtest/gtest.h>

#include <stdexcept>

#include "results/database.h"
#include "store/store_fixture.h"

namespace kvelta::results {
namespace {

using testing::StoreTest;
using StreamedRows = StoreTest;

// More rows than one network packet holds, with text, a real number and NULL.
constexpr std::string_view Numbers =
    "WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < $1) "
    "SELECT n, 'ряд ' || n, CASE WHEN n % 7 = 0 THEN NULL "
    "ELSE CAST(n AS DOUBLE PRECISION) / 4 END FROM g ORDER BY n";

TEST_P(StreamedRows, AreTheRowsQueryGivesInTheirOrder) {
    auto db = Open();
    const std::vector<TValue> params = {std::int64_t{5000}};
    std::vector<TRow> streamed;
    db->QueryEach(Numbers, params, [&](TRow& row) { streamed.push_back(row); });
    const std::vector<TRow> whole = db->Query(Numbers, params);
    ASSERT_EQ(streamed.size(), 5000u);
    EXPECT_EQ(streamed, whole);
    EXPECT_EQ(AsInt(streamed[4999][0]), 5000);
    EXPECT_EQ(AsText(streamed[4999][1]), "ряд 5000");
    EXPECT_TRUE(IsNull(streamed[6][2]));
    EXPECT_DOUBLE_EQ(AsDouble(streamed[1][2]), 0.5);

    int none = 0;
    db->QueryEach(Numbers, {std::int64_t{0}}, [&](TRow&) { ++none; });
    EXPECT_EQ(none, 1);  // the recursion's first row is always there
}

TEST_P(StreamedRows, AReaderThatStopsPartWayLeavesTheConnectionUsable) {
    auto db = Open();
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "alone");
        int seen = 0;
        const auto read = [&] {
            db->QueryEach(Numbers, {std::int64_t{100000}}, [&](TRow&) {
                if (++seen == 10) throw std::runtime_error("enough");
            });
        };
        if (inTransaction)
            EXPECT_THROW(InTransaction(*db, read), std::runtime_error);
        else
            EXPECT_THROW(read(), std::runtime_error);
        EXPECT_EQ(seen, 10);
        const auto next = InTransaction(*db, [&] { return db->Query("SELECT 42", {}); });
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(AsInt(next[0][0]), 42);
    }
}

TEST_P(StreamedRows, AFailureAfterTheFirstRowsIsAStoreErrorAndTheConnectionGoesOn) {
    // SQLite divides by zero into NULL; its failed steps take the same path
    // as a failed prepare.
    if (GetParam() == TEngine::Sqlite) GTEST_SKIP() << "PostgreSQL fails a row part way";
    auto db = Open();
    int seen = 0;
    EXPECT_THROW(db->QueryEach("SELECT 10 / (3 - n) FROM generate_series(1, 5) n", {},
                               [&](TRow&) { ++seen; }),
                 TStoreError);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(AsInt(db->Query("SELECT 7", {})[0][0]), 7);
}

KVELTA_STORE_ENGINES(StreamedRows);

}  // namespace
}  // namespace kvelta::results
