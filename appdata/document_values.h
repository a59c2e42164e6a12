#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::appdata {

// Small rules the document routes share.

// The text as a whole decimal integer (an optional sign, blanks around allowed); anything else
// raises base::EConvertError naming the text.
std::int64_t StrToInt64(std::string_view text);
// The same, giving fallback instead of raising.
std::int64_t StrToInt64Def(std::string_view text, std::int64_t fallback);
// A record number from a request: the number when it is one and at least 1, else 0.
std::int64_t RecordNumberOf(std::string_view text);

// Today as "YYYY-MM-DD".
std::string TodayText();
// The due date of a new or converted document: today plus the buyer's payment days (30 when the
// buyer has none or no number there), as "YYYY-MM-DD". buyerID must be an integer text (else
// base::EConvertError).
std::string DueDateForBuyer(const std::string& buyerID);
// The same counted from the document's own date ("YYYY-MM-DD"), which must be a valid date (else
// base::EConvertError with a German text naming it).
std::string DueDateForBuyer(const std::string& buyerID, const std::string& documentDate);

// The document's copy of its buyer (Base64 of the buyer row as JSON); empty when buyerID names no
// buyer, so that no document is made with an empty copy.
std::string BuyerSnapshotOf(const std::string& buyerID);

}  // namespace kv::appdata
