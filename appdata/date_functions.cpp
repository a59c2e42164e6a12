// The SQL date functions of every project connection, in the program's German date formats.
#include "appdata/date_functions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <sqlite3.h>

namespace kv::appdata {

namespace {

// Converts between German date and time texts and day numbers, whose whole part counts days from
// 30 December 1899 and whose fraction is the time of day. SQLite calls the functions listed by
// DateFunctions; each goes through RunFunction, which fetches the argument as text and turns
// exceptions into SQL errors, and then on to the plain conversions that C++ code can call too.
// Reading ends in DaysFromCivil, writing starts in SplitDay and CivilFromDays; this constant
// shifts between their 1970 base and the day numbers.
constexpr int kUnixEpochDay = 25569;  // 1970-01-01 as a day number

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long DaysFromCivil(int y, int m, int d) {
    // Counts years from March, so a leap day is the last day of its year and the month lengths
    // before it never shift.
    y -= m <= 2;
    // Rounds down for negative years as well, which keeps yoe within 0 to 399.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy =
        (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days, and 719468 lead from 1 March of year 0 to the epoch. For
    // 1970-01-01: era 4, doe 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<long>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same eras and March-based years.
void CivilFromDays(long z, int& y, int& m, int& d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing. Day 1460 is the 29 February closing the first four
    // years: (1460 - 1) / 365 gives year 3, where 1460 / 365 would already give 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted to the year before, so they get one added back.
    y = static_cast<int>(yoe) + static_cast<int>(era) * 400 + (m <= 2);
}

bool ValidDate(int y, int m, int d) {
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap);
}

// Splits "a<sep>b<sep>c" into up to three numbers; false when a part is no number.
bool ReadNumbers(const std::string& text, char separator, int* parts, int& count) {
    count = 0;
    std::size_t start = 0;
    while (count < 3) {
        std::size_t end = text.find(separator, start);
        std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // At most four digits and no sign, so atoi cannot overflow and callers need to check only
        // upper limits for the time parts.
        if (part.empty() || part.size() > 4 || part.find_first_not_of("0123456789") != std::string::npos)
            return false;
        parts[count++] = std::atoi(part.c_str());
        if (end == std::string::npos) return true;
        start = end + 1;
    }
    // Reached when a separator follows the third part, as in "1.2.2023.".
    return false;
}

std::string Trimmed(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Day numbers of 0001-01-01 and of 10000-01-01: the dates the formats can write.
constexpr double kFirstDay = -693593, kEndDay = 2958466;

bool IsDayInRange(double value) {
    return std::isfinite(value) && value >= kFirstDay && value < kEndDay;
}

void SplitDay(double value, int& y, int& m, int& d, int& hh, int& nn, int& ss) {
    // Checked before any conversion to an integer: a huge number has no integer value.
    if (!IsDayInRange(value)) throw std::out_of_range("Ungültiges Datum");
    // Rounds down rather than towards zero, so the time stays positive before 1900: -0.25 is day
    // -1 at 18:00.
    double day = std::floor(value);
    long seconds = std::lround((value - day) * 86400.0);
    // Rounding to seconds can fill up the day: 0.999999 gives 86400 seconds, which becomes
    // 00:00:00 of the next day.
    if (seconds >= 86400) {
        day += 1;
        seconds -= 86400;
    }
    CivilFromDays(static_cast<long>(day) - kUnixEpochDay, y, m, d);
    hh = static_cast<int>(seconds / 3600);
    nn = static_cast<int>(seconds / 60 % 60);
    ss = static_cast<int>(seconds % 60);
}

// SQL NULL becomes empty text, which the readers and LeadingNumber turn into 0.
std::string TextArgument(sqlite3_value* value) {
    const unsigned char* text = sqlite3_value_text(value);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// No C++ exception may pass through SQLite's C code, so all are caught here. Only argv[0] is read,
// which requires functions registered with one argument.
template <typename Convert>
void RunFunction(sqlite3_context* context, sqlite3_value** argv, Convert convert) {
    try {
        convert(context, TextArgument(argv[0]));
    } catch (const std::exception& error) {
        std::string message = std::string("ERROR: ") + error.what();
        sqlite3_result_error(context, message.c_str(), static_cast<int>(message.size()));
    }
}

void SqlStrToDate(sqlite3_context* context, int, sqlite3_value** argv) {
    RunFunction(context, argv, [](sqlite3_context* c, const std::string& t) {
        sqlite3_result_double(c, StrToDateValue(t));
    });
}

void SqlStrToTime(sqlite3_context* context, int, sqlite3_value** argv) {
    RunFunction(context, argv, [](sqlite3_context* c, const std::string& t) {
        sqlite3_result_double(c, StrToTimeValue(t));
    });
}

template <std::string (*Format)(double)>
void SqlFormat(sqlite3_context* context, int, sqlite3_value** argv) {
    RunFunction(context, argv, [](sqlite3_context* c, const std::string& t) {
        const double value = LeadingNumber(t);
        // Answers NULL before the format could throw, so one bad value does not abort the whole
        // query.
        if (!IsDayInRange(value)) {
            sqlite3_result_null(c);
            return;
        }
        std::string text = Format(value);
        // SQLITE_TRANSIENT makes SQLite take its own copy, because text is gone once the lambda
        // returns.
        sqlite3_result_text(c, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    });
}

}  // namespace

double StrToDateValue(const std::string& text) {
    int parts[3], count = 0;
    if (!ReadNumbers(Trimmed(text), '.', parts, count) || count != 3) return 0;
    // Years below 100 belong to this century: "15.3.23" is 15 March 2023, day 45000.
    int year = parts[2] < 100 ? 2000 + parts[2] : parts[2];
    if (!ValidDate(year, parts[1], parts[0])) return 0;
    return static_cast<double>(DaysFromCivil(year, parts[1], parts[0]) + kUnixEpochDay);
}

double StrToTimeValue(const std::string& text) {
    // Preset to zero because the seconds may be missing: "18:30" gives 66600 / 86400.
    int parts[3] = {0, 0, 0}, count = 0;
    if (!ReadNumbers(Trimmed(text), ':', parts, count) || count < 2) return 0;
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return 0;
    return (parts[0] * 3600 + parts[1] * 60 + parts[2]) / 86400.0;
}

// Cuts out the number by hand so that strtod sees only sign, digits and one point: "45000,5" gives
// 45000, and words such as "inf" give 0.
double LeadingNumber(const std::string& text) {
    std::size_t end = 0;
    std::string trimmed = Trimmed(text);
    if (end < trimmed.size() && (trimmed[end] == '-' || trimmed[end] == '+')) ++end;
    while (end < trimmed.size() && std::isdigit(static_cast<unsigned char>(trimmed[end]))) ++end;
    if (end < trimmed.size() && trimmed[end] == '.') {
        ++end;
        while (end < trimmed.size() && std::isdigit(static_cast<unsigned char>(trimmed[end]))) ++end;
    }
    return std::strtod(trimmed.substr(0, end).c_str(), nullptr);
}

std::string TimeToStrValue(double value) {
    int y, m, d, hh, nn, ss;
    SplitDay(value, y, m, d, hh, nn, ss);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", hh, nn);
    return text;
}

std::string DateToStrValue(double value) {
    int y, m, d, hh, nn, ss;
    SplitDay(value, y, m, d, hh, nn, ss);
    if (y > 9999) throw std::out_of_range("Ungültiges Datum");  // the last second rounded up
    char text[24];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", d, m, y);
    return text;
}

std::string DateTimeToStrValue(double value) {
    int y, m, d, hh, nn, ss;
    SplitDay(value, y, m, d, hh, nn, ss);
    std::string date = DateToStrValue(std::floor(value));
    // A whole day number is written as a date alone: 45000 gives "15.03.2023", 45000.5 gives
    // "15.03.2023 12:00:00".
    if (hh == 0 && nn == 0 && ss == 0) return date;
    char time[16];
    std::snprintf(time, sizeof time, " %02d:%02d:%02d", hh, nn, ss);
    return date + time;
}

const std::vector<TSQLFunction>& DateFunctions() {
    static const std::vector<TSQLFunction> functions{{"STRTODATE", SqlStrToDate},
                                                     {"STRTOTIME", SqlStrToTime},
                                                     {"TIMETOSTR", SqlFormat<TimeToStrValue>},
                                                     {"DATETOSTR", SqlFormat<DateToStrValue>},
                                                     {"DATETIMETOSTR", SqlFormat<DateTimeToStrValue>}};
    return functions;
}

}  // namespace kv::appdata
