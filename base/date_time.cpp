// Points in time as the class library counts them: days since 1899-12-30 with the time as fraction.
#include "base/date_time.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "base/exceptions.h"

namespace kv::base {

namespace {

using namespace std::chrono;

// Converts between calendar parts and a day count held as a double, whose whole part counts from
// DayZero. Encoding and decoding use the same day zero, so a date survives both directions. Now
// adds the results of the two encoders, and Date cuts the time off again.
constexpr sys_days DayZero = sys_days(year(1899) / December / 30);
constexpr long long MilliSecondsPerDay = 24LL * 60 * 60 * 1000;

}  // namespace

bool TryEncodeDate(int y, int m, int d, TDateTime& value) {
    // The ranges are checked before the chrono types are built, since those hold small integers
    // and could turn a large number into a valid one. ok() then rejects days such as 30 February.
    // value is written only on success; 1900-01-01 gives 2.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return false;
    const year_month_day date{year(y), month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d))};
    if (!date.ok()) return false;
    value = static_cast<TDateTime>((sys_days(date) - DayZero).count());
    return true;
}

TDateTime EncodeDate(int y, int m, int d) {
    TDateTime value = 0;
    if (!TryEncodeDate(y, m, d, value)) throw EConvertError("Invalid argument to date encode");
    return value;
}

TDateTime EncodeTime(int hour, int minute, int second, int milliSecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || milliSecond < 0 ||
        milliSecond > 999)
        throw EConvertError("Invalid argument to time encode");
    return ((hour * 60.0 + minute) * 60.0 + second + milliSecond / 1000.0) / 86400.0;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
    // 0001-01-01 to 9999-12-31, the range dates are encoded in.
    if (!std::isfinite(value) || value < -693594.0 || value >= 2958466.0)
        throw EConvertError("Invalid date value " + std::to_string(value));
    // floor keeps the time part positive before day zero: -1.25 gives day -2 and fraction 0.75,
    // which is 18:00 on 1899-12-28.
    auto days = static_cast<long long>(std::floor(value));
    long long ms = std::llround((value - static_cast<double>(days)) * MilliSecondsPerDay);
    // Rounding can reach a whole day: 0.9999999999 gives 86400000 ms. The carry makes that 00:00
    // of the next day instead of hour 24.
    if (ms >= MilliSecondsPerDay) {
        ++days;
        ms -= MilliSecondsPerDay;
    }
    const year_month_day date{DayZero + std::chrono::days(days)};
    TDateTimeParts parts;
    parts.Year = static_cast<int>(date.year());
    parts.Month = static_cast<int>(static_cast<unsigned>(date.month()));
    parts.Day = static_cast<int>(static_cast<unsigned>(date.day()));
    parts.Hour = static_cast<int>(ms / 3'600'000);
    parts.Minute = static_cast<int>(ms / 60'000 % 60);
    parts.Second = static_cast<int>(ms / 1000 % 60);
    parts.MilliSecond = static_cast<int>(ms % 1000);
    return parts;
}

TDateTime Now() {
    // Seconds and milliseconds come from one clock reading, so they belong together.
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    // tm_sec can be 60 in a leap second, which EncodeTime would refuse, hence the cap at 59.
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(ms));
}

TDateTime Date() {
    return std::floor(Now());
}

}  // namespace kv::base
