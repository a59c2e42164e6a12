#pragma once

#include <string>

namespace kv::appdata {

// The ISO 3166-1 alpha-2 code of a country given by its code (alpha-2 or alpha-3) or by its name in
// English or German (short, official or common name), in any letter case: "Frankreich", "France",
// "fra" and "fr" all give "FR". Empty when the text names no country. The names come from Debian's
// iso-codes data (package iso-codes); without it every text gives empty.
std::string CountryCodeFromText(const std::string& text);

}  // namespace kv::appdata
