// Tests of the result set of one SQLite query, buffered or unbuffered.
#include "database/sqlite_table.h"

#include <cmath>

#include <gtest/gtest.h>

#include "database/date_time.h"
#include "database/sqlite_database.h"
#include "tests/support/temp_dir.h"

namespace kv::db {
namespace {

// GoogleTest builds this fixture anew for each test, so every test starts with an empty table T in
// its own database. The columns of T cover the rules for declared types, including names that
// match none, such as DECIMAL(10,2).
class SQLiteResultSet : public ::testing::Test {
protected:
    void SetUp() override {
        db.ExecSQL("CREATE TABLE T (I INTEGER, B BIGINT, R REAL, N NUMERIC, D DECIMAL(10,2), F BOOLEAN, "
                   "S TEXT, V VARCHAR(20), X BLOB, W DATETIME)");
    }
    // Members are built in this order and destroyed in reverse: the folder exists before the
    // database opens its file there, and is still there when the database closes.
    test::TTempDir folder;
    TSQLiteDatabase db{(folder / "rows.kv").string(), false};
};

TEST_F(SQLiteResultSet, DeclaredTypesGiveTheColumnCodes) {
    db.ExecSQL("INSERT INTO T VALUES (1, 2, 1.5, 2.5, 3.25, 1, 'a', 'b', x'00', '2024-01-01')");
    // The first ten columns take their code from the declared type. The last four are expressions
    // without one and are judged by the row's values, so the test needs a row in T.
    auto table = db.GetTable("SELECT I, B, R, N, D, F, S, V, X, W, COUNT(*), 1.5 * 2, 'txt', NULL FROM T", true);
    std::vector<int> codes;
    for (std::uint32_t c = 0; c < table->ColCount(); ++c) codes.push_back(table->FieldType(c));
    // D is ftText because no rule matches DECIMAL(10,2). The literal 'txt' starts as ftAnsiText
    // and becomes ftText when the row is read, while the plain NULL stays ftNull.
    EXPECT_EQ(codes, (std::vector<int>{ftInteger, ftInt64, ftDouble, ftNumeric, ftText, ftBoolean, ftText, ftText,
                                       ftBlob, ftText, ftInteger, ftDouble, ftText, ftNull}));
    EXPECT_EQ(table->FieldAsWideString(4), "3.25");
}

TEST_F(SQLiteResultSet, NullsReadAsZeroFalseOrEmptyText) {
    db.ExecSQL("INSERT INTO T (I) VALUES (NULL)");
    auto table = db.GetTable("SELECT I, R, F, S, X FROM T", true);
    // The two text readers differ on a NULL number: FieldsW gives "0", FieldAsWideString gives an
    // empty text.
    EXPECT_EQ(table->FieldsW(0), "0");
    EXPECT_EQ(table->FieldAsWideString(0), "");
    EXPECT_EQ(table->FieldsW(1), "0");
    EXPECT_EQ(table->FieldsW(3), "");
    EXPECT_EQ(table->FieldAsInteger(0), 0);
    EXPECT_FALSE(table->FieldAsBool(2));
    EXPECT_TRUE(table->FieldIsNull(3));
    EXPECT_EQ(table->FieldAsBlob(4), nullptr);
}

TEST_F(SQLiteResultSet, ReadersConvertByTheColumnCode) {
    db.ExecSQL("INSERT INTO T (I, R, F, S, X) VALUES (-1, -2.9, 0, 'true', x'')");
    db.ExecSQL("INSERT INTO T (I, R, F, S, X) VALUES (3000000000, 0.1, 1, '1', x'6162')");
    auto table = db.GetTable("SELECT I, R, F, S, X FROM T", true);
    EXPECT_FALSE(table->FieldAsBool(0));        // -1 is not above 0
    EXPECT_EQ(table->FieldAsInteger(1), -2);    // truncated toward zero
    EXPECT_FALSE(table->FieldAsBool(3));        // only the text "1" is true
    EXPECT_TRUE(table->FieldIsNull(4));         // an empty BLOB is NULL
    // Asking for the value as a BLOB raises on a NULL, whereas FieldAsBlob returns a null pointer
    // for it.
    EXPECT_THROW(table->FieldAs(4, ftBlob), ESQLiteException);
    ASSERT_TRUE(table->Next());
    // 3000000000 is above 2147483647, the largest 32-bit integer, so this fails if the value
    // passes through an int on its way.
    EXPECT_EQ(table->FieldAsInt64(0), 3000000000);
    EXPECT_EQ(table->FieldAsWideString(1), "0.1");
    EXPECT_TRUE(table->FieldAsBool(2));
    EXPECT_TRUE(table->FieldAsBool(3));
    EXPECT_EQ(table->FieldAsBlobText(4), "ab");
    EXPECT_THROW(table->FieldAsInteger(4), ESQLiteException);
    EXPECT_THROW(table->FieldAsBlob(3), ESQLiteException);
}

TEST_F(SQLiteResultSet, DateTimeTexts) {
    double expected = base::EncodeDate(2024, 3, 5) + base::EncodeTime(14, 7, 9, 0);
    // A whole day number has no time part, so a text with only a date must read as midnight.
    double midnight = 45356;
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"2024-03-05 14:07:09", expected},
        {"2024-03-05T14:07:09", expected},
        {" 2024-03-05 14:07:09\tcomment", expected},
        {"2024-03-05", midnight},
    };
    for (const Case& c : cases) {
        // Emptied each round, so that the one row read back is the current case.
        db.ExecSQL("DELETE FROM T");
        db.ExecSQL("INSERT INTO T (W) VALUES (?)", {{ftText, std::string(c.text), nullptr}});
        // The tolerance is in days: 1e-9 is under a tenth of a millisecond, while one wrong second
        // would be off by about 1.2e-5.
        EXPECT_NEAR(db.GetTable("SELECT W FROM T", true)->FieldAsDateTime(0), c.expected, 1e-9) << c.text;
    }
    // A day that does not exist, a word and a time without seconds all give the current time. The
    // result is therefore held between two clock readings, with a slack of 1e-6 days, about 0.09
    // seconds.
    for (const char* broken : {"2024-02-30 10:00:00", "yesterday", "2024-03-05 14:07"}) {
        double before = base::Now();
        double read = TextToDateTime(broken);
        EXPECT_GE(read, before - 1e-6) << broken;
        EXPECT_LE(read, base::Now() + 1e-6) << broken;
    }
}

