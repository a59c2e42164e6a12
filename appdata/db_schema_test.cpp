// Tests of the tables, indexes and triggers of a project file as they are created when missing.
#include "appdata/db_schema.h"

#include <gtest/gtest.h>

#include "appdata/date_functions.h"
#include "appdata/document_names.h"
#include "appdata/document_numbering.h"

namespace kv::appdata {
namespace {

// Pins exact texts of a project: CREATE statements, safe column names, German display names,
// document numbers, and dates. Whole strings are compared, down to blanks and line ends, so a
// small change in a generated statement shows up here. Tables are picked by their index in
// ProjectTables(), so moving Units, Buyers or Products in the creation order fails as well. The
// tests share no state.
TEST(DbSchema, CreateTextsAreSplittableAtCommas) {
    for (const auto& table : ProjectTables()) {
        // A declaration such as DECIMAL(10,2) would be read back as two columns.
        for (const auto& column : table.Columns) EXPECT_EQ(column.find(','), std::string::npos) << column;
        std::string sql = CreateTableSQL(table);
        EXPECT_TRUE(
            sql.starts_with("CREATE TABLE " + table.Name + "\r\n (ID INTEGER PRIMARY KEY AUTOINCREMENT,"));
        EXPECT_TRUE(sql.ends_with("\r\n );\r\n")) << sql;
    }
    // ASSERT ends the test on a wrong count, before the fixed indexes below are used.
    ASSERT_EQ(ProjectTables().size(), 10u);
    EXPECT_EQ(CreateTableSQL(ProjectTables()[1]),
              "CREATE TABLE Units\r\n (ID INTEGER PRIMARY KEY AUTOINCREMENT,\r\nUnitCodeName "
              "TEXT,\r\nUnitCode TEXT\r\n );\r\n");
    const std::string products = CreateTableSQL(ProjectTables()[5]);
    EXPECT_TRUE(products.starts_with(
        "CREATE TABLE Products\r\n (ID INTEGER PRIMARY KEY AUTOINCREMENT,\r\n iLastUpdate "
        "DATETIME DEFAULT CURRENT_TIMESTAMP, \r\nProductId TEXT,\r\n"));
    EXPECT_TRUE(products.ends_with("ProductTaxes_Name TEXT\r\n );\r\n"));
    EXPECT_TRUE(CreateTableSQL(ProjectTables()[4])
                    .starts_with("CREATE TABLE Buyers\r\n (ID INTEGER PRIMARY KEY AUTOINCREMENT, \r\n"));
}

TEST(DbSchema, CorrectFieldName) {
    // In the first case the leading digit gets an "A", dot and blank each become "_" and the
    // hyphen is dropped. A name with nothing usable left becomes "No_fieldname", and "€" gives one
    // "_" despite its several bytes.
    struct Case {
        std::string in, out;
    } cases[] = {{"1. Straße-Nr", "A1__StrasseNr"},
                 {"select", "select_"},
                 {"", "No_fieldname"},
                 {" - ", "No_fieldname"},
                 {"Größe", "Groesse"},
                 {"a€b", "a_b"},
                 {"Group", "Group_"},
                 {std::string(200, 'x'), std::string(128, 'x')}};
    for (const auto& c : cases) EXPECT_EQ(CorrectFieldName(c.in), c.out) << c.in;
}

TEST(DbSchema, DisplayNames) {
    EXPECT_EQ(DocumentTypeDisplayName("CreditNote"), "Gutschrift");
    EXPECT_EQ(DocumentStateDisplayName("Reminder2"), "Mahnstufe 2");
    // An unknown key gives an empty text, not the key itself.
    EXPECT_EQ(DocumentStateDisplayName("open"), "");
    EXPECT_EQ(DocumentTypeDisplayName(""), "");
}

TEST(DbSchema, NumberFormats) {
    // Placeholders match in any letter case, and month and day are not padded: March 7 gives
    // "3/7/3". An empty format yields the bare number, while one without placeholders stays as it
    // is, so "FIX" carries no number.
    struct Case {
        const char* format;
        const char* number;
    } cases[] = {{"RE-[Year]-[Number]", "RE-2025-1001"},
                 {"[month]/[DAY]/[MONTH]-[number]", "3/7/3-1001"},
                 {"K[InternalBuyerNumber]-[Number]", "KK-77-1001"},
                 {"", "1001"},
                 {"FIX", "FIX"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatDocumentNumber(c.format, 1001, "K-77", 2025, 3, 7), c.number) << c.format;
}

TEST(DateFunctions, GermanTextsAndDayNumbers) {
    EXPECT_EQ(StrToDateValue("15.03.2023"), 45000);
    // Day 0 is 30.12.1899, hence 2 for 1.1.1900. Unreadable or impossible dates also give 0.
    EXPECT_EQ(StrToDateValue("1.1.1900"), 2);
    EXPECT_EQ(StrToDateValue("31.02.2023"), 0);
    EXPECT_EQ(StrToDateValue("kein Datum"), 0);
    EXPECT_DOUBLE_EQ(StrToTimeValue("12:00"), 0.5);
    EXPECT_EQ(StrToTimeValue("25:00"), 0);
    EXPECT_EQ(DateTimeToStrValue(45000.5), "15.03.2023 12:00:00");
    EXPECT_EQ(DateTimeToStrValue(45000), "15.03.2023");
    // The tail "xyz" is ignored and the fraction .75 is dropped for the date; as a time it is
    // 18:00.
    EXPECT_EQ(DateToStrValue(LeadingNumber("45000.75xyz")), "15.03.2023");
    EXPECT_EQ(TimeToStrValue(LeadingNumber("45000.75")), "18:00");
}

}  // namespace
}  // namespace kv::appdata
