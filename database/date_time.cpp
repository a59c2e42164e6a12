#include "database/date_time.h"

#include <chrono>
#include <ctime>

#include "database/database_types.h"

namespace kv::db {

namespace {

std::string Trim(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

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

bool EncodeDateTime(int year, int month, int day, int hour, int minute, int second, double& result) {
    using namespace std::chrono;
    year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                        std::chrono::day(static_cast<unsigned>(day))};
    if (year < 1 || year > 9999 || !date.ok()) return false;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
    constexpr year_month_day epoch{std::chrono::year(1899), December, std::chrono::day(30)};
    double days = static_cast<double>((sys_days(date) - sys_days(epoch)).count());
    double fraction = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // Before the epoch the fraction counts away from it, as the class library's date-times do.
    result = days >= 0 ? days + fraction : days - fraction;
    return true;
}

double NowAsDateTime() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    double result = 0;
    EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                   local.tm_sec, result);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return result + static_cast<double>(millis) / 86400000.0;
}

double TextToDateTime(const std::string& text) {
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
    double result = 0;
    if (NumberAt(datePart, 1, 4, year) && NumberAt(datePart, 6, 7, month) && NumberAt(datePart, 9, 10, day) &&
        NumberAt(timePart, 1, 2, hour) && NumberAt(timePart, 4, 5, minute) && NumberAt(timePart, 7, 8, second) &&
        EncodeDateTime(year, month, day, hour, minute, second, result))
        return result;
    return NowAsDateTime();
}

}  // namespace kv::db
