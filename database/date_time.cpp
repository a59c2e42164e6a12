// Date-time texts of the databases read as the program's date-time numbers.
#include "database/date_time.h"

#include "database/database_types.h"
#include "database/sql_text.h"

namespace kv::db {

namespace {

// Characters from..to (1-based, inclusive) of text, trimmed, as a number; false when absent or no number.
bool NumberAt(const std::string& text, std::size_t from, std::size_t to, int& value) {
    if (text.size() < from) return false;
    std::string part = Trim(text.substr(from - 1, to - from + 1));
    if (part.empty()) return false;
    try {
        value = static_cast<int>(VariantToInt64(TVariant(part)));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace

base::TDateTime TextToDateTime(const std::string& text) {
    std::string value = Trim(text);
    std::size_t tab = value.find('\t');
    if (tab != std::string::npos) value = value.substr(0, tab);
    std::string datePart, timePart;
    std::size_t split = value.rfind('T');
    if (split == std::string::npos) split = value.rfind(' ');
    if (split == std::string::npos) {
        // The project's own date format: a date alone means that day at midnight.
        datePart = value;
        timePart = "00:00:00";
    } else {
        datePart = value.substr(0, split);
        timePart = value.substr(split + 1);
    }
    int year, month, day, hour, minute, second;
    base::TDateTime date = 0;
    if (NumberAt(datePart, 1, 4, year) && NumberAt(datePart, 6, 7, month) && NumberAt(datePart, 9, 10, day) &&
        NumberAt(timePart, 1, 2, hour) && NumberAt(timePart, 4, 5, minute) && NumberAt(timePart, 7, 8, second) &&
        base::TryEncodeDate(year, month, day, date) && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 &&
        second >= 0 && second < 60)
        return date + base::EncodeTime(hour, minute, second, 0);
    return base::Now();
}

}  // namespace kv::db
