#pragma once

namespace kv::base {

// A point in time as the class library counts it: days since 1899-12-30 (local time), the
// fraction being the time of day. Stored settings keep this number, so it stays a double.
using TDateTime = double;

struct TDateTimeParts {
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

// False for a date that does not exist (years 1 to 9999).
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
// Raises EConvertError for a date that does not exist.
TDateTime EncodeDate(int year, int month, int day);
// The fraction of a day; raises EConvertError for values out of range.
TDateTime EncodeTime(int hour, int minute, int second, int milliSecond);
// Calendar parts of a value, the time rounded to the millisecond.
TDateTimeParts DecodeDateTime(TDateTime value);

// The current local date and time, and today's date at midnight.
TDateTime Now();
TDateTime Date();

}  // namespace kv::base
