#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/date_time.h"

namespace kv::base {

// The date of an SQL date text "yyyy-mm-dd", also followed by a time after "T" or a blank (anything
// from a TAB on is ignored), without time of day. Year, month and day are read from the characters
// 1-4, 6-7 and 9-10. A text that gives no valid date raises EConvertError when raiseOnError, and
// otherwise gives today's date.
TDateTime SQLTextToDate(std::string_view text, bool raiseOnError);
void DecodeSQLDate(std::string_view text, bool raiseOnError, std::uint16_t& year, std::uint16_t& month,
                   std::uint16_t& day);

// "yyyy-mm-dd" when dateOnly, else "yyyy-mm-dd hh:nn:ss".
std::string DateTimeToSQLText(TDateTime value, bool dateOnly);

}  // namespace kv::base
