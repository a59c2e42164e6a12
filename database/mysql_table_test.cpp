// Tests of running a query of a MySQL result set and storing its rows as typed cells.
#include "database/mysql_table.h"

#include <gtest/gtest.h>

#include "base/date_time.h"
#include "database/mysql_database.h"
#include "database/mysql_time_text.h"
#include "tests/support/mysql_test_database.h"

namespace kv::db {
namespace {

using test::TMySQLTest;

// Gives each test its own connection and a freshly built table "kinds" with two rows. Row 1 has a
// value in every column. Row 2 is NULL apart from its ID and the empty strings in V and X, so
// tests can tell an empty value from a NULL one. Changing these rows changes the expected texts,
// counts and row order below.
class MySQLResultSet : public TMySQLTest {
protected:
    void SetUp() override {
        TMySQLTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so without this check
        // the override would go on to connect and build tables.
        if (IsSkipped()) return;
        db = Connect();
        // The table outlives the connection that made it, so the one left by an earlier test has
        // to go before CREATE TABLE can succeed.
        db->ExecSQLDirect("DROP TABLE IF EXISTS kinds");
        db->ExecSQLDirect(
            "CREATE TABLE kinds (ID INT PRIMARY KEY, I INT, B TINYINT(1), L BIGINT, D DOUBLE, M "
            "DECIMAL(10,2), "
            "N DECIMAL(12,0), V VARCHAR(20), T TEXT, X BLOB, DA DATE, DT DATETIME, TI TIME)");
        db->ExecSQLDirect(
            "INSERT INTO kinds VALUES (1, -5, 1, 1099511627776, 2.5, 12.34, 1234567, 'Grüße', 'Text', 'ab', "
            "'2024-01-05', '2024-01-05 10:20:30', '10:20:30'), "
            "(2, NULL, NULL, NULL, NULL, NULL, NULL, '', NULL, '', NULL, NULL, NULL)");
    }
    std::unique_ptr<TMySQLDatabase> db;
};

// Both paths: a text beginning with "SELECT " is prepared, one in parentheses runs directly.
TEST_F(MySQLResultSet, ColumnsGetTheirCodesAndTextsOnBothPaths) {
    // Text is expected in row 1 and NullText in row 2. For V and X the second row holds '' rather
    // than NULL, and both read as an empty text.
    struct TCase {
        const char* Column;
        int Code;
        const char* Text;
        const char* NullText;
    } const cases[] = {
        {"I", ftInt64, "-5", "0"},  // a NULL in an INT column makes it 64-bit {"B", ftBoolean, "1", "0"},
                                    // {"L", ftInt64, "1099511627776", "0"},
        {"D", ftDouble, "2.5", "0"}, {"M", ftDouble, "12.34", "0"}, {"V", ftText, "Grüße", ""},
        {"T", ftText, "Text", ""},   {"X", ftBlob, "ab", ""},
    };
    for (const char* sql : {"SELECT * FROM kinds ORDER BY ID", "(SELECT * FROM kinds ORDER BY ID)"}) {
        SCOPED_TRACE(sql);
        auto table = db->GetTable(sql, true);
        ASSERT_EQ(table->RowCount(), 2u);
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Column);
            std::uint32_t column = static_cast<std::uint32_t>(table->GetFieldIndex(c.Column));
            // The previous case left the cursor on row 2, so each column starts again from row 1.
            // That needs a buffered table, which moves back without running the query again.
            table->MoveFirst();
            EXPECT_EQ(table->GetFieldsW(column), c.Text);
            table->Next();
            EXPECT_EQ(table->GetFieldsW(column), c.NullText);
            EXPECT_EQ(table->GetFieldType(column), c.Code);
        }
        table->MoveFirst();
        // NULL numbers read 0 and are no NULL cells; an empty BLOB is one.
        table->Next();
        EXPECT_FALSE(table->FieldIsNull(static_cast<std::uint32_t>(table->GetFieldIndex("V"))));
        // X was inserted as '', yet the cell counts as NULL and has no stream. FieldAsBlobText
        // turns that missing stream into an empty string, so callers of FieldAsBlob must check for
        // nullptr themselves.
        EXPECT_TRUE(table->FieldIsNull(static_cast<std::uint32_t>(table->GetFieldIndex("X"))));
        EXPECT_EQ(table->FieldAsBlob(static_cast<std::uint32_t>(table->GetFieldIndex("X"))), nullptr);
    }
}

