#pragma once

#include <string>
#include <string_view>

namespace kv::base {

// Simple one-to-one case mapping of single characters (never full folding: "ß" stays "ß" rather than
// becoming "SS"), so a text keeps its number of characters. Bytes that are not UTF-8 stay as they are.
char32_t UpperCaseChar(char32_t c);
char32_t LowerCaseChar(char32_t c);
std::string UpperCaseText(std::string_view text);
std::string LowerCaseText(std::string_view text);

}  // namespace kv::base
