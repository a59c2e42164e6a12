// Tests of the vocabulary every layer of the database access shares.
#include "database/database_types.h"

#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "database/database_settings.h"

namespace kv::db {
namespace {

// The cases mark where the notation changes. 0.00001 is still written out, while 0.000001 becomes
// 1E-6. 123456789012345 has 15 digits and stays plain, while 1e15 would need 16 and takes an
// exponent. The sum 0.1 + 0.2 is not exactly 0.3 as a double, and rounding to 15 significant
// digits hides the difference.
TEST(DbFloatToStr, WritesTheGeneralFormatWithAPoint) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},         {1.5, "1.5"},          {-0.25, "-0.25"},       {0.1 + 0.2, "0.3"},
        {1234.5, "1234.5"}, {100, "100"},        {1e20, "1E20"},         {1e-10, "1E-10"},
        {0.00001, "0.00001"}, {0.000001, "1E-6"},  {1.5e-7, "1.5E-7"},     {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},     {19.99, "19.99"},    {-1234567.891, "-1234567.891"},
    };
    for (const Case& c : cases) EXPECT_EQ(DbFloatToStr(c.value), c.text) << c.value;
}

TEST(DbStringArrays, SplitAndJoin) {
    struct Case {
        const char* text;
        const char* separator;
        TDatabaseStringArray items;
    } cases[] = {
        {"", ",", {""}},
        {"a", ",", {"a"}},
        {"a,,b", ",", {"a", "", "b"}},
        {"a,b,", ",", {"a", "b", ""}},
        {"IDandNAME", "AND", {"ID", "NAME"}},
    };
    for (const Case& c : cases) {
        // The leftover item shows that the split replaces the content of the array instead of
        // appending to it.
        TDatabaseStringArray items{"stale"};
        DbSplitToStringArray(c.text, c.separator, items);
        EXPECT_EQ(items, c.items) << c.text;
    }
    TDatabaseStringArray items{"a", "b", "c"};
    // The start index counts from 0, so 1 skips "a". An index equal to the item count, as in the
    // last join, gives an empty text and no error.
    EXPECT_EQ(JoinStringArray(items, ",", "T", 1), "T.b,T.c");
    EXPECT_EQ(JoinStringArray(items, ", ", "", 0), "a, b, c");
    EXPECT_EQ(JoinStringArray(items, ",", "T", 3), "");

    TDatabaseStringArray names{"ID", "Name", "id"};
    EXPECT_TRUE(DbStringInArrayIgnoreCase("NAME", names));
    EXPECT_FALSE(DbStringInArray("NAME", names));
    // Only the first match ignoring case goes: "ID" is deleted although the later "id" is the
    // exact spelling.
    EXPECT_TRUE(RemoveFromStringArrayIgnoreCase("id", names));
    EXPECT_EQ(names, (TDatabaseStringArray{"Name", "id"}));
}

TEST(DbFieldsCompare, IgnoresCaseOfTheValueButNotOfTheName) {
    TDatabaseFields field{"Name", "müller"};
    // The blank after the semicolon has to go before the semicolon counts as trailing. The umlaut
    // in the next check needs case mapping beyond ASCII.
    EXPECT_TRUE(field.Compare("Name", "  Müller; "));
    EXPECT_TRUE(field.Compare("Name", "MÜLLER"));
    EXPECT_FALSE(field.Compare("name", "müller"));
    EXPECT_FALSE(field.Compare("Name", "mueller"));
}

// Both limits belong to the smaller class: 65535 is still ftBlob and 65536 the first medium size,
// 16777216 is still medium and 16777217 the first large one.
TEST(AddSQLBindValue, StreamsAreSortedBySize) {
    struct Case {
        std::int64_t size;
        int code;
    } cases[] = {{0, ftBlob}, {65535, ftBlob}, {65536, ftBlobMedium}, {16777216, ftBlobMedium}, {16777217, ftBlobLarge}};
    for (const Case& c : cases) {
        base::TMemoryStream stream;
        stream.SetSize(c.size);
        TSQLBindValues values;
        AddSQLBindValue(values, &stream);
        EXPECT_EQ(values[0].FieldType, c.code) << c.size;
        EXPECT_EQ(values[0].BlobValue, &stream);
    }
    TSQLBindValues values;
    // The cast selects the stream overload; a bare nullptr would be ambiguous with the const char*
    // one.
    AddSQLBindValue(values, static_cast<base::TMemoryStream*>(nullptr));
    // The integer's width picks the overload, so the same 5 is bound once as ftInteger and once as
    // ftInt64.
    AddSQLBindValue(values, std::int32_t{5});
    AddSQLBindValue(values, std::int64_t{5});
    AddSQLBindValue(values, std::string("x"));
    EXPECT_EQ(values[0].FieldType, ftNull);
    EXPECT_EQ(values[1].FieldType, ftInteger);
    EXPECT_EQ(values[2].FieldType, ftInt64);
    EXPECT_EQ(values[3].FieldType, ftText);
}

