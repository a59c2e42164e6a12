// The vocabulary every layer of the database access shares.
#include "database/database_types.h"

#include "database/sql_text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/exceptions.h"
#include "base/text_search.h"
#include "base/case_mapping.h"

namespace kv::db {

namespace {

}  // namespace

// The name must match exactly, the value without regard to case and after trimming. One semicolon
// at the end is accepted, but only on the value passed in: a stored "utf8" matches "UTF8;", while
// a stored "utf8;" does not match "utf8".
bool TDatabaseFields::Compare(const std::string& sFieldName, const std::string& sFieldValue) const {
    if (FieldName != sFieldName) return false;
    std::string mine = Trim(base::LowerCaseText(FieldValue));
    std::string theirs = Trim(base::LowerCaseText(sFieldValue));
    return theirs == mine || theirs == mine + ";";
}

bool IsBlobFieldType(int fieldType) {
    return fieldType == ftBlob || fieldType == ftBlobSmall || fieldType == ftBlobMedium || fieldType == ftBlobLarge;
}

bool IsNumericFieldType(int fieldType) {
    return fieldType == ftInteger || fieldType == ftDouble || fieldType == ftInt64 || fieldType == ftNumeric;
}

// The visitor needs an overload for every alternative of TVariant, so a type added there must be
// handled here before the code compiles. A value that holds nothing gives empty text.
std::string VariantToText(const TVariant& value) {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return DbFloatToStr(d); }
        std::string operator()(const std::string& s) const { return s; }
    };
    return std::visit(Visitor{}, value);
}

std::int64_t VariantToInt64(const TVariant& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
    if (const auto* d = std::get_if<double>(&value)) return static_cast<std::int64_t>(std::llround(*d));
    if (const auto* s = std::get_if<std::string>(&value)) {
        std::string text = Trim(*s);
        char* end = nullptr;
        // strtoll sets errno on overflow but never clears it, so an older error would otherwise be
        // taken for one of this call.
        errno = 0;
        long long parsed = std::strtoll(text.c_str(), &end, 10);
        // Empty text needs its own check: strtoll returns 0 for it and stops at the terminator,
        // just as after a valid number.
        if (text.empty() || *end != '\0' || errno == ERANGE)
            throw base::EConvertError("'" + *s + "' is not a valid integer value");
        return parsed;
    }
    return 0;
}

double VariantToDouble(const TVariant& value) {
    if (const auto* d = std::get_if<double>(&value)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
    if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
    if (const auto* s = std::get_if<std::string>(&value)) {
        std::string text = Trim(*s);
        // Always "." as decimal separator, whatever the process locale says.
        double parsed = 0;
        // from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over. A
        // lone "+" is left in place and fails to parse.
        const char* first = text.c_str() + (text.size() > 1 && text[0] == '+' ? 1 : 0);
        auto [end, error] = std::from_chars(first, text.c_str() + text.size(), parsed);
        // The end must be reached, so "1,5" is refused and not read as 1.
        if (text.empty() || error != std::errc() || end != text.c_str() + text.size())
            throw base::EConvertError("'" + *s + "' is not a valid floating point value");
        return parsed;
    }
    return 0;
}

// Text other than true and false falls through to VariantToDouble: "0" is false, "2.5" is true,
// and "yes" raises EConvertError.
bool VariantToBool(const TVariant& value) {
    if (const auto* b = std::get_if<bool>(&value)) return *b;
    if (const auto* s = std::get_if<std::string>(&value)) {
        std::string lowered = base::LowerCaseText(Trim(*s));
        if (lowered == "true") return true;
        if (lowered == "false") return false;
    }
    if (std::holds_alternative<std::monostate>(value)) return false;
    return VariantToDouble(value) != 0;
}

void AddSQLBindValue(TSQLBindValues& values, const TSQLBindValue& value) { values.push_back(value); }

// Stored as 64 bits like the overload below; only the type code keeps the two apart.
void AddSQLBindValue(TSQLBindValues& values, std::int32_t value) {
    values.push_back({ftInteger, std::int64_t{value}, nullptr});
}

void AddSQLBindValue(TSQLBindValues& values, std::int64_t value) {
    values.push_back({ftInt64, value, nullptr});
}

void AddSQLBindValue(TSQLBindValues& values, const std::string& value) {
    values.push_back({ftText, value, nullptr});
}

// A null pointer is bound as empty text, not as NULL.
void AddSQLBindValue(TSQLBindValues& values, const char* value) {
    AddSQLBindValue(values, std::string(value ? value : ""));
}

// A null stream is bound as ftNull. Otherwise the size picks the code: 65535 bytes are still
// ftBlob, 65536 are ftBlobMedium. Only the pointer is stored, so the stream must live as long as
// the bind value is used.
void AddSQLBindValue(TSQLBindValues& values, base::TMemoryStream* stream) {
    int code = ftNull;
    if (stream != nullptr) {
        std::int64_t size = stream->Size();
        code = size > 16777216 ? ftBlobLarge : size > 65535 ? ftBlobMedium : ftBlob;
    }
    values.push_back({code, std::monostate{}, stream});
}

bool DbStringInArray(const std::string& s, const TDatabaseStringArray& items) {
    for (const auto& item : items)
        if (item == s) return true;
    return false;
}

bool DbStringInArrayIgnoreCase(const std::string& s, const TDatabaseStringArray& items) {
    std::string lowered = base::LowerCaseText(s);
    for (const auto& item : items)
        if (base::LowerCaseText(item) == lowered) return true;
    return false;
}

// Removes the first match only: taking "a" from "A", "b", "a" leaves "b", "a". It returns right
// after the erase, which makes the iterator invalid.
bool RemoveFromStringArrayIgnoreCase(const std::string& s, TDatabaseStringArray& items) {
    std::string lowered = base::LowerCaseText(s);
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (base::LowerCaseText(*it) == lowered) {
            items.erase(it);
            return true;
        }
    }
    return false;
}

