#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "base/string_list.h"

namespace kv::appdata {

// The documents of a period, type and state as a server-side table page. Missing filters get their
// defaults (this year, "Invoice", "all"), written back into queryParams.
std::string AjaxDocumentsList(base::TStringList& queryParams);

// A document's copy of its buyer: Base64 of the buyer row as JSON, its "id" key renamed to
// "DocumentBuyersID".
std::string GetBuyerSnapshot(std::int64_t id);
// The mail page's copy of the seller settings: Base64 of the seller row(s) as JSON, without the
// mail account (the page has it in a field of its own, and the host reads it from the project).
std::string GetSellerSnapshot();
// The seller rows of the JSON text without their mail account, whose password no page that shows or
// mails a document carries in its seller data; no rows when the text is no JSON.
nlohmann::ordered_json SellerRowsWithoutMailAccount(const std::string& json);

}  // namespace kv::appdata
