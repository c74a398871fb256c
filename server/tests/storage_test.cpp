// The storage layer under both engines: what a query and a transaction promise, whichever
// engine keeps the data.
#include <gtest/gtest.h>

#include "storage/database.h"
#include "storage/postgres_db.h"
#include "test_server.h"

namespace voxserver {
namespace {

// A query as the server writes it, the same for PostgreSQL, and its number of parameters. That is
// the highest number used, not the count of marks: ?1, ?2, ?2, ?3 makes 3.
struct ParameterCase {
    const char* sql;
    const char* postgres;
    int count;
};
// Marks inside string literals, quoted names and comments stay as they are. A bare mark takes the
// number after the highest so far, so the one after ?10 becomes $11.
constexpr ParameterCase ParameterCases[] = {
    {"SELECT 1", "SELECT 1", 0},
    {"INSERT INTO t VALUES (?, ?, ?)", "INSERT INTO t VALUES ($1, $2, $3)", 3},
    {"VALUES (?1, ?2, ?2, ?3)", "VALUES ($1, $2, $2, $3)", 3},
    {"SET a = ?2 WHERE id = ?1", "SET a = $2 WHERE id = $1", 2},
    {"WHERE a = '?' AND b = ?", "WHERE a = '?' AND b = $1", 1},
    {"WHERE a = 'it''s ?' AND b = ?", "WHERE a = 'it''s ?' AND b = $1", 1},
    {"SELECT \"odd?name\", ? -- why?\n, ?", "SELECT \"odd?name\", $1 -- why?\n, $2", 2},
    {"VALUES (?10, ?)", "VALUES ($10, $11)", 11},
};

TEST(Storage, QueriesAreWrittenWithPostgresParameters) {
    for (const ParameterCase& c : ParameterCases) {
        // Starts at a value no query gives, so a count left unset fails even where 0 is expected.
        int count = -1;
        EXPECT_EQ(PostgresParameters(c.sql, count), c.postgres) << c.sql;
        EXPECT_EQ(count, c.count) << c.sql;
    }
}

// The scheme at the start decides; the word inside a file path does not.
TEST(Storage, LocationsChooseTheEngine) {
    EXPECT_TRUE(IsPostgresLocation("postgresql://db.example/vox"));
    EXPECT_TRUE(IsPostgresLocation("postgres:///vox?host=/run/pg"));
    EXPECT_FALSE(IsPostgresLocation("voxserver.db"));
    EXPECT_FALSE(IsPostgresLocation("/srv/postgresql/vox.db"));
}

TEST(Storage, ACommitNeverReportsRowsItDidNotKeep) {
    TempFolder folder;
    auto db = OpenOrDie(folder.Db("v"));
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->Exec("INSERT INTO recipients VALUES ('s1', 'Sen', 's@x.org')"));
    bool committed;
    {
        Transaction transaction(*db);
        ASSERT_TRUE(transaction.Began());
        Statement add(*db, "INSERT INTO recipients (code, name, address) VALUES (?, ?, ?)");
        ASSERT_TRUE(add.Bind(1, "s2").Bind(2, "Two").Bind(3, "two@x.org").Run());
        add.Reset();
        // The code s1 is taken, so this insert fails inside the transaction. SQLite keeps the
        // earlier row and can commit it, while PostgreSQL gives up the whole transaction. Either
        // will do, as long as Commit tells which.
        EXPECT_FALSE(add.Bind(1, "s1").Bind(2, "Again").Bind(3, "a@x.org").Run());
        committed = transaction.Commit();
    }
    Statement kept(*db, "SELECT COUNT(*) FROM recipients WHERE code = 's2'");
    ASSERT_TRUE(kept.Step());
    EXPECT_EQ(kept.Int(0), committed ? 1 : 0) << (committed ? "committed" : "not committed");
    // The connection goes on after either outcome.
    EXPECT_EQ(CountRows(*db, "recipients"), committed ? 2 : 1);
}

TEST(Storage, TypesComeBackAsTheServerReadsThem) {
    TempFolder folder;
    auto db = OpenOrDie(folder.Db("v"));
    ASSERT_TRUE(db);
    Statement row(*db, "SELECT 1 = 1, 1 = 2, NULL, ?, ?");
    // One beyond 2 to the power of 53 in size: a detour through a double would bring it back
    // ending in 2.
    row.Bind(1, int64_t{-9007199254740993}).Bind(2, "text");
    ASSERT_TRUE(row.Step()) << db->LastError();
    EXPECT_EQ(row.Int(0), 1);
    // PostgreSQL's own text for true is t, so this holds both engines to the same form.
    EXPECT_EQ(row.Text(0), "1");
    EXPECT_EQ(row.Int(1), 0);
    EXPECT_TRUE(row.IsNull(2));
    EXPECT_FALSE(row.IsNull(3));
    EXPECT_EQ(row.Text(3), "-9007199254740993");
    EXPECT_EQ(row.Text(4), "text");
    EXPECT_FALSE(row.Step());
    // Step returns false at the end of the rows and on an error alike; Failed tells the two apart.
    EXPECT_FALSE(row.Failed());
}

TEST(Storage, ABadQueryFailsAndSaysWhy) {
    TempFolder folder;
    auto db = OpenOrDie(folder.Db("v"));
    ASSERT_TRUE(db);
    Statement bad(*db, "SELECT * FROM nowhere");
    // The missing table shows as soon as the statement is made, and stepping it anyway must just
    // return false.
    EXPECT_FALSE(bad.Ok());
    EXPECT_FALSE(bad.Step());
    EXPECT_NE(db->LastError().find("nowhere"), std::string::npos) << db->LastError();
    std::string error;
    EXPECT_FALSE(db->Exec("DELETE FROM nowhere", &error));
    EXPECT_NE(error.find("nowhere"), std::string::npos) << error;
}

} // namespace
} // namespace voxserver
