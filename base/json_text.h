#pragma once

#include <string>
#include <string_view>

#include "base/string_list.h"

namespace kv::base {

// Makes text safe inside a JavaScript string literal delimited by quoteChar (the quotes are not
// added): backslash doubled, quoteChar escaped, CR LF, CR and LF each become "\n". Nothing else is
// touched - tabs, other control characters, "</script>" and non-ASCII pass unchanged (the CSV export
// relies on exactly this form). An inline HTML <script> needs "<" escaped on top of it.
std::string EscapeJavaScriptString(std::string_view text, char quoteChar);

// A JSON string literal of text: double quotes around EscapeJavaScriptString, and every other
// character below 0x20 (TAB among them) as \u00XX so that JSON parsers accept it.
std::string JSONQuotedString(std::string_view text);

// [{"name":"value",...}] of a name=value list, in list order, duplicates included, every value a
// JSON string; [{}] for an empty list. The result is UTF-8 bytes, ready as a reply body.
std::string StringListToJSON(const TStringList& list);

// The same for a plain list: the names are the entries' indexes "0", "1", ..., the values the
// entries' whole texts.
std::string IndexedListToJSON(const TStringList& strings);

}  // namespace kv::base
