// Tests of the stored SQL functions every MySQL connection installs in its database.
#include <gtest/gtest.h>

#include "database/mysql_database.h"
#include "database/mysql_table.h"
#include "tests/support/mysql_test_database.h"

namespace kv::db {
namespace {

using test::TMySQLTest;

// Runs the installed functions on a real server and compares their results as text, then checks
// what happens when the user lacks the right to create them. Connecting is what installs the
// functions, so neither test calls the installation itself.
class MySQLStoredFunctions : public TMySQLTest {};

TEST_F(MySQLStoredFunctions, GiveTheValuesTheSQLiteFunctionsGive) {
    auto db = Connect();
    struct TCase {
        const char* Expression;
        const char* Expected;
    } const cases[] = {
        {"STRTODATE('24.12.2024')", "45650"},
        {"STRTODATE('kein Datum')", "0"},
        {"UNIXTimeToTamberDateTime(0)", "25569"},
        {"TamberDateTimeToUNIXTime(25569.5)", "43200"},
        {"AGEFROMDATES(45000, 45010, 3)", "7"},
        {"DATETIMETOSTR(45650)", "24.12.2024"},
        {"STRTOTIME('24.12.2024 10:20')", "10:20"},
        {"REPLACEi('Abc abc', 'ABC', 'x')", "x x"},
        // Character positions, not bytes; the inserted text is not searched again.
        {"REPLACEi('Müller grün', 'ü', 'ue')", "Mueller gruen"},
        {"REPLACEi('a-a', 'a', 'aa')", "aa-aa"},
        {"DATEINMONTHRANGE(1, 10, 12, 45650)", "0"},
        {"HASBIRTHDAY(45650, '22.12.1980', 3)", "1"},
    };
    for (const TCase& c : cases) {
        auto table = db->GetTable(std::string("SELECT ") + c.Expression, true);
        EXPECT_EQ(table->FieldAsWideString(0), c.Expected) << c.Expression;
    }
    // The count covers the whole database, so a function added to the installation changes it too.
    EXPECT_EQ(db->GetStoredFunctions().size(), 9u);
}

// The exception names AGEFROMDATES because the check after the installation looks for that name
// first.
TEST_F(MySQLStoredFunctions, AUserWhoMayNotCreateThemCannotOpenTheDatabase) {
    TDatabaseSettings settings = test::MySQLTestSettings("kvbare");
    settings.MySQLUserName = "kvlimited";
    settings.MySQLPassword = Server().LimitedPassword();
    try {
        Connect(settings);
        FAIL() << "no exception";
    } catch (const EMySQLException& error) {
        EXPECT_STREQ(error.what(), "Stored function AGEFROMDATES couldn't be created.");
    }
    // With the installation switched off the same user gets in, which shows that the refusal came
    // from the missing functions and not from the login.
    settings.MySQLAutoCreateSpecialFunctions = false;
    EXPECT_TRUE(Connect(settings)->IsDatabaseOpen());
}

}  // namespace
}  // namespace kv::db
