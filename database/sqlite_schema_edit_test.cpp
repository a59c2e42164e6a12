// Tests of column changes of an SQLite table, rebuilt where the engine cannot change it in place.
#include <gtest/gtest.h>

#include "database/sqlite_database.h"
#include "database/sqlite_table.h"
#include "tests/support/temp_dir.h"

namespace kv::db {
namespace {

// Tries the column changes on a small table that has what a rebuild could lose: a numbered key, a
// unique column with a collation, a plain index and a trigger. SetUp creates it with two rows for
// each test. Most tests call a public method and then read the column names, rows and indexes
// back; the type test instead listens to the statements through OnSQLQuery. Rows joins the fields
// of a row with "|", so one comparison covers both the order and the contents.
class SchemaEditing : public ::testing::Test {
protected:
    void SetUp() override {
        db.ExecSQL("CREATE TABLE Buyers (ID INTEGER PRIMARY KEY AUTOINCREMENT, BuyerId TEXT COLLATE NOCASE, "
                   "Name TEXT, City TEXT, LastUpdate TEXT)");
        db.ExecSQL("CREATE UNIQUE INDEX BuyerIdIndex ON Buyers(BuyerId)");
        db.ExecSQL("CREATE INDEX CityIndex ON Buyers(City)");
        // IS treats two NULLs as equal, so the trigger also fires for the rows below, whose
        // LastUpdate starts as NULL. Its own UPDATE changes LastUpdate and so fails the WHEN
        // condition.
        db.ExecSQL("CREATE TRIGGER BuyersUpdate AFTER UPDATE ON Buyers WHEN NEW.LastUpdate IS OLD.LastUpdate "
                   "BEGIN UPDATE Buyers SET LastUpdate = 'changed' WHERE ID = NEW.ID; END");
        db.ExecSQL("INSERT INTO Buyers (BuyerId, Name, City) VALUES ('B1', 'Anna', 'Köln'), ('B2', 'Bernd', 'Ulm')");
    }
    std::vector<std::string> Rows(const std::string& sql) {
        auto table = db.GetTable(sql, true);
        std::vector<std::string> rows;
        for (; !table->Eof(); table->Next()) {
            std::string row;
            for (std::uint32_t c = 0; c < table->ColCount(); ++c) row += (c ? "|" : "") + table->FieldAsWideString(c);
            rows.push_back(row);
        }
        return rows;
    }
    // Declared before db so that it exists when the file is opened and outlasts the connection.
    test::TTempDir folder;
    TSQLiteDatabase db{(folder / "schema.kv").string(), false};
};

TEST_F(SchemaEditing, AddFieldWritesTheTypeAndDefault) {
    struct Case {
        int type;
        const char* defaultValue;
        int length;
        const char* expected;
    } cases[] = {
        {ftInteger, "abc", 0, "INTEGER DEFAULT 0 "},  {ftDouble, "2.5", 0, "REAL DEFAULT 0 "},
        {ftInt64, "", 0, "INT64 "},                   {ftText, "a\"b", 0, "TEXT DEFAULT \"a\"\"b\" "},
        {ftAnsiText, "x", 20, "VARCHAR(20) DEFAULT \"x\" "}, {ftBoolean, "yes", 0, "BOOLEAN DEFAULT TRUE "},
        {ftBoolean, "-1", 0, "BOOLEAN DEFAULT FALSE "}, {ftBlob, "", 0, "BLOB DEFAULT NULL "},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::vector<std::string> seen;
        // The handler refers to seen, which lives for one round of the loop, so it is taken off
        // again right after the call.
        db.OnSQLQuery = [&](void*, const std::string& sql) { seen.push_back(sql); };
        // The columns pile up in the same table, so each case needs its own name: F0, F1 and so
        // on.
        std::string name = "F" + std::to_string(n++);
        ASSERT_TRUE(db.AddField("Buyers", name, "", c.type, c.defaultValue, c.length, false, ""));
        db.OnSQLQuery = nullptr;
        ASSERT_FALSE(seen.empty());
        // Other statements, such as the start of the transaction, may be recorded too, so the text
        // is looked for anywhere in the list.
        EXPECT_NE(std::find(seen.begin(), seen.end(), "ALTER TABLE Buyers ADD \r\n" + name + " " + c.expected + "\r\n"),
                  seen.end())
            << c.expected;
    }
}

TEST_F(SchemaEditing, AddFieldAfterAColumnKeepsRowsIndexesAndTriggers) {
    // "name" finds the column Name because AFTER ignores case. City and LastUpdate follow it, so
    // this takes the way through the rebuild.
    ASSERT_TRUE(db.AddField("Buyers", "Street", "COLLATE NOCASE", ftText, "", 0, false, "name"));
    EXPECT_EQ(db.GetDefinedFieldsWithOutType("Buyers", false),
              (TDatabaseStringArray{"ID", "BuyerId", "Name", "Street", "City", "LastUpdate"}));
    EXPECT_EQ(Rows("SELECT BuyerId, Name, Street, City FROM Buyers ORDER BY ID"),
              (std::vector<std::string>{"B1|Anna||Köln", "B2|Bernd||Ulm"}));
    EXPECT_TRUE(db.IndexExists("BuyerIdIndex"));
    // Fails only if both the unique index and the NOCASE collation survived, since 'b1' and 'B1'
    // differ in case alone.
    EXPECT_THROW(db.ExecSQL("INSERT INTO Buyers (BuyerId) VALUES ('b1')"), ESQLiteException);
    db.ExecSQL("UPDATE Buyers SET Name = 'Anne' WHERE BuyerId = 'B1'");
    // The value 'changed' comes from the trigger, which shows that it was created again.
    EXPECT_EQ(Rows("SELECT LastUpdate FROM Buyers WHERE BuyerId = 'B1'"), (std::vector<std::string>{"changed"}));
}

TEST_F(SchemaEditing, AFailedChangeLeavesTheTableAsItWas) {
    try {
        // The unknown name is noticed after ALTER TABLE has already added Street, so the checks
        // below show that the rollback took it away again.
        db.AddField("Buyers", "Street", "", ftText, "", 0, false, "Missing");
        FAIL() << "added";
    } catch (const ESQLiteException& error) {
        EXPECT_EQ(std::string(error.what()), "ALTER TABLE FAILED Field \"Missing\" not found");
        EXPECT_EQ(error.ErrorCode, 0);
    }
    EXPECT_FALSE(db.isTransactionOpen());
    EXPECT_EQ(db.GetDefinedFieldsWithOutType("Buyers", false),
              (TDatabaseStringArray{"ID", "BuyerId", "Name", "City", "LastUpdate"}));
    EXPECT_THROW(db.RemoveField("Buyers", "ID"), ESQLiteException);  // the first column stays
}

TEST_F(SchemaEditing, RemoveRenameAndExchangeFields) {
    db.ExecSQL("DROP TRIGGER BuyersUpdate");  // it names LastUpdate, which goes
    ASSERT_TRUE(db.RemoveField("Buyers", "City"));
    EXPECT_EQ(db.GetDefinedFieldsWithOutType("Buyers", false),
              (TDatabaseStringArray{"ID", "BuyerId", "Name", "LastUpdate"}));
    // The index goes with its only column, while the one on BuyerId is created again.
    EXPECT_FALSE(db.IndexExists("CityIndex"));
    EXPECT_TRUE(db.IndexExists("BuyerIdIndex"));
    // Here the removed piece also holds the closing ");", unlike City in the middle.
    ASSERT_TRUE(db.RemoveField("Buyers", "LastUpdate"));  // the last column
    EXPECT_EQ(Rows("SELECT * FROM Buyers ORDER BY ID"), (std::vector<std::string>{"1|B1|Anna", "2|B2|Bernd"}));

    ASSERT_TRUE(db.RenameField("Buyers", "Name", "BuyerName"));
    // BuyerId is not in the list and therefore disappears; the rows come back as name and ID.
    ASSERT_TRUE(db.ExchangeFields("Buyers", {"BuyerName", "ID"}));
    EXPECT_EQ(Rows("SELECT * FROM Buyers ORDER BY ID"), (std::vector<std::string>{"Anna|1", "Bernd|2"}));
}

TEST_F(SchemaEditing, ACallersTransactionStaysOpen) {
    ASSERT_TRUE(db.BeginTransaction());
    // The rebuild finds a transaction open and joins it, so the commit is left to the caller.
    ASSERT_TRUE(db.AddCollateToField("Buyers", "City", "COLLATE NOCASE"));
    EXPECT_TRUE(db.isTransactionOpen());
    db.Commit();
    EXPECT_NE(db.GetTableSQL("Buyers").find("City TEXT COLLATE NOCASE"), std::string::npos);
    ASSERT_TRUE(db.SortTableRandomly("Buyers", "ID"));
    // The random order cannot be predicted, so the rows are sorted and only their survival is
    // checked.
    EXPECT_EQ(Rows("SELECT BuyerId FROM Buyers ORDER BY BuyerId"), (std::vector<std::string>{"B1", "B2"}));
    ASSERT_TRUE(db.CreateTemporaryTable("Scratch", "Buyers", "ID"));
    // The count is 0 because only the structure is copied.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Scratch"), (std::vector<std::string>{"0"}));
}

}  // namespace
}  // namespace kv::db
