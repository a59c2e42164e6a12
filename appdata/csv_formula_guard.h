#pragma once

#include <string>
#include <string_view>

namespace kv::appdata {

// A spreadsheet runs a cell text that starts with = + - @ TAB or CR as a formula. The table export
// puts an apostrophe in front of such a text, which the spreadsheet shows as plain text, and the CSV
// import takes it off again. Texts that already start with apostrophes before such a character get
// one more, so export and import give back exactly what was stored.
std::string WithFormulaGuard(std::string_view text);
std::string WithoutFormulaGuard(std::string_view text);

}  // namespace kv::appdata
