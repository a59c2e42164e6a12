#pragma once

#include <string>

namespace kv::db {

// Date-time values are days since 30 December 1899 with the day fraction.
// EncodeDateTime is false for a date or time that does not exist.
bool EncodeDateTime(int year, int month, int day, int hour, int minute, int second, double& result);
// The current local date and time.
double NowAsDateTime();

// A date-time text "YYYY-MM-DD hh:mm:ss" (or with "T" between date and time). A text without a
// time part is that date at midnight; a text that cannot be read gives the current date and time.
double TextToDateTime(const std::string& text);

}  // namespace kv::db