// With MySQLDateTimeAsString on, date columns arrive as text. Reading "2024-1-5" as a number stops
// after 2024 at the first "-", and because text is left over, TextAsDouble hands the whole of it
// to MySQLTextToDateTime.
TEST_F(MySQLResultSet, DatesReadAsTextWithoutLeadingZerosAndAsDayNumbers) {
    auto prepared = db->GetTable("SELECT DA, DT, TI FROM kinds WHERE ID = 1", true);
    EXPECT_EQ(prepared->GetFieldsW(0), "2024-1-5");
    EXPECT_EQ(prepared->GetFieldsW(1), "2024-1-5 10:20:30.0");
    EXPECT_EQ(prepared->GetFieldsW(2), "10:20:30.0");
    base::TDateTime day = base::EncodeDate(2024, 1, 5);
    base::TDateTime time = base::EncodeTime(10, 20, 30, 0);
    EXPECT_DOUBLE_EQ(prepared->FieldAsDateTime(0), day);
    EXPECT_DOUBLE_EQ(prepared->FieldAsDateTime(1), day + time);
    EXPECT_DOUBLE_EQ(prepared->FieldAsDateTime(2), time);
    // A direct query keeps the zero-padded "2024-01-05", whereas the prepared path builds its text
    // from the date's parts and gives "2024-1-5".
    auto direct = db->GetTable("(SELECT DA FROM kinds WHERE ID = 1)", true);
    EXPECT_EQ(direct->GetFieldsW(0), "2024-01-05");
    // From here new tables store dates as day numbers of type ftNumeric. The connection belongs to
    // this test alone, so the switch need not be put back.
    db->MySQLDateTimeAsString = false;
    for (const char* sql :
         {"SELECT DA, DT, TI FROM kinds WHERE ID = 1", "(SELECT DA, DT, TI FROM kinds WHERE ID = 1)"}) {
        auto numbers = db->GetTable(sql, true);
        EXPECT_EQ(numbers->GetFieldType(0), ftNumeric);
        EXPECT_DOUBLE_EQ(numbers->FieldAsDateTime(0), day);
        EXPECT_DOUBLE_EQ(numbers->FieldAsDateTime(1), day + time);
        EXPECT_DOUBLE_EQ(numbers->FieldAsDateTime(2), time);
    }
}

// The values and the stored date functions give the same dates whatever the server's time zone.
TEST_F(MySQLResultSet, DatesAreTheSameAtEveryServerTimeZone) {
    db->ExecSQLDirect("DROP TABLE IF EXISTS zoned");
    db->ExecSQLDirect("CREATE TABLE zoned (DA DATE, DT DATETIME, TS TIMESTAMP NULL)");
    db->ExecSQLDirect("INSERT INTO zoned VALUES ('2024-12-24', '2024-12-24 23:30:15', NULL)");
    for (const char* zone : {"+00:00", "-05:00", "+11:00"}) {
        SCOPED_TRACE(zone);
        // A global time zone applies only to sessions opened afterwards. That is why each pass
        // makes a new connection instead of using db, and checks the session's zone before relying
        // on it.
        Server().ExecuteAsRoot(std::string("SET GLOBAL time_zone = '") + zone + "';");
        auto zoned = Connect();
        EXPECT_EQ(zoned->GetTable("SELECT @@SESSION.time_zone", true)->GetFieldsW(0), zone);
        // Day 45650 is 24 December 2024. The fractions .99, .9 and .5 are times within that day,
        // so the results must stay on the 24th and not round up to the 25th.
        auto table = zoned->GetTable(
            "SELECT DA, DT, STRTODATE('24.12.2024'), DATETIMETOSTR(45650), DATETIMETOSTR(45650.99), "
            "DATEINMONTHRANGE(20, 28, 12, 45650.9), HASBIRTHDAY(45650.5, '24.12.1970', 0), "
            "UNIXTimeToTamberDateTime(0), TamberDateTimeToUNIXTime(25569.5) FROM zoned",
            true);
        EXPECT_EQ(table->GetFieldsW(0), "2024-12-24");
        EXPECT_EQ(table->GetFieldsW(1), "2024-12-24 23:30:15.0");
        EXPECT_EQ(table->FieldAsInt64(2), 45650);
        EXPECT_EQ(table->FieldAsWideString(3), "24.12.2024");
        EXPECT_EQ(table->FieldAsWideString(4), "24.12.2024");
        EXPECT_EQ(table->FieldAsInt64(5), 1);
        EXPECT_EQ(table->FieldAsInt64(6), 1);
        // Day 25569 is 1 January 1970, where Unix time starts. Half a day later, 25569.5, is 0.5 *
        // 86400 = 43200 seconds.
        EXPECT_EQ(table->FieldAsInt64(7), 25569);
        EXPECT_EQ(table->FieldAsInt64(8), 43200);
    }
    // The global setting outlives this test's connections, so it is set back for the tests that
    // connect later.
    Server().ExecuteAsRoot("SET GLOBAL time_zone = '+00:00';");
}