TEST(DatabaseSettings, DefaultsAndCompleteness) {
    TDatabaseSettings settings;
    EXPECT_EQ(settings.DatabaseType, sqlDBSQLite);
    EXPECT_EQ(settings.MySQLServerPort, 3306);
    EXPECT_EQ(settings.MySQLServerConnectionEncoding, "utf8mb4");
    EXPECT_EQ(settings.MySQLReadTimeout, 600);
    EXPECT_FALSE(settings.SettingsComplete(false));
    settings.SetSQlite("/data", "x.kv");
    EXPECT_EQ(settings.SQliteRecipientsDatabaseName, "/data/x.kv");
    EXPECT_TRUE(settings.SettingsComplete(false));
    // Only the file name is replaced; the directory set before stays, so "/data/x.kv" becomes
    // "/data/y.kv".
    settings.SetSQliteRecipientsDatabaseName("y.kv");
    EXPECT_EQ(settings.SQliteRecipientsDatabaseName, "/data/y.kv");
    EXPECT_EQ(settings.GetSQliteRecipientsDatabaseNamePath(), "/data/");
    EXPECT_EQ(settings.GetSQliteRecipientsDatabaseName(), "y.kv");

    TDatabaseSettings mysql;
    mysql.DatabaseType = sqlDBMySQL;
    mysql.MySQLServerName = "db";
    mysql.MySQLUserName = "kv";
    // Server name, user name and the default port are enough when the argument is true. The same
    // settings count as incomplete with false, and port 0 makes them incomplete even with true.
    EXPECT_TRUE(mysql.SettingsComplete(true));
    EXPECT_FALSE(mysql.SettingsComplete(false));
    mysql.MySQLServerPort = 0;
    EXPECT_FALSE(mysql.SettingsComplete(true));
}

TEST(DatabaseSettings, CopiesTravelThroughTheStreamForm) {
    TDatabaseSettings source;
    source.DatabaseType = sqlDBMySQL;
    source.SQliteRecipientsDatabaseName = "/data/x.kv";
    source.MySQLServerName = "db.example";
    // Characters from several scripts, which no single 8-bit code page holds together, must
    // survive the stream form unchanged.
    source.MySQLPassword = "pässwörd Ω 密码";
    source.MySQLServerConnectionEncoding = "utf8";
    source.MySQLAutoCreateSpecialFunctions = false;
    TDatabaseSettings copy;
    copy.AssignFrom(source);
    // For a MySQL source the SQLite file name does not travel with the copy.
    EXPECT_EQ(copy.SQliteRecipientsDatabaseName, "");
    EXPECT_EQ(copy.MySQLServerName, "db.example");
    EXPECT_EQ(copy.MySQLPassword, "pässwörd Ω 密码");
    EXPECT_EQ(copy.MySQLServerConnectionEncoding, "utf8mb4");
    EXPECT_FALSE(copy.MySQLAutoCreateSpecialFunctions);
    EXPECT_FALSE(copy.CompareWith(source));  // "utf8" and "utf8mb4" differ

    TDatabaseSettings a, b;
    a.SetSQlite("/data", "x.kv");
    b.SetSQlite("/data", "x.kv");
    // A differing MySQL option does not matter between two SQLite settings, but the letter case of
    // the file name does.
    b.MySQLAutoCreateSpecialFunctions = false;
    EXPECT_TRUE(a.CompareWith(b));
    b.SetSQlite("/data", "X.kv");
    EXPECT_FALSE(a.CompareWith(b));
}

TEST(DatabaseSettings, StreamFormBytes) {
    TDatabaseSettings settings;
    settings.SetSQlite("/Data", "x.kv");
    // The directory matches "/Data" without regard to case, so only the bare file name is written:
    // four length bytes, lowest first, then the text.
    auto relative = settings.ToStream("/data");
    EXPECT_EQ(relative->Position(), relative->Size());
    // The explicit length is needed because the literal contains zero bytes, at which a plain
    // conversion would stop.
    EXPECT_EQ(relative->Bytes().substr(0, 10), std::string("\x04\x00\x00\x00x.kv\x00\x01\x00\x00", 12).substr(0, 10));
    EXPECT_EQ(relative->Bytes().substr(8, 5), std::string("\x00\x01\x00\x00\x00", 5));  // marker 256, SQLite
    // Under another directory the full path is kept in its own letter case: length 10, so 4 + 10 =
    // 14 bytes.
    auto full = settings.ToStream("/other");
    EXPECT_EQ(full->Bytes().substr(0, 14), std::string("\x0A\x00\x00\x00/Data/x.kv", 14));

    TDatabaseSettings read;
    base::TMemoryStream empty;
    read.LoadFromStream(empty);
    EXPECT_TRUE(read.CompareWith(TDatabaseSettings{}));
    // A stream that ends right after the name is accepted and the other settings keep their
    // defaults. The position is put at the end first, so loading has to start from the beginning
    // by itself.
    base::TMemoryStream nameOnly(std::string("\x04\x00\x00\x00y.kv", 8));
    nameOnly.SetPosition(8);
    read.LoadFromStream(nameOnly);
    EXPECT_EQ(read.SQliteRecipientsDatabaseName, "y.kv");
    EXPECT_EQ(read.MySQLServerPort, 3306);

    // This stream breaks off after two of the marker's four bytes. The failed load leaves the
    // defaults, not the "y.kv" read before.
    base::TMemoryStream broken(std::string("\x04\x00\x00\x00y.kv\x00\x01", 10));
    EXPECT_THROW(read.LoadFromStream(broken), base::EReadError);
    EXPECT_TRUE(read.CompareWith(TDatabaseSettings{}));
}

}  // namespace
}  // namespace kv::db
