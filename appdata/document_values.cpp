// Small rules the document routes share.
#include "appdata/document_values.h"

#include <charconv>

#include "appdata/app_services.h"
#include "appdata/base64.h"
#include "appdata/db_handler.h"
#include "appdata/documents_list.h"
#include "base/date_time.h"
#include "base/exceptions.h"
#include "base/sql_date.h"

namespace kv::appdata {

namespace {

constexpr int kDefaultPaymentDays = 30;

// Strips spaces only, so a tab or line break stays and makes the number parsing fail. The result
// is a view into the caller's text and must not outlive it.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// True only when the whole text is one number within 64 bits. On false, value may still have been
// written: "12a" leaves 12 in it, so callers must not use it then.
bool TryStrToInt64(std::string_view text, std::int64_t& value) {
    text = TrimBlanks(text);
    // from_chars takes a minus sign but no plus sign, so "+5" needs its sign removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::int64_t StrToInt64(std::string_view text) {
    std::int64_t value = 0;
    if (!TryStrToInt64(text, value))
        throw base::EConvertError("'" + std::string(text) + "' ist kein gültiger Integerwert");
    return value;
}

// Empty, partly numeric and overflowing texts all give the fallback.
std::int64_t StrToInt64Def(std::string_view text, std::int64_t fallback) {
    std::int64_t value = 0;
    return TryStrToInt64(text, value) ? value : fallback;
}

// Folds everything that cannot be a record number into 0: "7" gives 7, while "abc", "0" and "-3"
// give 0, so callers need a single check.
std::int64_t RecordNumberOf(std::string_view text) {
    std::int64_t value = StrToInt64Def(text, 0);
    return value >= 1 ? value : 0;
}

std::string TodayText() {
    return base::DateTimeToSQLText(base::Date(), true);
}

namespace {

// A buyer number that doesn't parse throws, but an unreadable payment term falls back to the
// default. A stored "0" is a number and stays, making the due date the start date; 14 days from
// 2025-03-07 give 2025-03-21.
std::string DueDateFrom(const std::string& buyerID, base::TDateTime from) {
    std::int64_t buyer = StrToInt64(buyerID);
    std::int64_t days =
        StrToInt64Def(Main().DbHandler().GetBuyerSetting("BuyerPaymentDueDays", buyer), kDefaultPaymentDays);
    return base::DateTimeToSQLText(from + static_cast<double>(days), true);
}

}  // namespace

std::string DueDateForBuyer(const std::string& buyerID) {
    return DueDateFrom(buyerID, base::Now());
}

std::string DueDateForBuyer(const std::string& buyerID, const std::string& documentDate) {
    base::TDateTime date = 0;
    try {
        date = base::SQLTextToDate(documentDate, true);
    } catch (const base::EConvertError&) {
        throw base::EConvertError("Das Datum \"" + documentDate + "\" ist kein gültiges Datum.");
    }
    // Called outside the try block, so a bad buyer number keeps its own message instead of being
    // reported as a bad date.
    return DueDateFrom(buyerID, date);
}

// Returns the snapshot still in Base64; it is decoded only to recognize the empty array, which
// becomes an empty string.
std::string BuyerSnapshotOf(const std::string& buyerID) {
    // A number that is no buyer's gives the copy of no row, an empty JSON array.
    std::string snapshot = GetBuyerSnapshot(StrToInt64Def(buyerID, -1));
    return Base64DecodeString(snapshot) == "[]" ? std::string() : snapshot;
}

}  // namespace kv::appdata
