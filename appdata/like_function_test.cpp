// Tests of LIKE with Unicode letter case for every project connection, in place of SQLite's own.
#include "appdata/like_function.h"

#include "appdata/test_project.h"
#include "database/sqlite_database.h"

namespace kv::appdata {
namespace {

TEST(LikeFunction, MatchesWithoutRegardToCaseUmlautsIncluded) {
    struct Case {
        std::string pattern, text, escape;
        bool matches;
    } cases[] = {
        {"%M\xC3\x9CLLER%", "Herr M\xC3\xBCller", "", true},
        {"\xC3\xA4rger", "\xC3\x84RGER", "", true},
        {"\xC3\xA4rger", "arger", "", false},
        {"%stra\xC3\x9F" "e%", "Hauptstra\xC3\x9F" "e 1", "", true},
        {"_\xC3\xBC_", "M\xC3\x9CL", "", true},
        {"_", "\xC3\xA4", "", true},
        {"a%b%c", "aXXbYYc", "", true},
        {"a%b%c", "aXXcYYb", "", false},
        {"%", "", "", true},
        {"", "x", "", false},
        {"100!%", "100%", "!", true},
        {"100!%", "1000", "!", false},
        {"a!_c", "abc", "!", false},
        {"%%%%%%%%%%%%%%%%%%%%b", std::string(2000, 'a'), "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LikeMatches(c.pattern, c.text, c.escape), c.matches) << c.pattern << " / " << c.text;
}

class LikeInProject : public test::TProjectTest {
protected:
    // The first column of the first row of SQL run on the project's own connection; "null" for NULL.
    std::string Value(const std::string& sql) {
        db::TDatabaseFromPoolClass* connection = Db.GetDatabaseFromPool();
        std::string value;
        try {
            auto table = connection->Database()->GetTable(sql);
            value = table->FieldIsNull(0) ? "null" : table->FieldAsWideString(0);
        } catch (...) {
            Db.ReleaseDatabaseToPool(connection);
            throw;
        }
        Db.ReleaseDatabaseToPool(connection);
        return value;
    }
};

TEST_F(LikeInProject, EveryLikeOfTheProjectUsesIt) {
    Open();
    db::TDatabaseFromPoolClass* connection = Db.GetDatabaseFromPool();
    auto table = connection->Database()->GetTable(
        "SELECT 'M\xC3\xBCller' LIKE '%M\xC3\x9CLLER%', '\xC3\x84rger' LIKE '\xC3\xA4rger', "
        "'10%' LIKE '10!%' ESCAPE '!', ifnull(NULL LIKE 'a', 'null')");
    EXPECT_EQ(table->FieldAsWideString(0), "1");
    EXPECT_EQ(table->FieldAsWideString(1), "1");
    EXPECT_EQ(table->FieldAsWideString(2), "1");
    EXPECT_EQ(table->FieldAsWideString(3), "null");
    table.reset();
    Db.ReleaseDatabaseToPool(connection);
}

// ASCII text takes a shorter road than other text, and a search skips ahead to where the letter after
// a "%" could match; both must give what the full rule gives.
TEST_F(LikeInProject, TheShortRoadsGiveWhatTheFullRuleGives) {
    Open();
    struct Case {
        const char* text;     // SQL expressions
        const char* pattern;
        const char* escape;   // nullptr: no ESCAPE clause
        const char* result;   // "1", "0" or "null"
    } cases[] = {
        // ASCII text, ASCII pattern
        {"'Bergmann 12 GmbH'", "'%berg%'", nullptr, "1"},
        {"'Weber'", "'%BERG%'", nullptr, "0"},
        {"'abc'", "'ABC'", nullptr, "1"},
        {"'abcd'", "'abc'", nullptr, "0"},
        {"'ab'", "'abc'", nullptr, "0"},
        {"'aaab'", "'%ab'", nullptr, "1"},
        {"'abab'", "'%ab%ab'", nullptr, "1"},
        {"'xyzBirg'", "'%b_rg'", nullptr, "1"},
        {"'Bxrg'", "'%berg'", nullptr, "0"},
        {"'a[b]c'", "'%[B]%'", nullptr, "1"},
        // text beyond ASCII, ASCII pattern: the letter after "%" may hide in a character beyond ASCII
        {"'Wei\xC3\x9F" "enberg'", "'%BERG%'", nullptr, "1"},
        {"'M\xC3\xBCller'", "'m_ller'", nullptr, "1"},
        {"'M\xC3\xBCller'", "'m__ller'", nullptr, "0"},
        {"'\xE2\x84\xAA" "elvin'", "'kelvin'", nullptr, "1"},   // KELVIN SIGN lower-cases to "k"
        {"'Grad \xE2\x84\xAA'", "'%k'", nullptr, "1"},
        {"'\xC4\xB0stanbul'", "'%istanbul%'", nullptr, "1"},     // capital I with dot lower-cases to "i"
        // ASCII text, pattern beyond ASCII
        {"'MULLER'", "'%\xC3\xBC%'", nullptr, "0"},
        {"'M\xC3\x9CLLER'", "'%\xC3\xBC%'", nullptr, "1"},
        {"'STRASSE'", "'stra\xC3\x9F" "e'", nullptr, "0"},
        // "%" and "_"
        {"''", "'%'", nullptr, "1"},
        {"''", "'_'", nullptr, "0"},
        {"''", "''", nullptr, "1"},
        {"'x'", "''", nullptr, "0"},
        {"'\xC3\xA4'", "'_'", nullptr, "1"},
        {"'\xC3\xA4" "b'", "'_'", nullptr, "0"},
        {"'abc'", "'%%'", nullptr, "1"},
        {"'abc'", "'_%_'", nullptr, "1"},
        {"'a'", "'_%_'", nullptr, "0"},
        // escape characters
        {"'10%'", "'10!%'", "'!'", "1"},
        {"'100'", "'10!%'", "'!'", "0"},
        {"'a_c'", "'a!_c'", "'!'", "1"},
        {"'abc'", "'a!_c'", "'!'", "0"},
        {"'a!c'", "'a!!c'", "'!'", "1"},
        {"'ab!'", "'ab!'", "'!'", "1"},      // a last escape character stands for itself
        {"'50%'", "'50%%'", "'%'", "1"},
        {"'500'", "'50%%'", "'%'", "0"},
        {"'A%B'", "'ax%b'", "'X'", "1"},     // the escape character is matched without regard to case
        {"'\xC3\xA4%'", "'\xC3\xA4\xC2\xA7%'", "'\xC2\xA7'", "1"},
        {"'10!x'", "'10!%'", "''", "1"},     // an empty escape names none
        {"'10%'", "'10!%'", "''", "0"},
        // NULL in any place gives NULL
        {"NULL", "'%'", nullptr, "null"},
        {"'a'", "NULL", nullptr, "null"},
        {"'a'", "'a'", "NULL", "null"},
        // numbers are matched in their text form
        {"12", "'1_'", nullptr, "1"},
        {"1.5", "'1.5'", nullptr, "1"},
        {"'12'", "12", nullptr, "1"},
        // bytes that are no UTF-8 count as one character each and keep their case
        {"CAST(X'4DFC6C6C6572' AS TEXT)", "'m_ller'", nullptr, "1"},
        {"CAST(X'DC' AS TEXT)", "CAST(X'FC' AS TEXT)", nullptr, "0"},
    };
    for (const Case& c : cases) {
        std::string expression = std::string(c.text) + " LIKE " + c.pattern;
        if (c.escape) expression += std::string(" ESCAPE ") + c.escape;
        EXPECT_EQ(Value("SELECT ifnull(" + expression + ", 'null')"), c.result) << expression;
    }
    EXPECT_THROW(Value("SELECT 'a' LIKE 'a' ESCAPE '!!'"), db::ESQLiteException);
}

// The pattern is prepared once per statement and kept with it; what is kept must follow the
// pattern and the escape character when they change.
TEST_F(LikeInProject, AKeptPatternFollowsItsArguments) {
    Open();
    // From row to row: the pattern, then only the escape character changes.
    EXPECT_EQ(Value("WITH r(t, p) AS (VALUES ('M\xC3\xBCller', '%M\xC3\x9C%'), ('Berg', '%x%'), ('Berg', 'B%'), "
                    "('Wei\xC3\x9F" "enberg', '%BERG')) SELECT group_concat(t LIKE p, '') FROM r"),
              "1011");
    EXPECT_EQ(Value("WITH r(e) AS (VALUES ('!'), ('#'), ('!')) SELECT group_concat('10%' LIKE '10!%' ESCAPE e, '') "
                    "FROM r"),
              "101");
    EXPECT_EQ(Value("WITH r(p) AS (VALUES ('10!%'), ('10#%'), ('10%')) SELECT group_concat('10%' LIKE p ESCAPE '!', '') "
                    "FROM r"),
              "101");

    // One prepared statement run again with other bound values.
    db::TDatabaseFromPoolClass* connection = Db.GetDatabaseFromPool();
    db::TSQLDatabase& database = *connection->Database();
    database.ExecSQL("CREATE TABLE Names (Name TEXT)");
    for (const char* name : {"Bergmann", "M\xC3\xBCller", "10% Rabatt", "Weber"})
        database.ExecSQL("INSERT INTO Names VALUES (" + database.quote(name) + ")");
    db::TSQLDatabaseStatement statement =
        database.PrepareStatement("SELECT group_concat(Name, '|') FROM Names WHERE Name LIKE ? ESCAPE ?");
    auto names = [&](const std::string& pattern, const std::string& escape) {
        db::TSQLBindValues values;
        db::AddSQLBindValue(values, pattern);
        db::AddSQLBindValue(values, escape);
        return database.GetTable(statement, values)->FieldAsWideString(0);
    };
    EXPECT_EQ(names("%BERG%", "!"), "Bergmann");
    EXPECT_EQ(names("%m\xC3\xBC%", "!"), "M\xC3\xBCller");
    EXPECT_EQ(names("%0!%%", "!"), "10% Rabatt");
    EXPECT_EQ(names("%0!%%", "#"), "");
    EXPECT_EQ(names("%E%", "!"), "Bergmann|M\xC3\xBCller|Weber");
    database.FreePreparedStatement(statement);
    Db.ReleaseDatabaseToPool(connection);
}

}  // namespace
}  // namespace kv::appdata
