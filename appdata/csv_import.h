#pragma once

#include <string>

#include "base/string_list.h"

namespace kv::appdata {

// Imports the buyers or products of a CSV file that the import page posts (Base64 file content,
// encoding, line break, separator, duplicate rule and the file column of each table column) in one
// transaction: either every row is stored or, on a failure, none. A row whose customer or product
// number names an existing row updates that row in place with the file's non-empty cells, so
// documents keep their links to it and what the file leaves out stays; other rows are inserted with
// the defaults of a new row. A file's byte-order mark decides its encoding. An unknown country, an
// empty separator or no file column for the name stops the import with the reason.
// Returns true with the success text, or false with the failure text, in message.
bool ImportBuyersCSV(const base::TStringList& formParams, std::string& message);
bool ImportProductsCSV(const base::TStringList& formParams, std::string& message);

// An imported country (name in English or German, or code, any case, as stored: HTML-encoded) as its
// ISO 3166-1 alpha-2 code; empty when it names no country.
std::string ImportedCountryCode(const std::string& country);
// An imported price with "." as decimal point: "12,50" -> "12.50", "1.234,50" -> "1234.50".
std::string ImportedPrice(const std::string& price);

}  // namespace kv::appdata