TEST_F(SQLiteResultSet, NamesAreFoundWithoutRegardToCase) {
    db.ExecSQL("INSERT INTO T (I, S) VALUES (7, 'x')");
    auto table = db.GetTable("SELECT I AS BuyerId, S AS Name FROM T", true);
    EXPECT_EQ(table->GetFieldIndex("buyerid"), 0);
    EXPECT_EQ(table->FieldByNameW("NAME"), "x");
    // Caught by hand because the message and the code are checked too; the code is 0 since the
    // error does not come from SQLite.
    try {
        table->GetFieldIndex("Missing");
        FAIL() << "found";
    } catch (const ESQLiteException& error) {
        EXPECT_EQ(std::string(error.what()), "Field not found in dataset: Missing");
        EXPECT_EQ(error.ErrorCode, 0);
    }
    auto empty = db.GetTable("SELECT I FROM T WHERE I = 0", true);
    EXPECT_TRUE(empty->Eof());
    EXPECT_FALSE(empty->MoveFirst());
    // Columns are read along with the first row, so in a result without rows even a selected
    // column is unknown.
    EXPECT_THROW(empty->GetFieldIndex("I"), ESQLiteException);
}

TEST_F(SQLiteResultSet, BufferedNavigationAndTheEndOfTheRows) {
    for (int i = 1; i <= 3; ++i) db.ExecSQL("INSERT INTO T (I) VALUES (" + std::to_string(i) + ")");
    auto table = db.GetTable("SELECT I FROM T ORDER BY I", true);
    EXPECT_EQ(table->RowCount(), 3u);
    EXPECT_TRUE(table->MoveLast());
    EXPECT_EQ(table->FieldAsInteger(0), 3);
    EXPECT_TRUE(table->Previous());
    // MoveLast stands on index 2 and Previous on 1, so one step back gives 0. Index 5 does not
    // exist among three rows and gives -1.
    EXPECT_EQ(table->Seek(-1, base::TSeekOrigin::soCurrent), 0);
    EXPECT_EQ(table->Seek(5, base::TSeekOrigin::soBeginning), -1);
    EXPECT_TRUE(table->GotoRecord(2));
    // Record numbers start at 0, so GotoRecord(2) is the last row. Next still succeeds from there
    // and moves past the end, where reading a field raises.
    EXPECT_TRUE(table->Next());
    EXPECT_TRUE(table->Eof());
    try {
        table->FieldAsInteger(0);
        FAIL() << "read past the end";
    } catch (const ESQLiteException& error) {
        EXPECT_EQ(std::string(error.what()), "Table is at End of File");
    }
}

