// MySQL date and time values as the client's time record and as the program's date-time numbers.
#include "database/mysql_time_text.h"

#include <cstdlib>
#include <vector>

namespace kv::db {

namespace {

// Reads MySQL date and time text into a MYSQL_TIME, turns such records into date-time numbers and
// writes them back as text. Parse cuts the text at spaces, then at '-' and ':', and notes in
// time_type which parts it found. Convert switches on that kind and checks the clock ranges, which
// Parse does not, so a parsed record may still hold hour 25. Parse keeps the fraction as written;
// MySQLTextToDateTime scales it to microseconds before calling Convert, while MySQLTimeToDateTime
// passes second_part on as it is.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// The class library's StrToIntDef: the whole text as a number, else the default.
long long ToInteger(const std::string& text, long long otherwise = 0) {
    // strtoll on an empty text stops at the closing NUL at once, which the test below would take
    // for a fully read number; without this line the result would be 0 instead of the default.
    if (text.empty()) return otherwise;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    return *end == '\0' ? value : otherwise;
}

// The digit count travels beside the record because second_part is an integer and loses leading
// zeros: "5" and "05" both give 5, and only FractionDigits, 1 or 2, tells them apart.
struct TParsedTime {
    MYSQL_TIME Time{};
    int FractionDigits = 0;
};

TParsedTime Parse(const std::string& text, int FieldType) {
    TParsedTime parsed;
    MYSQL_TIME& time = parsed.Time;
    time.time_type = MYSQL_TIMESTAMP_NONE;
    if (FieldType == MYSQL_TYPE_YEAR) {
        time.time_type = MYSQL_TIMESTAMP_DATE;
        time.year = static_cast<unsigned>(ToInteger(text));
        // A text that is no number arrives here as 0 and becomes an error like the year 0. For a
        // good year, month and day stay 0.
        if (time.year == 0) {
            time.time_type = MYSQL_TIMESTAMP_ERROR;
            time.neg = 1;
        }
        return parsed;
    }
    std::vector<std::string> parts;
    // Split keeps empty pieces, so two spaces between date and time would otherwise count as a
    // third part and be refused below.
    for (const std::string& part : Split(text, ' '))
        if (!part.empty()) parts.push_back(part);
    if (parts.size() > 2) {
        time.time_type = MYSQL_TIMESTAMP_ERROR;
        return parsed;
    }
    bool hasDate = false;
    if (!parts.empty() && parts[0].find('-') != std::string::npos) {
        std::vector<std::string> date = Split(parts[0], '-');
        // A leading minus also leads here: "-10:20:30" splits into "" and "10:20:30", two pieces,
        // and gives the error kind.
        if (date.size() < 3) {
            time.time_type = MYSQL_TIMESTAMP_ERROR;
            return parsed;
        }
        time.year = static_cast<unsigned>(ToInteger(date[0]));
        time.month = static_cast<unsigned>(ToInteger(date[1]));
        time.day = static_cast<unsigned>(ToInteger(date[2]));
        // ToInteger gives 0 for an unreadable piece, so this one test refuses both "2024-xx-05"
        // and the zero date "0000-00-00".
        if (time.year == 0 || time.month == 0 || time.day == 0) {
            time.time_type = MYSQL_TIMESTAMP_ERROR;
            return parsed;
        }
        time.time_type = MYSQL_TIMESTAMP_DATE;
        hasDate = true;
    }
    std::string timePart;
    if (!parts.empty() && parts[0].find(':') != std::string::npos)
        timePart = parts[0];
    else if (parts.size() > 1 && parts[1].find(':') != std::string::npos)
        timePart = parts[1];
    // Without a clock part the kind set so far stands: DATE after a date, else NONE.
    if (timePart.empty()) return parsed;
    std::vector<std::string> pieces = Split(timePart, ':');
    if (pieces.size() < 3) {
        time.time_type = MYSQL_TIMESTAMP_ERROR;
        return parsed;
    }
    std::string seconds = pieces[2];
    // For "30.05" second_part becomes 5, FractionDigits 2 and seconds "30". The point has to go,
    // since ToInteger would turn the whole "30.05" into 0.
    if (std::size_t point = seconds.find('.'); point != std::string::npos) {
        std::string fraction = seconds.substr(point + 1);
        time.second_part = static_cast<unsigned long>(ToInteger(fraction));
        parsed.FractionDigits = static_cast<int>(fraction.size());
        seconds.erase(point);
    }
    time.hour = static_cast<unsigned>(ToInteger(pieces[0]));
    time.minute = static_cast<unsigned>(ToInteger(pieces[1]));
    time.second = static_cast<unsigned>(ToInteger(seconds));
    time.time_type = hasDate ? MYSQL_TIMESTAMP_DATETIME : MYSQL_TIMESTAMP_TIME;
    return parsed;
}

// Refuses hours above 23, which a MySQL TIME may hold, and leaves value untouched then. The
// division drops what is below a millisecond: 500999 microseconds become 500 ms.
bool TimeOfDay(const MYSQL_TIME& time, unsigned long microseconds, base::TDateTime& value) {
    if (time.hour > 23 || time.minute > 59 || time.second > 59 || microseconds > 999999) return false;
    value = base::EncodeTime(static_cast<int>(time.hour), static_cast<int>(time.minute),
                             static_cast<int>(time.second), static_cast<int>(microseconds / 1000));
    return true;
}

bool Convert(const MYSQL_TIME& time, unsigned long microseconds, base::TDateTime& value) {
    base::TDateTime date = 0, dayTime = 0;
    switch (time.time_type) {
        case MYSQL_TIMESTAMP_DATE:
            if (!base::TryEncodeDate(static_cast<int>(time.year), static_cast<int>(time.month),
                                     static_cast<int>(time.day), date))
                return false;
            value = date;
            return true;
        case MYSQL_TIMESTAMP_DATETIME:
            if (!base::TryEncodeDate(static_cast<int>(time.year), static_cast<int>(time.month),
                                     static_cast<int>(time.day), date) ||
                !TimeOfDay(time, microseconds, dayTime))
                return false;
            // Whole days plus the day fraction: 5 January 2024 at noon is 45296 + 0.5.
            value = date + dayTime;
            return true;
        case MYSQL_TIMESTAMP_TIME:
            return TimeOfDay(time, microseconds, value);
        default:
            return false;
    }
}

}  // namespace

MYSQL_TIME MySQLTextToTime(const std::string& text, int FieldType) {
    return Parse(text, FieldType).Time;
}

base::TDateTime MySQLTextToDateTime(const std::string& text) {
    // The order matters: a date-time holds '-' and ':' as well, so the space is looked for first.
    // Parse treats only the year type specially; for the others the text itself decides the kind.
    int type = text.find(' ') != std::string::npos   ? MYSQL_TYPE_DATETIME
               : text.find('-') != std::string::npos ? MYSQL_TYPE_DATE
               : text.find(':') != std::string::npos ? MYSQL_TYPE_TIME
                                                     : MYSQL_TYPE_YEAR;
    TParsedTime parsed = Parse(text, type);
    // The fraction's digits as microseconds: "5" is 500000, "500000" too.
    unsigned long microseconds = parsed.Time.second_part;
    // "05" arrives as 5 with two digits and is multiplied four times to 50000; "1234567" has seven
    // digits and is divided once to 123456.
    for (int digits = parsed.FractionDigits; digits < 6; ++digits) microseconds *= 10;
    for (int digits = parsed.FractionDigits; digits > 6; --digits) microseconds /= 10;
    base::TDateTime value = 0;
    try {
        if (Convert(parsed.Time, microseconds, value)) return value;
    } catch (const std::exception&) {
    }
    // 0 is also the result for the time "00:00:00", so a caller cannot tell midnight from a text
    // that could not be read.
    return 0;
}

bool MySQLTimeToDateTime(const MYSQL_TIME& time, base::TDateTime& value) {
    try {
        return Convert(time, time.second_part, value);
    } catch (const std::exception&) {
        return false;
    }
}

std::string MySQLTimeToText(const MYSQL_TIME& time) {
    std::string date =
        std::to_string(time.year) + "-" + std::to_string(time.month) + "-" + std::to_string(time.day);
    std::string clock = std::to_string(time.hour) + ":" + std::to_string(time.minute) + ":" +
                        std::to_string(time.second) + "." + std::to_string(time.second_part);
    // The sign belongs to the clock part, so a plain date is written without it.
    if (time.neg) clock.insert(0, "-");
    switch (time.time_type) {
        case MYSQL_TIMESTAMP_DATE:
            return date;
        case MYSQL_TIMESTAMP_DATETIME:
            return date + " " + clock;
        case MYSQL_TIMESTAMP_TIME:
            return clock;
        default:
            return {};
    }
}

}  // namespace kv::db
