// Tests of schema look-ups and maintenance of a MySQL connection.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "database/mysql_database.h"
#include "database/mysql_table.h"
#include "tests/support/mysql_test_database.h"

namespace kv::db {
namespace {

using test::TMySQLTest;

// Each test gets its own connection in db and starts without the tables named in SetUp, so tests
// can run in any order and repeat after a broken run. The checks compare the connection's own
// answers with plain SQL read through Text.
class MySQLSchema : public TMySQLTest {
protected:
    // The base set-up may skip the test, for which db stays null; the early return keeps the drops
    // from running on a null connection.
    void SetUp() override {
        TMySQLTest::SetUp();
        if (IsSkipped()) return;
        db = Connect();
        // A test that creates a further permanent table must add its name here, or a table left by
        // an earlier run makes its CREATE TABLE fail. The temporary table "work" needs no entry,
        // since it ends with its connection.
        for (const char* table :
             {"axb", "a_b", "Docs", "Docs_backup1", "Docs_backup2", "Docs_backup3", "Other", "T"})
            db->ExecSQLDirect(std::string("DROP TABLE IF EXISTS `") + table + "`");
    }
    // Reads the first column of the first row. The result set is buffered and gone again when the
    // text is returned, so the connection is free for the next statement.
    std::string Text(const std::string& sql) { return db->GetTable(sql, true)->FieldAsWideString(0); }
    void CreateDocs() {
        db->ExecSQLDirect(
            "CREATE TABLE Docs (ID INT AUTO_INCREMENT PRIMARY KEY, Nr VARCHAR(20), Amount DECIMAL(10,2), "
            "Note TEXT, UNIQUE KEY ixNr (Nr))");
        db->ExecSQLDirect("INSERT INTO Docs (Nr, Amount, Note) VALUES ('R-1', 10.5, 'a'), ('R-2', 20, 'b')");
    }
    std::unique_ptr<TMySQLDatabase> db;
};

TEST_F(MySQLSchema, TableNamesMatchExactlyWithTheServersLetterCaseRule) {
    // In a LIKE pattern "_" stands for one arbitrary character and "%" for any run of them. With
    // only axb present, a look-up that passed the name on as a pattern would find "a_b" and "a%"
    // too.
    db->ExecSQLDirect("CREATE TABLE axb (ID INT)");
    EXPECT_TRUE(db->TableExists("axb"));
    EXPECT_FALSE(db->TableExists("a_b"));
    EXPECT_FALSE(db->TableExists("a%"));
    db->ExecSQLDirect("CREATE TABLE a_b (ID INT)");
    EXPECT_TRUE(db->TableExists("a_b"));
    // The value 0 means that the server tells table names apart by letter case; with its other
    // values "AXB" and "axb" name the same table.
    bool caseSensitive = Text("SELECT @@lower_case_table_names") == "0";
    EXPECT_EQ(db->TableExists("AXB"), !caseSensitive);
}

TEST_F(MySQLSchema, DefinitionsSplitIntoColumnsAndKeysAsTheServerWritesThem) {
    CreateDocs();
    TDatabaseStringArray keys;
    TDatabaseStringArray columns = db->GetTableSQLDefinitionAsArray("Docs", keys);
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[0], "ID int(11) NOT NULL AUTO_INCREMENT");
    EXPECT_EQ(columns[1], "Nr varchar(20) DEFAULT NULL");
    // A decimal's comma cuts its type: the rest lands among the keys, cut at its ")".
    EXPECT_EQ(columns[2], "Amount decimal(10");
    EXPECT_EQ(columns[3], "Note text DEFAULT NULL");
    ASSERT_EQ(keys.size(), 3u);
    // The server writes this column as decimal(10,2) DEFAULT NULL. Split at the comma, the second
    // piece is "2) DEFAULT NULL", and up to its bracket only "2" is left, which therefore comes
    // before the two real keys.
    EXPECT_EQ(keys[0], "2");
    EXPECT_EQ(keys[1], "PRIMARY KEY (`ID`)");
    EXPECT_EQ(keys[2], "UNIQUE KEY `ixNr` (`Nr`)");
    TDatabaseStringArray ignored;
    EXPECT_EQ(db->GetDefinedFieldsWithOutType("Docs", ignored, true).front(), "Docs.ID");
    // An unknown table gives an empty text, not an exception.
    EXPECT_EQ(db->GetTableSQL("nothing"), "");
}

TEST_F(MySQLSchema, ColumnsAndIndexesAreAddedRenamedAndDropped) {
    db->ExecSQLDirect("CREATE TABLE T (a INT, b INT, c INT)");
    std::vector<std::string> sent;
    // The hook records the text of the statements, so the checks below see the exact SQL and not
    // just its effect. That is why sent is cleared before a step whose statements are examined.
    db->OnSQLQuery = [&](void*, const std::string& sql) { sent.push_back(sql); };
    struct TCase {
        int FieldType;
        const char* Default;
        const char* Clause;
    } const cases[] = {
        {ftDouble, "1.5", "ALTER TABLE T ADD \r\nPrice DOUBLE DEFAULT 0 \r\n"},
        {ftBoolean, "yes", "ALTER TABLE T ADD \r\nPrice TINYINT(1) DEFAULT 1 \r\n"},
        {ftBoolean, "0", "ALTER TABLE T ADD \r\nPrice TINYINT(1) DEFAULT 0 \r\n"},
        {ftAnsiText, "x", "ALTER TABLE T ADD \r\nPrice LONGTEXT\r\n"},
        {ftInt64, "12", "ALTER TABLE T ADD \r\nPrice BIGINT DEFAULT 12 \r\n"},
    };
    for (const TCase& c : cases) {
        sent.clear();
        EXPECT_TRUE(db->AddField("T", "Price", "", c.FieldType, c.Default, 0, false, "", false));
        EXPECT_NE(std::find(sent.begin(), sent.end(), c.Clause), sent.end()) << c.Clause;
        // The column has to go again, because the next case adds one of the same name.
        db->RemoveField("T", "Price");
    }
    db->AddField("T", "Name", "", ftText, "O'Neil", 30, false, "a", true);
    // The server reports a text default as a quoted SQL literal, so the apostrophe in O'Neil
    // appears doubled and inside outer quotes.
    EXPECT_EQ(Text("SELECT COLUMN_DEFAULT FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = 'kvtest' AND "
                   "TABLE_NAME = 'T' AND COLUMN_NAME = 'Name'"),
              "'O''Neil'");
    EXPECT_TRUE(db->RenameField("T", "Name", "FullName"));
    sent.clear();
    db->CreateIndex("ix", "T", "a,b", false);
    EXPECT_EQ(sent.back(), "CREATE  INDEX ix ON T(a,b);");
    EXPECT_EQ(db->GetIndex("T", "ix"), "(a,b)");
    EXPECT_EQ(db->GetIndex("T", "none"), "");
    // Creating an index under a name already in use replaces it: afterwards "ix" covers c and no
    // longer a,b. The look-up with "IX" shows that letter case does not matter for index names.
    db->CreateIndex("ix", "T", "c", true);
    EXPECT_EQ(db->GetIndex("T", "IX"), "(c)");
    EXPECT_TRUE(db->DropIndex("T", "ix"));
    EXPECT_FALSE(db->IndexExists("T", "ix"));
    try {
        // Column a exists already, so the server refuses the change. The rfind from position 0
        // checks that the message begins with the given text.
        db->AddField("T", "a", "", ftInteger, "", 0, false, "", false);
        FAIL() << "no exception";
    } catch (const EMySQLException& error) {
        EXPECT_EQ(std::string(error.what()).rfind("ALTER TABLE FAILED kvtest -> ", 0), 0u) << error.what();
    }
}

TEST_F(MySQLSchema, RebuildsKeepRowsAndTriggersAndTakeTheRowFormatIntoTheTable) {
    db->ExecSQLDirect("CREATE TABLE T (ID INT AUTO_INCREMENT PRIMARY KEY, a INT, b VARCHAR(10), c INT)");
    // The trigger writes 7 into c on every insert. The row with a = 3, inserted after the
    // rebuilds, can only show 7 there if the trigger was carried over.
    db->ExecSQLDirect("CREATE TRIGGER T_stamp BEFORE INSERT ON T FOR EACH ROW SET NEW.c = 7");
    db->ExecSQLDirect("INSERT INTO T (a, b) VALUES (1, 'x'), (2, 'y')");
    db->Setinnodb_default_row_format(innodb_COMPACT);
    EXPECT_TRUE(db->ExchangeFields("T", {"ID", "b", "a", "c"}));
    TDatabaseStringArray ignored;
    EXPECT_EQ(db->GetDefinedFieldsWithOutType("T", ignored, false),
              (TDatabaseStringArray{"ID", "b", "a", "c"}));
    // The pairs show that values moved along with their column names: b and a changed places, yet
    // the first row still has 'x' in b and 1 in a.
    EXPECT_EQ(Text("SELECT GROUP_CONCAT(CONCAT(b, a) ORDER BY ID) FROM T"), "x1,y2");
    EXPECT_EQ(Text("SELECT ROW_FORMAT FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'kvtest' AND "
                   "TABLE_NAME = 'T'"),
              "Compact");
    EXPECT_TRUE(db->SortTableRandomly("T", "ID"));
    EXPECT_EQ(db->GetRecordCount("T"), 2);
    ASSERT_EQ(db->GetTriggersForTable("T").size(), 1u);
    db->ExecSQLDirect("INSERT INTO T (a, b) VALUES (3, 'z')");
    EXPECT_EQ(Text("SELECT c FROM T WHERE a = 3"), "7");
    EXPECT_TRUE(db->CreateTemporaryTable("work", "T", "ID"));
    EXPECT_EQ(db->GetRecordCount("work"), 0);
}

TEST_F(MySQLSchema, ABackupIsMadeRotatedAndRestored) {
    // The server keeps creation times in whole seconds: the pauses order the backups.
    auto nextSecond = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); };
    CreateDocs();
    // This backup starts empty and is the oldest, so its row count tells later whether it was left
    // alone (0) or replaced (2).
    db->ExecSQLDirect("CREATE TABLE Docs_backup1 LIKE Docs");
    nextSecond();
    // Docs_backup1 is taken, so the first copy goes to Docs_backup2; the next call fills the third
    // place.
    EXPECT_TRUE(db->BackupDatabaseTable("Docs", 3));
    EXPECT_EQ(db->GetRecordCount("Docs_backup2"), 2);
    nextSecond();
    EXPECT_TRUE(db->BackupDatabaseTable("Docs", 3));
    EXPECT_EQ(db->ListBackUpDatabaseTables("Docs", 3).size(), 3u);
    // All three there and a newer one equal to the table: nothing changes.
    EXPECT_FALSE(db->BackupDatabaseTable("Docs", 3));
    EXPECT_EQ(db->GetRecordCount("Docs_backup1"), 0);
    // A changed value counts as a difference: the oldest backup is replaced by a new copy.
    db->ExecSQLDirect("UPDATE Docs SET Note = 'changed' WHERE Nr = 'R-2'");
    EXPECT_TRUE(db->BackupDatabaseTable("Docs", 3));
    EXPECT_EQ(db->GetRecordCount("Docs_backup1"), 2);

    // Restoring: the table's rows come back from the backup.
    db->ExecSQLDirect("DELETE FROM Docs");
    EXPECT_TRUE(db->CopyTableRecords("Docs_backup1", "Docs", true));
    EXPECT_EQ(Text("SELECT GROUP_CONCAT(Note ORDER BY ID) FROM Docs"), "a,changed");
    EXPECT_TRUE(db->CompareTableStructure("Docs", {"Docs_backup1", "Docs_backup2"}));
    // Other was dropped in SetUp and is not created in this test, so the comparison is with a
    // table that does not exist.
    EXPECT_FALSE(db->CompareTableStructure("Docs", {"Other"}));
}

