#pragma once

#include <string>
#include <vector>

#include "appdata/date_functions.h"

namespace kv::appdata {

// LIKE for every connection of a project, in place of SQLite's own, which ignores the case of
// ASCII letters only: here "MÜLLER" LIKE "%müller%" and "ärger" LIKE "Ärger" hold, as the NOCASE
// collation of the text columns treats case. Every list and search of the pages matches with it.
// "%" matches any run of characters, "_" one character, and the optional third argument names the
// escape character; a NULL argument gives NULL.
const std::vector<TSQLFunction>& SearchFunctions();

// The matching itself (without an escape character when escape is empty).
bool LikeMatches(const std::string& pattern, const std::string& text, const std::string& escape = "");

}  // namespace kv::appdata
