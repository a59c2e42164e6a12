#pragma once

#include <string>
#include <vector>

struct sqlite3_context;
struct sqlite3_value;

namespace kv::appdata {

using TSQLScalarFunction = void (*)(sqlite3_context*, int, sqlite3_value**);

struct TSQLFunction {
    const char* Name;
    TSQLScalarFunction Function;
    int ArgCount = 1;  // -1: any number
};

// STRTODATE, STRTOTIME, TIMETOSTR, DATETOSTR, DATETIMETOSTR: conversions between date texts in the
// program's German formats (dd.mm.yyyy, hh:nn:ss) and day numbers (days since 30 December 1899).
const std::vector<TSQLFunction>& DateFunctions();

// The conversions themselves; the text readers give 0 for a text that is no date or time.
double StrToDateValue(const std::string& text);
double StrToTimeValue(const std::string& text);
// The leading decimal number of a text, "." as decimal point; 0 when there is none.
double LeadingNumber(const std::string& text);
// The formats raise std::out_of_range for a day number outside the years 1 to 9999; the SQL
// functions answer NULL for it.
std::string TimeToStrValue(double value);
std::string DateToStrValue(double value);
std::string DateTimeToStrValue(double value);

}  // namespace kv::appdata
