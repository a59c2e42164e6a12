// The engine-neutral connection and result set behave the same on SQLite and on MySQL where the
// behaviour is shared: each case runs once per engine.
#include <functional>

#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "database/sql_database.h"
#include "database/sql_table.h"
#include "tests/support/mysql_test_database.h"
#include "tests/support/temp_dir.h"

namespace kv::db {
namespace {

// Runs the same statements through TSQLDatabase on SQLite and on MySQL and expects equal results,
// with the known differences gathered in one test. The parameter picks the engine: Open builds
// either a connection to the MySQL test database or one to a file in the temporary folder. SetUp
// recreates the table Shared before each test, and the helpers Insert and Count work on any
// connection passed in, so a test can use a second one beside db.
class BothEngines : public test::TMySQLTest, public ::testing::WithParamInterface<TSQLDatabaseType> {
protected:
    void SetUp() override {
        if (GetParam() == sqlDBMySQL) {
            test::TMySQLTest::SetUp();
            // A skip in the base SetUp ends only that function; without this return the test would
            // go on to open a MySQL connection.
            if (IsSkipped()) return;
        }
        db = Open();
        // The SQLite file is new for each test, but a MySQL table can be left over from the test
        // before.
        db->ExecSQL("DROP TABLE IF EXISTS Shared");
        db->ExecSQL(
            "CREATE TABLE Shared (ID INTEGER PRIMARY KEY, Name TEXT, Amount DOUBLE, Big BIGINT, Data BLOB)");
    }
    // Each call makes a separate connection to the same database, which the transaction test uses
    // to let one end with its work uncommitted.
    std::unique_ptr<TSQLDatabase> Open() {
        if (GetParam() == sqlDBMySQL) return std::make_unique<TSQLDatabase>(test::MySQLTestSettings(), false);
        TDatabaseSettings settings;
        settings.SetSQlite(folder.Path().string(), "both.kv");
        return std::make_unique<TSQLDatabase>(settings, false);
    }
    void Insert(TSQLDatabase& target, std::int32_t id, const std::string& name) {
        TSQLBindValues values;
        AddSQLBindValue(values, id);
        AddSQLBindValue(values, name);
        values.push_back({ftDouble, id * 1.25, nullptr});
        // Shifted beyond 32 bits, so a value cut to an int would show: id 1 gives 8589934592. The
        // Amount above is exact in binary, 1.25 for id 1.
        AddSQLBindValue(values, std::int64_t{id} << 33);
        target.ExecSQL("INSERT INTO Shared (ID, Name, Amount, Big) VALUES (?, ?, ?, ?)", values);
    }
    std::int64_t Count(TSQLDatabase& target) {
        return target.GetTable("SELECT COUNT(*) FROM Shared", true)->FieldAsInt64(0);
    }

