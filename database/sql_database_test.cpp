// Tests of the engine-neutral connection that forwards to its SQLite or MySQL connection.
#include "database/sql_database.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "database/sql_table.h"
#include "tests/support/temp_dir.h"

namespace kv::db {
namespace {

// Each test gets a new fixture and with it its own folder, so equal table names do not collide.
// The connections are locals of the test bodies and are closed before the folder member goes.
class EngineNeutralConnection : public ::testing::Test {
protected:
    TDatabaseSettings Settings(const std::string& name) {
        TDatabaseSettings settings;
        settings.SetSQlite(folder.Path().string(), name);
        return settings;
    }
    test::TTempDir folder;
};

TEST_F(EngineNeutralConnection, AReadOnlyProjectFileIsMadeWritableAndTruncatesItsJournal) {
    std::string file = (folder / "locked.kv").string();
    { TSQLDatabase create(Settings("locked.kv"), false); }
    // The file has to exist before its permission can be taken away, hence the short-lived
    // connection above.
    std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    TSQLDatabase db(Settings("locked.kv"), false);
    // The permission bit is checked besides the write below, because an account with full rights
    // could write to the file even without the bit.
    EXPECT_NE(std::filesystem::status(file).permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none);
    EXPECT_NO_THROW(db.ExecSQL("CREATE TABLE T (A)"));
    // Asked through the same connection, as this journal mode is not stored in the file.
    EXPECT_EQ(db.PRAGMAAsTable("journal_mode")->FieldAsWideString(0), "truncate");
    EXPECT_EQ(db.SQLDatabaseType(), sqlDBSQLite);
    EXPECT_TRUE(db.DatabaseOpen());
}

TEST_F(EngineNeutralConnection, TextForms) {
    // The cases cover zero, both signs of the number and of the exponent, and exponents that
    // printf writes with two and with three digits: -0.25 is -2.5 times ten to the -1.
    struct FloatCase {
        double value;
        const char* text;
    } floats[] = {{0, "0.00000000000000E+0000"},
                  {1.5, "1.50000000000000E+0000"},
                  {-0.25, "-2.50000000000000E-0001"},
                  {1e300, "1.00000000000000E+0300"}};
    for (const FloatCase& c : floats) EXPECT_EQ(TSQLDatabase::FloatToString(c.value), c.text);
    EXPECT_EQ(TSQLDatabase::FloatToStringQuoted(1.5), "' 1.50000000000000E+0000'");
    TSQLDatabase db(Settings("q.kv"), false);
    EXPECT_EQ(db.quote("O'Neil"), "'O''Neil'");
    EXPECT_EQ(db.quote("a'b'c"), "'a''b''c'");
    EXPECT_EQ(db.quote(""), "''");
    EXPECT_EQ(db.quote("abc"), "'abc'");
    EXPECT_EQ(TSQLDatabase::BoolToString(true), "1");
}

TEST_F(EngineNeutralConnection, BlobWritersStoreTheirByteForms) {
    TSQLDatabase db(Settings("blobs.kv"), false);
    db.ExecSQL("CREATE TABLE B (ID INTEGER PRIMARY KEY, Data BLOB)");
    db.ExecSQL("INSERT INTO B (ID) VALUES (1)");
    // Queries anew on each call, so every check sees the bytes of the latest update and not an
    // earlier buffered result.
    auto bytes = [&] { return db.GetTable("SELECT Data FROM B", true)->FieldAsBlobAnsiText(0); };

    db.UpdateBlobWithTStringArray("UPDATE B SET Data = ?", {"a", "b"});
    // The length is given because the bytes contain zeros, at the first of which a plain literal
    // would end. Five characters at two bytes each make 10.
    EXPECT_EQ(bytes(), std::string("a\0\\\0n\0/\0b\0", 10));
    db.UpdateBlobWithTIntegerArray("UPDATE B SET Data = ?", {1, 2});
    EXPECT_EQ(bytes(), std::string("\x02\0\0\0\x01\0\0\0\x02\0\0\0", 12));
    db.UpdateBlobW("UPDATE B SET Data = ?", "ä€");
    // ä is the unit 00E4 and € is 20AC, each stored low byte first.
    EXPECT_EQ(bytes(), std::string("\xE4\0\xAC\x20", 4));

    // The empty item in the middle has to survive the round trip, as do characters outside ASCII.
    db.UpdateBlobWithTWideStringArray("UPDATE B SET Data = ?", {"x", "", "Größe"});
    auto table = db.GetTable("SELECT Data FROM B", true);
    EXPECT_EQ(table->FieldAsBlobTWideStringArray(0), (TWideStringArray{"x", "", "Größe"}));
    // The separator inside the first item is written with a capital N and still splits on reading,
    // so two items come back as three. The field name is matched without regard to case too.
    db.UpdateBlobWithTAnsiStringArray("UPDATE B SET Data = ?", {"a\\N/b", "c"});
    EXPECT_EQ(db.GetTable("SELECT Data FROM B", true)->FieldAsBlobTAnsiStringArray("data"),
              (TAnsiStringArray{"a", "b", "c"}));
    db.ExecSQL("UPDATE B SET Data = NULL");
    table = db.GetTable("SELECT Data FROM B", true);
    EXPECT_EQ(table->FieldAsWideStringFromBlob(0), "");
    // A NULL field reads as empty text, and that splits into one empty item, not into an empty
    // list.
    EXPECT_EQ(table->FieldAsBlobTWideStringArray(0), (TWideStringArray{""}));
}

TEST_F(EngineNeutralConnection, RowsAsJSONAndAsNameValueLists) {
    TSQLDatabase db(Settings("rows.kv"), false);
    db.ExecSQL("CREATE TABLE R (ID INTEGER, Name TEXT)");
    db.ExecSQL("INSERT INTO R VALUES (1, 'a'), (2, 'b')");
    auto table = db.GetTable("SELECT ID, Name FROM R ORDER BY ID", true);
    // With -1 every row is written, and integers come out as JSON strings.
    EXPECT_EQ(table->GetAsJSON("data", -1).dump(), R"({"data":[{"ID":"1","Name":"a"},{"ID":"2","Name":"b"}]})");
    EXPECT_TRUE(table->Eof());
    // The table stands at its end by now, yet row 1, counted from 0, is still delivered: the call
    // does not depend on the current position. A row past the end gives an empty array.
    EXPECT_EQ(table->GetAsJSON("data", 1).dump(), R"({"data":[{"ID":"2","Name":"b"}]})");
    EXPECT_EQ(table->GetAsJSON("data", 5).dump(), R"({"data":[]})");

    auto all = table->GetAsTStringList(-1);
    ASSERT_EQ(all->Count(), 2);
    EXPECT_EQ((*all)[1], "1=1");
    // With -1 there is one entry for each row, and its nested list holds that row's fields as
    // name=value lines.
    ASSERT_TRUE(all->Entry(1).Nested);
    EXPECT_EQ(all->Entry(1).Nested->Text(), "ID=2\r\nName=b\r\n");

    db.ExecSQL("UPDATE R SET Name = 'Nil' WHERE ID = 1");
    auto first = db.GetTable("SELECT ID, Name FROM R ORDER BY ID", true)->GetAsTStringList(0);
    // The field whose text is Nil is left out of the list.
    EXPECT_EQ(first->Text(), "ID=1\r\n");
    // A row number past the end gives an empty list, not a null pointer.
    EXPECT_EQ(db.GetTable("SELECT ID FROM R", true)->GetAsTStringList(7)->Count(), 0);
}

TEST_F(EngineNeutralConnection, AQueryWithBoundValuesLeavesNoStatementBehind) {
    TSQLDatabase db(Settings("stmt.kv"), false);
    db.ExecSQL("CREATE TABLE S (A INTEGER)");
    db.ExecSQL("INSERT INTO S VALUES (?)", {{ftInteger, std::int64_t{4}, nullptr}});
    {
        auto table = db.GetTable("SELECT A FROM S WHERE A = ?", {{ftInteger, std::int64_t{4}, nullptr}}, true);
        EXPECT_EQ(table->FieldAsInteger("a"), 4);
        auto unbuffered = db.GetTable("SELECT A FROM S WHERE A = ?", {{ftInteger, std::int64_t{4}, nullptr}}, false);
        EXPECT_EQ(unbuffered->FieldAsInteger(0), 4);
    }
    // Given null, sqlite3_next_stmt returns the connection's first statement that is not
    // finalized, so null proves that none is left. The tables above sit in an inner scope so that
    // they are gone before this check.
    EXPECT_EQ(sqlite3_next_stmt(db.SQLiteDatabase()->DB(), nullptr), nullptr);
}

TEST_F(EngineNeutralConnection, FieldListsAndIndexes) {
    TSQLDatabase db(Settings("schema.kv"), false);
    db.ExecSQL("CREATE TABLE Units (ID INTEGER NOT NULL, Name TEXT COLLATE NOCASE, PRIMARY KEY(ID))");
    EXPECT_TRUE(db.TableExists("units"));
    // The apostrophes must be taken as part of the name; spliced in unescaped, the condition would
    // be true for any table.
    EXPECT_FALSE(db.TableExists("x' OR '1'='1"));
    // The PRIMARY KEY clause of the table is not a field and does not appear in the list.
    EXPECT_EQ(db.GetTableSQLDefinitionAsArray("Units"),
              (TDatabaseStringArray{"ID INTEGER NOT NULL", "Name TEXT COLLATE NOCASE"}));
    EXPECT_EQ(db.GetDefinedFieldsWithOutType("Units", true), (TDatabaseStringArray{"Units.ID", "Units.Name"}));
    EXPECT_TRUE(db.FieldExists("Units", "NAME"));
    EXPECT_FALSE(db.FieldExists("Missing", "Name"));
    EXPECT_EQ(db.GetTableSQL("Missing"), "");
    EXPECT_TRUE(db.CreateIndex("UnitName", "Units", "Name", true));
    // Creating the index a second time under the same name succeeds as well.
    EXPECT_TRUE(db.CreateIndex("UnitName", "Units", "Name", true));
    EXPECT_TRUE(db.IndexExists("Units", "unitname"));
    EXPECT_NE(db.GetIndex("Units", "UnitName").find("UNIQUE"), std::string::npos);
    try {
        db.CreateIndex("Broken", "Missing", "Name", false);
        FAIL() << "created";
    } catch (const ESQLiteException& error) {
        // rfind with position 0 tests that the message begins with this text.
        EXPECT_EQ(std::string(error.what()).rfind("CREATE INDEX FAILED ", 0), 0u) << error.what();
        EXPECT_EQ(error.ErrorCode, 0);
    }
    EXPECT_TRUE(db.DropIndex("Units", "UnitName"));
    EXPECT_FALSE(db.IndexExists("Units", "UnitName"));
    EXPECT_EQ(db.GetTableCount(), 1u);
}

TEST_F(EngineNeutralConnection, DestroyingAConnectionRollsItsOpenTransactionBack) {
    {
        TSQLDatabase db(Settings("tx.kv"), false);
        // Created before the transaction begins, so the table outlives the rollback and the count
        // below gives 0 and no error about a missing table.
        db.ExecSQL("CREATE TABLE T (A)");
        ASSERT_TRUE(db.BeginTransaction());
        db.ExecSQL("INSERT INTO T VALUES (1)");
        EXPECT_TRUE(db.IsTransactionOpen());
    }
    TSQLDatabase db(Settings("tx.kv"), false);
    EXPECT_EQ(db.GetTable("SELECT COUNT(*) FROM T", true)->FieldAsInteger(0), 0);
}

}  // namespace
}  // namespace kv::db
