#pragma once

#include <string>
#include <string_view>

namespace kv::appdata {

// The text without blanks and control characters at both ends.
inline std::string Trim(std::string_view text) {
    std::size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    return std::string(text.substr(first, last - first));
}

}  // namespace kv::appdata