// Positions count from 1, and 0 means not found. "a;b;" split at ";" gives "a", "b" and an empty
// last item. Empty text gives one empty item, so the result has at least one entry. An empty
// separator leaves the text whole.
void DbSplitToStringArray(const std::string& text, const std::string& separator, TDatabaseStringArray& items) {
    items.clear();
    std::string rest = text;
    int pos = separator.empty() ? 0 : base::PosIgnoreCase(separator, rest);
    if (!rest.empty() && pos == 0) {
        items.push_back(rest);
        return;
    }
    while (pos > 0) {
        items.push_back(rest.substr(0, static_cast<std::size_t>(pos - 1)));
        // Drops the item together with the separator behind it, so the next search starts at the
        // following item.
        rest.erase(0, static_cast<std::size_t>(pos - 1) + separator.size());
        pos = base::PosIgnoreCase(separator, rest);
    }
    items.push_back(rest);
}

// With the prefix "t" and the separator ", " the items a and b give "t.a, t.b". A negative start
// counts as 0, and one past the end gives empty text.
std::string JoinStringArray(const TDatabaseStringArray& items, const std::string& separator,
                            const std::string& prefix, int startIndex) {
    std::string result;
    if (startIndex < 0) startIndex = 0;
    for (std::size_t i = static_cast<std::size_t>(startIndex); i < items.size(); ++i) {
        // Compared with the start index and not with 0, so a join that begins later has no
        // separator in front.
        if (i > static_cast<std::size_t>(startIndex)) result += separator;
        result += prefix.empty() ? items[i] : prefix + "." + items[i];
    }
    return result;
}

// The sign, the digits and the exponent are taken from one printed text and put together anew.
// 1234.5 prints as 1.23450000000000e+03, which gives the digits 12345 and the exponent 3, and so
// "1234.5".
std::string DbFloatToStr(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    // Catches negative zero too, which would otherwise come out as "-0".
    if (value == 0) return "0";
    // 15 significant digits, rounded once; then laid out the way the general format does.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.14e", value);
    std::string text = buffer;
    bool negative = text[0] == '-';
    if (negative) text.erase(0, 1);
    std::size_t e = text.find('e');
    int exponent = std::atoi(text.c_str() + e + 1);
    // Leaves out the character at index 1 by its position, so it does not matter which decimal
    // sign the locale prints.
    std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string result;
    // Plain notation covers the exponents -5 to 14; outside it, 1e15 gives "1E15" and 1e-6 gives
    // "1E-6". The exponent is that of the rounded text, so 999999999999999.9 has become 1e15 by
    // now.
    if (exponent >= -5 && exponent < 15) {
        if (exponent < 0) {
            // 0.00012 has the exponent -4 and the digits 12, so three zeros go in between.
            result = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        } else {
            std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
            // Puts back the zeros stripped above: 1200 has the digits 12 and four places before
            // the point.
            if (digits.size() <= intDigits) {
                result = digits + std::string(intDigits - digits.size(), '0');
            } else {
                result = digits.substr(0, intDigits) + "." + digits.substr(intDigits);
            }
        }
    } else {
        result = digits.substr(0, 1);
        if (digits.size() > 1) result += "." + digits.substr(1);
        result += "E" + std::to_string(exponent);
    }
    return negative ? "-" + result : result;
}

// Returns the row to go to, or -1 when it lies outside the result. The sums are done in 64 bits,
// so moving back from row 0 gives -1 and does not wrap. Without rows the last index is -1 and
// every target is refused.
std::int64_t BufferedSeekTarget(std::int64_t offset, base::TSeekOrigin origin, std::uint32_t currentRow,
                                std::uint32_t rowCount) {
    const std::int64_t last = static_cast<std::int64_t>(rowCount) - 1;
    std::int64_t target;
    switch (origin) {
        case base::TSeekOrigin::soBeginning: target = offset; break;
        case base::TSeekOrigin::soCurrent: target = static_cast<std::int64_t>(currentRow) + offset; break;
        // The offset counts backwards from the last row: with 10 rows, 0 gives row 9 and 2 gives
        // row 7.
        case base::TSeekOrigin::soEnd: target = last - offset; break;
        default: return -1;
    }
    return target < 0 || target > last ? -1 : target;
}

}  // namespace kv::db
