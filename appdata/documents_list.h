#pragma once

#include <cstdint>
#include <string>

#include "base/string_list.h"

namespace kv::appdata {

// The documents of a period, type and state as a server-side table page. Missing filters get their
// defaults (this year, "Invoice", "all"), written back into queryParams.
std::string AjaxDocumentsList(base::TStringList& queryParams);

// A document's copy of its buyer: Base64 of the buyer row as JSON, its "id" key renamed to
// "DocumentBuyersID".
std::string GetBuyerSnapshot(std::int64_t id);
// A document's copy of the seller settings: Base64 of the seller row(s) as JSON.
std::string GetSellerSnapshot();

}  // namespace kv::appdata
