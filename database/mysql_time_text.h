#pragma once

// MySQL date and time values as the client library's time record and as the program's date-time
// numbers (days since 30 December 1899 with the day fraction).

#include <string>

#include <mariadb/mysql.h>

#include "base/date_time.h"

namespace kv::db {

// The record of a date, date-time, time or year text of the given client field type. The fraction
// is the digits after the point as one integer ("30.5" gives 5). A text that cannot be read gives
// the kind MYSQL_TIMESTAMP_ERROR; a text with neither a date nor a time the kind MYSQL_TIMESTAMP_NONE.
MYSQL_TIME MySQLTextToTime(const std::string& text, int FieldType);

// The date-time number of a date, date-time or time text (the field type taken from the text's
// form); 0 for anything else. Fractions count as parts of a second ("30.5" is half a second).
base::TDateTime MySQLTextToDateTime(const std::string& text);

// The date-time number of a record (the fraction in microseconds, as the client delivers it);
// false for an error record or a date that does not exist.
bool MySQLTimeToDateTime(const MYSQL_TIME& time, base::TDateTime& value);

// The text form of result cells: 2024-1-5, 2024-1-5 10:20:30.0, 10:20:30.0 (no leading zeros).
std::string MySQLTimeToText(const MYSQL_TIME& time);

}  // namespace kv::db