TEST_F(MySQLResultSet, ValuesLongerThanTheFirstBufferAreFetchedWhole) {
    db->ExecSQLDirect("DROP TABLE IF EXISTS longs");
    db->ExecSQLDirect("CREATE TABLE longs (ID INT, T LONGTEXT, X LONGBLOB)");
    const std::string shortText = "kurz";
    // The two-byte "ä" makes this 25002 bytes but 25001 characters, so a length counted in
    // characters would cut off the end.
    const std::string longText = std::string(5000, 'a') + "ä" + std::string(20000, 'z');
    const std::string longer = std::string(70000, 'q');
    TSQLBindValues values(3);
    // The bind value holds only the address of this stream, so the stream must stay alive and
    // filled until ExecSQL returns.
    base::TMemoryStream blob;
    int id = 0;
    // The order matters: a short value after a long one shows whether leftover bytes leak into it,
    // and the last, 70000 bytes, is larger than any buffer the earlier rows needed.
    for (const std::string* text : {&shortText, &longText, &shortText, &longer}) {
        values[0] = {ftInteger, std::int64_t{++id}, nullptr};
        values[1] = {ftText, *text, nullptr};
        blob.Bytes() = *text;
        values[2] = {ftBlob, {}, &blob};
        db->ExecSQL("INSERT INTO longs VALUES (?, ?, ?)", values);
    }
    for (bool buffered : {true, false}) {
        auto table = db->GetTable("SELECT T, X FROM longs ORDER BY ID", buffered);
        for (const std::string* text : {&shortText, &longText, &shortText, &longer}) {
            // Stops the test here if rows are missing, since reading a field at the end of the
            // table raises.
            ASSERT_FALSE(table->Eof());
            EXPECT_EQ(table->FieldAsWideString(0), *text);
            EXPECT_EQ(table->FieldAsBlobText(1), *text);
            table->Next();
        }
        EXPECT_TRUE(table->Eof());
    }
}

TEST_F(MySQLResultSet, UnbufferedTablesMoveForwardOnly) {
    for (const char* sql : {"SELECT ID FROM kinds ORDER BY ID", "(SELECT ID FROM kinds ORDER BY ID)"}) {
        SCOPED_TRACE(sql);
        auto table = db->GetTable(sql, false);
        EXPECT_EQ(table->FieldAsInteger(0), 1);
        table->Next();
        EXPECT_FALSE(table->Eof());
        EXPECT_EQ(table->FieldAsInteger(0), 2);
        try {
            table->Previous();
            ADD_FAILURE() << "Previous";
        } catch (const EMySQLException& error) {
            EXPECT_STREQ(error.what(), "Previous for unbuffered resultsets not possible.");
        }
        try {
            // An offset of 0 from the current row would not move at all, but an unbuffered table
            // refuses it just the same.
            table->Seek(0, base::TSeekOrigin::soCurrent);
            ADD_FAILURE() << "Seek";
        } catch (const EMySQLException& error) {
            EXPECT_STREQ(error.what(), "Seek for unbuffered resultsets not possible.");
        }
        // Going back works only because RunAgain frees the result and sends the same query again,
        // so the rows are those of a new run.
        EXPECT_TRUE(table->MoveFirst());
        EXPECT_EQ(table->FieldAsInteger(0), 1);
        table->Next();
        table->Next();
        EXPECT_TRUE(table->Eof());
    }
}

TEST_F(MySQLResultSet, FieldAccessRulesAndErrors) {
    auto table = db->GetTable(
        "SELECT 2.9 AS up, -2.9 AS down, 'true' AS t, '1' AS one, X, V FROM kinds WHERE ID = 1", true);
    // Fractions are cut towards zero: 2.9 gives 2, and -2.9 gives -2 rather than -3.
    EXPECT_EQ(table->FieldAsInteger(0), 2);
    EXPECT_EQ(table->FieldAsInteger(1), -2);
    EXPECT_FALSE(table->FieldAsBool(2));
    EXPECT_TRUE(table->FieldAsBool(3));
    // The cases run in order on one shared table. The one that calls Next must stay last, because
    // it moves past the only row and later field reads would then raise the end-of-file message.
    struct TCase {
        std::function<void()> Call;
        const char* Message;
    } const cases[] = {
        {[&] { table->FieldAs(4, ftBlob); }, "Not supported Blob field"},
        {[&] { table->FieldAsBlob(5); }, "Not a Blob field"},
        {[&] { table->FieldAsInteger(5); }, "Not an integer or numeric field"},
        {[&] { table->GetFieldIndex("nothing"); }, "Field not found in dataset: nothing"},
        {[&] {
             table->Next();
             table->FieldAsInteger(0);
         },
         "Table is at End of File"},
    };
    for (const TCase& c : cases) {
        try {
            c.Call();
            ADD_FAILURE() << c.Message;
        } catch (const EMySQLException& error) {
            EXPECT_STREQ(error.what(), c.Message);
            // These errors come from the table's own checks, not from the server, so they carry
            // code 0.
            EXPECT_EQ(error.ErrorCode, 0);
        }
    }
    // The last case left this table past its row, where CountResult answers 0 instead of raising.
    EXPECT_EQ(table->CountResult(), 0);
    EXPECT_EQ(db->GetTable("SELECT COUNT(*) FROM kinds", true)->CountResult(), 2);
}

