// Dates read from SQL date texts.
#include "base/sql_date.h"

#include <cstdio>

#include "base/exceptions.h"
#include "base/utf8.h"

namespace kv::base {

namespace {

// Turns SQL date texts into day values and back. Reading trims the text, cuts off what follows the
// date, takes year, month and day from fixed character positions and lets EncodeDate check them.
// Failures travel as EConvertError up to SQLTextToDate, which passes them on or answers with
// today's date; DecodeSQLDate builds on that result.
std::u32string_view Trimmed(std::u32string_view text) {
    while (!text.empty() && text.front() <= U' ') text.remove_prefix(1);
    while (!text.empty() && text.back() <= U' ') text.remove_suffix(1);
    return text;
}

// Characters first..first+count-1 (1-based), trimmed and read as a decimal integer.
int NumberAt(std::u32string_view date, std::size_t first, std::size_t count) {
    // A part that starts past the end counts as empty and is refused below, where substr would
    // throw a different exception.
    const std::u32string_view digits = Trimmed(first - 1 < date.size() ? date.substr(first - 1, count) : U"");
    const bool negative = !digits.empty() && digits[0] == U'-';
    std::size_t i = !digits.empty() && (digits[0] == U'-' || digits[0] == U'+') ? 1 : 0;
    // Catches an empty part as well as a lone sign.
    if (i == digits.size())
        throw EConvertError("'" + CodePointsToUTF8(digits) + "' is not a valid integer value");
    int value = 0;
    for (; i < digits.size(); ++i) {
        if (digits[i] < U'0' || digits[i] > U'9')
            throw EConvertError("'" + CodePointsToUTF8(digits) + "' is not a valid integer value");
        // Cannot overflow, as callers ask for at most four characters.
        value = value * 10 + static_cast<int>(digits[i] - U'0');
    }
    return negative ? -value : value;
}

TDateTime ParseSQLDate(std::string_view text) {
    const std::u32string all = UTF8ToCodePoints(text);
    // The views point into all, which must live as long as they do.
    std::u32string_view date = Trimmed(all);
    date = date.substr(0, date.find(U'\t'));
    const std::size_t t = date.rfind(U'T');
    if (t != std::u32string_view::npos) {
        date = date.substr(0, t);
    } else {
        // Cutting at the last blank can leave part of a time behind, which does no harm because
        // the day is read from characters 9-10. In "2024/ 3/ 7" it cuts off the day itself, so the
        // text is refused.
        const std::size_t blank = date.rfind(U' ');
        if (blank != std::u32string_view::npos) date = date.substr(0, blank);
    }
    // The separators at positions 5 and 8 are not looked at, so "2024/03/07" reads as well.
    return EncodeDate(NumberAt(date, 1, 4), NumberAt(date, 6, 2), NumberAt(date, 9, 2));
}

}  // namespace

TDateTime SQLTextToDate(std::string_view text, bool raiseOnError) {
    try {
        return ParseSQLDate(text);
    } catch (const EConvertError&) {
        if (raiseOnError) throw;
        return Date();
    }
}

// When the text is refused and raiseOnError is set, the exception leaves before the first
// assignment and the three results keep their values.
void DecodeSQLDate(std::string_view text, bool raiseOnError, std::uint16_t& year, std::uint16_t& month,
                   std::uint16_t& day) {
    const TDateTimeParts parts = DecodeDateTime(SQLTextToDate(text, raiseOnError));
    year = static_cast<std::uint16_t>(parts.Year);
    month = static_cast<std::uint16_t>(parts.Month);
    day = static_cast<std::uint16_t>(parts.Day);
}

// Milliseconds are dropped, not rounded: 08:05:09.999 gives "08:05:09".
std::string DateTimeToSQLText(TDateTime value, bool dateOnly) {
    const TDateTimeParts p = DecodeDateTime(value);
    char buffer[32];
    if (dateOnly)
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", p.Year, p.Month, p.Day);
    else
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour,
                      p.Minute, p.Second);
    return buffer;
}

}  // namespace kv::base
