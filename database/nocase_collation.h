#pragma once

#include <string_view>

namespace kv::db {

// The NOCASE collation of every connection: letter case does not count, and letters with accents
// or umlauts sort with their base letter ("ä" beside "a", "ß" as "ss"), while staying different
// from it ("ärger" and "arger" are two values). The rules are fixed and do not depend on the
// process locale, because the order is stored in the indexes of the project file.
// Keys are raw bytes: up to the first NUL, UTF-8 when well-formed, else Windows-1252.
// Returns -1, 0 or 1. An empty key sorts before every other.
int CompareNoCase(std::string_view first, std::string_view second);

}  // namespace kv::db
