#pragma once

#include <string>
#include <string_view>

#include "base/string_list.h"

namespace kv::appdata {

// True when the text holds one of &amp; &lt; &gt; &quot; &apos; (exact case).
bool ContainsHtmlEntity(std::string_view text);

// Deletes the opening fragments of script-like tags (any case) and HTML-encodes & < > " unless the
// text already carries an entity. Stored data relies on exactly this form, so it stays as it is.
std::string SanitizeRequestValue(std::string_view value);

// Stores one decoded request parameter in list. Bracketed names become nested lists:
//   b[k]                    -> b[] -> { k = value }
//   b[n][k]                 -> b[] -> { n -> { [k] = value } }
//   columns[0][search][value] -> columns[] -> { 0 -> { [search] -> { [search] -> { [value] = value } } } }
//   b[] sent repeatedly     -> b[] -> { "" = first, 1 = second, ... }, each value in its place, even
//                              "nil", which elsewhere removes the entry it names
// name is consumed group by group while the nesting is built.
void AddRequestParam(base::TStringList& list, std::string& name, const std::string& value);

// Splits a query at "&" and ";", URL-decodes names and values once and adds each pair.
// A malformed percent escape raises base::EConvertError.
void AddQueryParams(base::TStringList& list, std::string_view query);

// Lookups in the nested form built above.
const base::TStringList* NestedList(const base::TStringList* list, std::string_view name);
// The nested list of the entry at index; null when there is none.
const base::TStringList* NestedListAt(const base::TStringList* list, int index);
std::string ValueOf(const base::TStringList* list, std::string_view name);

}  // namespace kv::appdata
