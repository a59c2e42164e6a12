// HTTP dates in the form of RFC 1123.
#include "host/browser/http_date.h"

#include <cstdio>
#include <ctime>

namespace kv::host {

// Breaks the time down in UTC and takes the day and month names from its own English tables, so
// neither the process's time zone nor its locale can change the text.
std::string HttpDate(std::chrono::system_clock::time_point time) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    // The usual text takes 29 characters plus the terminating zero.
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday], utc.tm_mday,
                  kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

}  // namespace kv::host
