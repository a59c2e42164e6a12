#pragma once

#include <string>
#include <string_view>

#include "base/string_list.h"

namespace kv::base {

// The value of the first entry named name (the list's own caseless name lookup): everything after
// the name and one separator, so it may hold "=" itself; empty when there is none.
std::string GetStringsValue(const TStringList& strings, std::string_view name);

// A value of "NIL" in any letter case deletes the first entry named name (nothing when there is
// none). Otherwise that entry becomes name + separator + value, appended when there is none; an
// empty value is written, not removed.
void SetStringsValue(TStringList& strings, std::string_view name, std::string_view value);

}  // namespace kv::base
