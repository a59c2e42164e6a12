// Tests of the SQL functions and collations every SQLite connection registers before its first statement.
#include "database/sqlite_functions.h"

#include <gtest/gtest.h>

#include "database/sqlite_database.h"
#include "database/sqlite_table.h"
#include "tests/support/temp_dir.h"

namespace kv::db {
namespace {

// Runs the registered SQL functions and collations through whole SQL statements rather than
// calling them directly. The fixture opens a new database in a temporary folder, and its two
// helpers wrap an expression in a SELECT and look at the first field of the first row. Tests of
// single expressions compare that text, while the collation tests fill a table and read the order
// back. The last test does without the fixture because it needs two connections, one after the
// other, on the same file.
class SqlFunctions : public ::testing::Test {
protected:
    // Must stand before db: members are built in this order and destroyed in reverse, so the path
    // exists when the database opens and the connection closes before the folder object goes.
    test::TTempDir folder;
    TSQLiteDatabase db{(folder / "functions.kv").string(), false};

    std::string Value(const std::string& expression) {
        auto table = db.GetTable("SELECT " + expression, true);
        return table->FieldAsWideString(0);
    }
    bool IsNull(const std::string& expression) { return db.GetTable("SELECT " + expression, true)->FieldIsNull(0); }
};

// Two rows fix the meaning of the fourth argument of RegExp_REPLACE: with '0' the pattern b
// matches the B of ABC, with '1' it does not. The operator form puts the text first and the
// function form puts the pattern first. 'Müller' is encoded from its 7 UTF-8 bytes, since ü takes
// two, which gives 12 characters ending in "==".
TEST_F(SqlFunctions, GiveTheExpectedTexts) {
    struct Case {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"UPPER('äöü straße')", "ÄÖÜ STRAßE"},
        {"LOWER('ÄÖÜ Éclair')", "äöü éclair"},
        {"upper(12)", "12"},
        {"UPPER(NULL)", ""},
        {"LOWER(NULL)", ""},
        {"REPLACEi('Abc abc ABC', 'abc', 'x')", "x x x"},
        {"REPLACEi('Müller MÜLLER', 'ü', 'ue')", "Mueller MueLLER"},
        {"REPLACEi('abc', '', 'x')", "abc"},
        {"'Müller' REGEXP '^mü'", "1"},
        {"'Mueller' REGEXP 'ü'", "0"},
        {"REGEXP('b+', 'aBBc')", "1"},
        {"RegExp_REPLACE('Größe 10', '\\d+', '#', '1')", "Größe #"},
        {"RegExp_REPLACE('ABC', 'b', '-', '0')", "A-C"},
        {"RegExp_REPLACE('ABC', 'b', '-', '1')", "ABC"},
        {"RegExp_REPLACE('Anna Berg', '(\\w+) (\\w+)', '$2, \\1', '1')", "Berg, Anna"},
        {"RegExp_REPLACE('a1', '\\d', '$ 5', '1')", "a$ 5"},
        {"base64_encode('abc')", "YWJj"},
        {"TO_BASE64('Müller')", "TcO8bGxlcg=="},
        {"base64_decode('YWJj')", "abc"},
        {"FROM_BASE64('TcO8bGxlcg==')", "Müller"},
        {"FROM_BASE64('')", ""},
        {"FROM_BASE64(NULL)", ""},
        {"concat('Anna', ' ', NULL, 'Berg', 7)", "Anna Berg7"},
    };
    for (const Case& c : cases) EXPECT_EQ(Value(c.expression), c.expected) << c.expression;
    // The table above compares text only, so that UPPER(NULL) is an empty text and not NULL has to
    // be asked separately.
    EXPECT_FALSE(IsNull("UPPER(NULL)"));
}

TEST_F(SqlFunctions, ALongTextIsEncodedOnOneLine) {
    std::string encoded = Value("base64_encode(printf('%.100c', 'x'))");
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    // 100 bytes make 33 full groups of three and one rest, so 34 groups of four characters: 136.
    EXPECT_EQ(encoded.size(), 136u);
    EXPECT_EQ(Value("base64_decode(base64_encode(printf('%.100c', 'x')))"), std::string(100, 'x'));
}

TEST_F(SqlFunctions, ABadPatternFailsTheStatementWithItsMessage) {
    try {
        db.GetTable("SELECT REGEXP('(', 'x')", true);
        FAIL() << "no error";
    } catch (const ESQLiteException& error) {
        EXPECT_NE(std::string(error.what()).find(": ERROR: "), std::string::npos) << error.what();
    }
}

TEST_F(SqlFunctions, NoCaseSortsUmlautsWithTheirLettersAndEmptyTextFirst) {
    db.ExecSQL("CREATE TABLE Names (Name TEXT COLLATE NOCASE)");
    for (const char* name : {"Zebra", "apfel", "Äpfel", "ärger", "", "Bär", "Ast", "MÜLLER", "muller", "Ostern", "Öl"})
        db.ExecSQL("INSERT INTO Names VALUES (?)", {{ftAnsiText, std::string(name), nullptr}});
    // Should the empty name have been stored as NULL, this makes it an empty text, so that the
    // collation places it and not SQLite's rule that NULL sorts first.
    db.ExecSQL("UPDATE Names SET Name = '' WHERE Name IS NULL");
    auto table = db.GetTable("SELECT Name FROM Names ORDER BY Name", true);
    std::vector<std::string> order;
    for (; !table->Eof(); table->Next()) order.push_back(table->FieldAsWideString(0));
    std::vector<std::string> expected = {"", "apfel", "Äpfel", "ärger", "Ast", "Bär", "muller", "MÜLLER", "Öl",
                                         "Ostern", "Zebra"};
    EXPECT_EQ(order, expected);
    // Equality ignores case but keeps ü and u apart, although the sort above puts them side by
    // side.
    EXPECT_EQ(Value("'müller' = 'MÜLLER' COLLATE NOCASE"), "1");
    EXPECT_EQ(Value("'müller' = 'muller' COLLATE NOCASE"), "0");
}

TEST_F(SqlFunctions, AUniqueNoCaseIndexRejectsTheSameWordInOtherCase) {
    db.ExecSQL("CREATE TABLE Words (Word TEXT COLLATE NOCASE)");
    db.ExecSQL("CREATE UNIQUE INDEX WordIndex ON Words (Word)");
    db.ExecSQL("INSERT INTO Words VALUES ('ärger')");
    db.ExecSQL("INSERT INTO Words VALUES ('arger')");  // another word, not a case variant
    EXPECT_THROW(db.ExecSQL("INSERT INTO Words VALUES ('ÄRGER')"), ESQLiteException);
}

// An index is stored in the order its collation gave when the rows were written. If a later
// connection ordered the names differently, look-ups would miss rows and integrity_check would
// report the index.
TEST(NoCaseCollation, OrderIsTheSameOnAnotherConnectionAndTheIndexStaysValid) {
    test::TTempDir folder;
    std::string file = (folder / "order.kv").string();
    {
        // The inner scope closes this connection before the second one opens the file.
        TSQLiteDatabase first(file, false);
        first.ExecSQL("CREATE TABLE Buyers (Name TEXT COLLATE NOCASE)");
        first.ExecSQL("CREATE INDEX BuyerName ON Buyers (Name)");
        for (const char* name : {"Öztürk", "Oz", "Ärger", "Ahrens", "zander", "Zöller", "ß-Haus", "Ss"})
            first.ExecSQL("INSERT INTO Buyers VALUES (?)", {{ftText, std::string(name), nullptr}});
    }
    TSQLiteDatabase second(file, false);
    auto check = second.GetTable("PRAGMA integrity_check", true);
    EXPECT_EQ(check->FieldAsWideString(0), "ok");
    auto table = second.GetTable("SELECT Name FROM Buyers ORDER BY Name", true);  // read through the index
    std::vector<std::string> order;
    for (; !table->Eof(); table->Next()) order.push_back(table->FieldAsWideString(0));
    std::vector<std::string> expected = {"Ahrens", "Ärger", "Oz", "Öztürk", "Ss", "ß-Haus", "zander", "Zöller"};
    EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace kv::db