TEST_F(SQLiteResultSet, UnbufferedTablesReadRowByRow) {
    for (int i = 1; i <= 3; ++i) db.ExecSQL("INSERT INTO T (I) VALUES (" + std::to_string(i) + ")");
    auto table = db.GetTable("SELECT I FROM T ORDER BY I", false);
    std::vector<int> read;
    while (!table->Eof()) {
        read.push_back(table->FieldAsInteger(0));
        table->Next();
    }
    EXPECT_EQ(read, (std::vector<int>{1, 2, 3}));
    // The first row is no longer held at this point, so it can only come from running the query
    // again.
    EXPECT_TRUE(table->MoveFirst());
    EXPECT_EQ(table->FieldAsInteger(0), 1);
    // Only the current row is in memory, so relative seeks and steps back raise instead of moving.
    EXPECT_THROW(table->Seek(1, base::TSeekOrigin::soCurrent), ESQLiteException);
    table->Next();
    EXPECT_THROW(table->Previous(), ESQLiteException);
}

// Row after row in one reused row: every text reads as itself, 8-bit text as Windows-1252, and a NULL
// after a text is a NULL again, both unbuffered and buffered.
TEST_F(SQLiteResultSet, TextsOfSuccessiveRowsReadAsTheirOwn) {
    // The cast keeps the bytes as they are, which puts text into the table that is not UTF-8: FC
    // and DF are ü and ß in Windows-1252, and C0 AF is an overlong form that must not pass as
    // UTF-8.
    db.ExecSQL("INSERT INTO T (I, S) VALUES (1, 'Grüße aus Köln'), (2, CAST(x'4772FCDF65' AS TEXT)), (3, NULL), "
               "(4, ''), (5, 'a'), (6, CAST(x'C0AF' AS TEXT)), (7, '€ 12,50')");
    const std::vector<std::string> expected = {"Grüße aus Köln", "Grüße", "", "", "a", "\u00C0\u00AF", "€ 12,50"};
    // Rows 3 and 4 both read as empty text; only this list tells the NULL from the stored ''.
    const std::vector<bool> nulls = {false, false, true, false, false, false, false};
    for (bool buffered : {false, true}) {
        SCOPED_TRACE(buffered ? "buffered" : "unbuffered");
        auto table = db.GetTable("SELECT S FROM T ORDER BY I", buffered);
        std::vector<std::string> read;
        std::vector<bool> readNulls;
        for (; !table->Eof(); table->Next()) {
            read.push_back(table->FieldAsWideString(0));
            readNulls.push_back(table->FieldIsNull(0));
        }
        EXPECT_EQ(read, expected);
        EXPECT_EQ(readNulls, nulls);
    }
}