    test::TTempDir folder;
    // Declared after the folder and so destroyed before it: the connection closes its file first.
    std::unique_ptr<TSQLDatabase> db;
};

TEST_P(BothEngines, BoundValuesComeBackTyped) {
    Insert(*db, 1, "Müller's \"Grüße\" \\");
    Insert(*db, 2, "");
    TSQLBindValues byId;
    AddSQLBindValue(byId, std::int32_t{1});
    auto table =
        db->GetTable("SELECT ID, Name, Amount, Big FROM Shared WHERE ID >= ? ORDER BY ID", byId, true);
    ASSERT_EQ(table->RowCount(), 2u);
    EXPECT_EQ(table->FieldAsInteger("ID"), 1);
    // Asked for in lower case although the column is "Name": field names are found regardless of
    // case.
    EXPECT_EQ(table->FieldAsWideString("name"), "Müller's \"Grüße\" \\");
    EXPECT_DOUBLE_EQ(table->FieldAsDouble("Amount"), 1.25);
    EXPECT_EQ(table->FieldAsInt64("Big"), std::int64_t{1} << 33);
    EXPECT_EQ(table->GetFieldType(3), ftInt64);
    table->Next();
    EXPECT_EQ(table->FieldAsWideString("Name"), "");
    // The empty text of row 2 was stored as NULL, yet it reads back as an empty text above.
    EXPECT_EQ(db->GetTable("SELECT COUNT(*) FROM Shared WHERE Name IS NULL", true)->FieldAsInt64(0), 1);
    // Next has moved to row 2, but the expected text holds only the first row. Numbers come out as
    // JSON strings.
    EXPECT_EQ(table->GetAsJSON("rows", 0).dump(),
              "{\"rows\":[{\"ID\":\"1\",\"Name\":\"Müller's \\\"Grüße\\\" \\\\\",\"Amount\":\"1.25\",\"Big\":"
              "\"8589934592\"}]}");
}

TEST_P(BothEngines, QuotedTextsRoundTrip) {
    // Covers both kinds of escaping: a single quote, a backslash before a quote, characters
    // outside ASCII, and a final backslash, which could swallow the closing quote on MySQL if left
    // unescaped.
    for (const std::string text : {"O'Neil", "a\\'b", "Straße – 5 €", "x\\"}) {
        db->ExecSQL("DELETE FROM Shared");
        db->ExecSQL("INSERT INTO Shared (ID, Name) VALUES (1, " + db->quote(text) + ")");
        EXPECT_EQ(db->GetTable("SELECT Name FROM Shared", true)->FieldAsWideString(0), text);
    }
}

TEST_P(BothEngines, TransactionsCommitRollBackAndEndWithTheConnection) {
    db->BeginTransaction();
    Insert(*db, 1, "weg");
    EXPECT_TRUE(db->IsTransactionOpen());
    db->Rollback();
    EXPECT_EQ(Count(*db), 0);
    db->BeginTransaction();
    Insert(*db, 2, "bleibt");
    db->Commit();
    {
        auto other = Open();
        other->BeginTransaction();
        Insert(*other, 3, "offen");
    }
    EXPECT_EQ(Count(*db), 1);
}

TEST_P(BothEngines, PreparedStatementsRunAgainWithNewValues) {
    TSQLDatabaseStatement insert = db->PrepareStatement("INSERT INTO Shared (ID, Name) VALUES (?, ?)");
    for (std::int32_t id : {1, 2, 3}) {
        TSQLBindValues values;
        AddSQLBindValue(values, id);
        AddSQLBindValue(values, "Nr " + std::to_string(id));
        db->ExecSQL(insert, values);
    }
    db->FreePreparedStatement(insert);
    TSQLDatabaseStatement select = db->PrepareStatement("SELECT Name FROM Shared WHERE ID = ?");
    // Runs backwards and skips an id, so a result left over from the previous run or a plain row
    // order would be noticed.
    for (std::int32_t id : {3, 1}) {
        TSQLBindValues values;
        AddSQLBindValue(values, id);
        EXPECT_EQ(db->GetTable(select, values, true)->FieldAsWideString(0), "Nr " + std::to_string(id));
    }
    db->FreePreparedStatement(select);
}

TEST_P(BothEngines, SchemaLookUpsAndBlobArrays) {
    EXPECT_TRUE(db->TableExists("Shared"));
    // An underscore matches any single character in a LIKE pattern, so this fails if the look-up
    // treats the table name as a pattern.
    EXPECT_FALSE(db->TableExists("Sh_red"));
    EXPECT_TRUE(db->FieldExists("Shared", "amount"));
    EXPECT_FALSE(db->FieldExists("Shared", "Nothing"));
    EXPECT_TRUE(db->CreateIndex("ixSharedBig", "Shared", "Big", false));
    EXPECT_TRUE(db->IndexExists("Shared", "ixSharedBig"));
    Insert(*db, 1, "blob");
    // The empty middle element must survive, so the array comes back with three entries and not
    // two.
    db->UpdateBlobWithTStringArray("UPDATE Shared SET Data = ? WHERE ID = 1", {"eins", "", "drei"});
    auto table = db->GetTable("SELECT Data FROM Shared", true);
    EXPECT_EQ(table->FieldAsBlobTWideStringArray(0), (TWideStringArray{"eins", "", "drei"}));
    // The expected text is given its length of 12, because it contains zero bytes and would
    // otherwise end at the first of them.
    db->UpdateBlobWithTIntegerArray("UPDATE Shared SET Data = ? WHERE ID = 1", {1, 2});
    EXPECT_EQ(db->GetTable("SELECT Data FROM Shared", true)->FieldAsBlobAnsiText(0),
              std::string("\x02\0\0\0\x01\0\0\0\x02\0\0\0", 12));
}

// Where the engines' rules differ, each keeps its own: SQLite reads a whole-number text as an
// integer where MySQL refuses it, and a NULL of a column that holds no BLOBs is no BLOB and no
// integer to set on MySQL but an error on SQLite.
TEST_P(BothEngines, EachEngineKeepsItsOwnReadingRules) {
    auto table = db->GetTable("SELECT '42' AS Number, NULL AS Missing", true);
    // Turns a call into its error message, so both outcomes can be compared as text. Only
    // base::Exception is caught; any other exception fails the test.
    auto messageOf = [](const std::function<void()>& call) -> std::string {
        try {
            call();
        } catch (const base::Exception& error) {
            return error.what();
        }
        return "no error";
    };
    if (GetParam() == sqlDBMySQL) {
        EXPECT_EQ(messageOf([&] { table->FieldAsInt64(0); }), "Not an integer or numeric field");
        EXPECT_EQ(table->FieldAsBlob(1), nullptr);
        EXPECT_FALSE(table->SetFieldAsInteger(1, 5));
    } else {
        EXPECT_EQ(table->FieldAsInt64(0), 42);
        EXPECT_EQ(messageOf([&] { table->FieldAsBlob(1); }), "Not a Blob field");
        EXPECT_EQ(messageOf([&] { table->SetFieldAsInteger(1, 5); }), "Not an integer field");
    }
    // From here on both engines agree again: the text '42' reads as a double, and the NULL reads
    // as an empty text.
    EXPECT_DOUBLE_EQ(table->FieldAsDouble(0), 42);
    EXPECT_TRUE(table->FieldIsNull(1));
    EXPECT_EQ(table->GetFields(1), "");
}

// The name function replaces the parameter's index, so a failing case shows its engine, as in
// BoundValuesComeBackTyped/SQLite.
INSTANTIATE_TEST_SUITE_P(, BothEngines, ::testing::Values(sqlDBSQLite, sqlDBMySQL),
                         [](const auto& info) { return info.param == sqlDBSQLite ? "SQLite" : "MySQL"; });

}  // namespace
}  // namespace kv::db
