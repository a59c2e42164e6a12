#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::base {

// The shared dynamic arrays. Text is UTF-8 everywhere, so the wide-string array holds the same
// strings; code that stores it in a UTF-16 form converts when it writes.
using TStringArray = std::vector<std::string>;
using TWideStringArray = TStringArray;
using TIntegerArray = std::vector<std::int32_t>;

}  // namespace kv::base