TEST_F(MySQLSchema, AFailedCopyKeepsTheTargetsRows) {
    CreateDocs();
    db->ExecSQLDirect("CREATE TABLE Other (ID INT)");
    db->ExecSQLDirect("INSERT INTO Other VALUES (1)");
    // Docs has four columns and Other has one, so the copy cannot succeed. The old row must still
    // be there and no transaction may stay open, or later statements would join it unnoticed.
    EXPECT_THROW(db->CopyTableRecords("Docs", "Other", true), EMySQLException);
    EXPECT_FALSE(db->isTransactionOpen());
    EXPECT_EQ(db->GetRecordCount("Other"), 1);
}

TEST_F(MySQLSchema, ServerQueries) {
    db->ExecSQLDirect("CREATE TABLE T (ID INT)");
    EXPECT_FALSE(db->GetServerInfos({"version"}).empty());
    EXPECT_EQ(db->GetServerInfos({"version"}).front().FieldName, "version");
    EXPECT_GE(db->ListDatabases()->IndexOf("kvtest"), 0);
    db->ExecSQLDirect("CREATE DATABASE IF NOT EXISTS kvdrop");
    EXPECT_TRUE(db->DropDatabase("kvdrop"));
    // The database is gone after the first call, so dropping it again has to raise.
    EXPECT_THROW(db->DropDatabase("kvdrop"), EMySQLException);
    EXPECT_EQ(db->GetMySQLTableCreateParams(), " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 ROW_FORMAT=DYNAMIC");
    EXPECT_GE(db->GetTableCount(), 1);
    db->VACUUM("");
    EXPECT_GE(db->ANALYZETables("")->RowCount(), 1u);
}

}  // namespace
}  // namespace kv::db
