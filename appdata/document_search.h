#pragma once

#include <string>

#include "base/string_list.h"

namespace kv::appdata {

// The search boxes of the document editor and the host's look-up of one buyer or product.
// Parameters (queryParams): "term" (search text, or the id in look-up mode), "_type" ("query" lists
// every candidate without a term), "putinResponseHeaders" ("1": look-up mode, the reply is the
// display text of the first match, also put into the response header "text") and "ID" ("find":
// match by id but answer the JSON list). Without term and without _type=query the reply is empty.
// The JSON reply is {"data":[{"id":..,"text":..,...}]}, plain ASCII.

// Active buyers with a name; the text is "name,street,postcode,city" without empty parts.
std::string SearchBuyers(const base::TStringList& queryParams, base::TStringList& responseHeaders);
// Products with the columns of their tax (found by tax name); the text is the product name.
std::string SearchProducts(const base::TStringList& queryParams, base::TStringList& responseHeaders);

}  // namespace kv::appdata
