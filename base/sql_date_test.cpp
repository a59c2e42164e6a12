// Tests of dates read from SQL date texts.
#include "base/sql_date.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/exceptions.h"

namespace kv::base {
namespace {

// Pins down the day numbers first, then the SQL texts built on them. The later tests use
// EncodeDate as the measure for SQLTextToDate, so a failure here can explain failures there. Valid
// texts go through both reading functions; refused ones are tried with and without raising.
TEST(DateTime, EncodesTheClassLibrarysDayNumbers) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    // Day 0 is 30 December 1899, so 31 December is 1 and New Year's Day 2.
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(2024, 2, 29), 45351.0);
    // 2023 is no leap year; the day is refused instead of rolling over to 1 March.
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(2024, 13, 1), EConvertError);
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);

    // The whole part is the day and the fraction the time of day, so adding the two gives one
    // moment.
    const TDateTimeParts parts = DecodeDateTime(45351.0 + EncodeTime(13, 45, 7, 250));
    EXPECT_EQ(parts.Year, 2024);
    EXPECT_EQ(parts.Month, 2);
    EXPECT_EQ(parts.Day, 29);
    EXPECT_EQ(parts.Hour, 13);
    EXPECT_EQ(parts.Minute, 45);
    EXPECT_EQ(parts.Second, 7);
    EXPECT_EQ(parts.MilliSecond, 250);
    EXPECT_EQ(DecodeDateTime(45351.0 - 1e-12).Day, 29);  // rounds to the next midnight
    EXPECT_THROW(DecodeDateTime(NAN), EConvertError);
    EXPECT_THROW(DecodeDateTime(1e12), EConvertError);
}

TEST(SQLDate, ReadsTheDatePart) {
    struct Case {
        std::string text;
        int year, month, day;
    };
    const Case cases[] = {
        {"2024-02-29", 2024, 2, 29},           {"2024-02-29 13:45:00", 2024, 2, 29},
        {"2024-02-29T13:45:00", 2024, 2, 29},  {"  2024-02-29  ", 2024, 2, 29},
        {"2024-02-29\tTrailing", 2024, 2, 29}, {"2024/03/07", 2024, 3, 7},
        {"2024ä02-29", 2024, 2, 29},  // positions count characters, not bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SQLTextToDate(c.text, true), EncodeDate(c.year, c.month, c.day)) << c.text;
        // Starting from 0, which is no valid part of a date, shows that DecodeSQLDate really set
        // all three.
        std::uint16_t y = 0, m = 0, d = 0;
        DecodeSQLDate(c.text, true, y, m, d);
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(m, c.month);
        EXPECT_EQ(d, c.day);
    }
}

// The texts fail at different steps: "2023-02-29" has good numbers but no such day, while in
// "2024-2-9" the characters 6-7 are "2-", which is no number.
TEST(SQLDate, InvalidDatesRaiseOrGiveToday) {
    for (const char* text :
         {"2023-02-29", "2024-2-9", "", "heute", "2024-13-01", "29.02.2024", "2024/ 3/ 7"}) {
        EXPECT_THROW(SQLTextToDate(text, true), EConvertError) << text;
        const TDateTime before = Date();
        const TDateTime result = SQLTextToDate(text, false);
        EXPECT_TRUE(result == before || result == Date()) << text;  // tolerate a midnight in between
    }
}

TEST(SQLDate, WritesSQLText) {
    // The 999 ms would show up as second 10 if the time were rounded.
    const TDateTime value = EncodeDate(2024, 3, 7) + EncodeTime(8, 5, 9, 999);
    EXPECT_EQ(DateTimeToSQLText(value, true), "2024-03-07");
    EXPECT_EQ(DateTimeToSQLText(value, false), "2024-03-07 08:05:09");
    EXPECT_EQ(DateTimeToSQLText(EncodeDate(1, 1, 1), true), "0001-01-01");
}

}  // namespace
}  // namespace kv::base