// Stored bytes are checked for UTF-8 eight at a time where they are ASCII: a byte that is not UTF-8
// is found wherever it stands, before, across or after such a run, and only such texts are decoded
// as Windows-1252.
TEST_F(SQLiteResultSet, TextsThatAreNoUTF8AreFoundAtEveryPlace) {
    struct Case {
        const char* storedHex;
        const char* read;
    } cases[] = {
        {"4142434445464748FC", "ABCDEFGH\u00FC"},                         // after eight ASCII bytes
        {"41424344454647C3BC", "ABCDEFG\u00FC"},                          // UTF-8 across the eighth byte
        {"41424344454647C3", "ABCDEFG\u00C3"},                            // cut off at the end
        {"414243444546474849C3BC4A4B4C4D4E4F50", "ABCDEFGHI\u00FCJKLMNOP"},
        {"4142434445464748494A4B4C4D4E4FE282", "ABCDEFGHIJKLMNO\u00E2\u201A"},
        {"3132333435363738EDA080", "12345678\u00ED\u00A0\u20AC"},         // a surrogate is no UTF-8
        {"3132333435363738F4908080", "12345678\u00F4\u0090\u20AC\u20AC"},  // nor above U+10FFFF
        {"E4313233343536373839", "\u00E4" "123456789"},                  // before the run
        {"3132333435363738393031323334353637E282AC", "12345678901234567\u20AC"},
    };
    // In the fourth case the first eight bytes pass as one word. The next word starts 49 C3, its
    // lowest high bit is bit 15, and 15 / 8 = 1 moves the check onto the C3.
    for (const Case& c : cases) {
        db.ExecSQL("DELETE FROM T");
        db.ExecSQL(std::string("INSERT INTO T (S) VALUES (CAST(x'") + c.storedHex + "' AS TEXT))");
        // Both modes are run because they fill their cells differently: one row overwritten in
        // place, or new cells for each row.
        for (bool buffered : {false, true})
            EXPECT_EQ(db.GetTable("SELECT S FROM T", buffered)->FieldAsWideString(0), c.read) << c.storedHex;
    }
}

// A number column tells a stored 0 from NULL, and reads a text as 0, row after row in the reused row
// as in a buffered table.
TEST_F(SQLiteResultSet, NumbersOfSuccessiveRowsTellZeroFromNull) {
    // Row 6 puts texts into number columns. SQLite keeps them as text since they are no numbers,
    // and they must read as 0 and not as NULL.
    db.ExecSQL("INSERT INTO T (W, I, B, R, N) VALUES (1, 0, 0, 0.0, 0), (2, NULL, NULL, NULL, NULL), "
               "(3, 7, -1, 2.5, 0.5), (4, NULL, 0, NULL, 0), (5, 0, NULL, 0.0, NULL), (6, 'x', 'y', 'z', '')");
    const std::vector<std::string> expected = {"0|0|0|0", "null|null|null|null", "7|-1|2.5|0.5", "null|0|null|0",
                                               "0|null|0|null", "0|0|0|0"};
    for (bool buffered : {false, true}) {
        SCOPED_TRACE(buffered ? "buffered" : "unbuffered");
        auto table = db.GetTable("SELECT I, B, R, N FROM T ORDER BY W", buffered);
        std::vector<std::string> read;
        for (; !table->Eof(); table->Next()) {
            std::string row;
            // The NULL test comes first, since the text of a NULL is empty and would not show in
            // the joined row.
            for (std::uint32_t c = 0; c < 4; ++c)
                row += (c ? "|" : "") + (table->FieldIsNull(c) ? std::string("null") : table->FieldAsWideString(c));
            read.push_back(row);
        }
        EXPECT_EQ(read, expected);
    }
}

TEST_F(SQLiteResultSet, SettingAnIntegerChangesTheBufferedRowOnly) {
    db.ExecSQL("INSERT INTO T (I, S) VALUES (1, 'a')");
    auto table = db.GetTable("SELECT I, S FROM T", true);
    EXPECT_TRUE(table->SetFieldAsInteger(0, 9));
    EXPECT_EQ(table->FieldAsInteger(0), 9);
    // S is a text column, so an integer is refused rather than converted.
    EXPECT_THROW(table->SetFieldAsInteger(1, 2), ESQLiteException);
    // A second query reads the stored row, which still holds 1.
    EXPECT_EQ(db.GetTable("SELECT I FROM T", true)->FieldAsInteger(0), 1);
}

}  // namespace
}  // namespace kv::db