TEST_F(MySQLResultSet, ShowStatementsRunDirectlyAndSelectsPrepared) {
    std::vector<std::string> sent;
    auto table = db->GetTable("SHOW TABLES", true);
    EXPECT_GE(table->RowCount(), 1u);
    EXPECT_EQ(table->PreparedStatement().MySQLDBStmt, nullptr);
    // Lower case counts as a SELECT too. This table and the next are unbuffered because a buffered
    // one releases its statement once its rows are stored, and the pointers would then not show
    // which path was taken.
    auto prepared = db->GetTable("select 1", false);
    EXPECT_NE(prepared->PreparedStatement().MySQLDBStmt, nullptr);
    auto direct = db->GetTable("(select 1)", false);
    EXPECT_EQ(direct->PreparedStatement().MySQLDBStmt, nullptr);
    EXPECT_NE(direct->PreparedStatement().MySQLDirectResult, nullptr);
}

// An unbuffered direct query holds the connection until its rows are read: what else is sent
// meanwhile is out of sync, and says so.
TEST_F(MySQLResultSet, AStatementWhileAnUnbufferedQueryReadsIsOutOfSync) {
    auto reading = db->GetTable("(SELECT ID FROM kinds)", false);
    struct TCase {
        std::function<void()> Call;
        const char* Message;
    } const cases[] = {
        {[&] { db->ExecSQLDirect("DO 1"); }, "OUT_OF_SYNCDO 1"},
        {[&] { db->GetTable("SHOW TABLES", true); }, "OUT_OF_SYNC SHOW TABLES"},
        {[&] { db->GetTable("SELECT 1", true); }, "OUT_OF_SYNC SELECT 1"},
    };
    for (const TCase& c : cases) {
        // The handler for EMySQLException stands first so that one is reported as a failure and
        // not accepted by the more general handler below it.
        try {
            c.Call();
            ADD_FAILURE() << c.Message;
        } catch (const EMySQLException& error) {
            ADD_FAILURE() << "not a plain exception: " << error.what();
        } catch (const base::Exception& error) {
            EXPECT_STREQ(error.what(), c.Message);
        }
    }
    // Freeing the table gives up its unread rows and releases the connection, so the next query on
    // the same db succeeds.
    reading.reset();
    EXPECT_EQ(db->GetTable("SELECT 1", true)->FieldAsInteger(0), 1);
}

// Needs no server, as it only converts text. The fraction ".5" is kept as the number 5 in the time
// record, but counts as 500 milliseconds in the day number.
TEST(MySQLTimeText, TextsBecomeTimeRecordsAndDayNumbers) {
    MYSQL_TIME full = MySQLTextToTime("2024-01-05 10:20:30.5", MYSQL_TYPE_DATETIME);
    EXPECT_EQ(full.time_type, MYSQL_TIMESTAMP_DATETIME);
    EXPECT_EQ(full.second_part, 5u);
    EXPECT_EQ(MySQLTextToTime("10:20", MYSQL_TYPE_TIME).time_type, MYSQL_TIMESTAMP_ERROR);
    MYSQL_TIME year = MySQLTextToTime("0", MYSQL_TYPE_YEAR);
    EXPECT_EQ(year.time_type, MYSQL_TIMESTAMP_ERROR);
    EXPECT_TRUE(year.neg);
    // Text that is no full date, or has a month such as 13, gives 0 instead of raising, so callers
    // cannot tell it from a real day 0.
    EXPECT_EQ(MySQLTextToDateTime("2024"), 0);
    EXPECT_DOUBLE_EQ(MySQLTextToDateTime("2024-01-05 10:20:30.5"),
                     base::EncodeDate(2024, 1, 5) + base::EncodeTime(10, 20, 30, 500));
    EXPECT_DOUBLE_EQ(MySQLTextToDateTime("2024-13-05"), 0);
}

}  // namespace
}  // namespace kv::db
