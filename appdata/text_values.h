#pragma once

#include <charconv>
#include <cstdint>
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

// A whole decimal integer (row ids and positions the pages send as text); fallback for anything else.
inline std::int64_t IntegerFromText(std::string_view text, std::int64_t fallback) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() ? value : fallback;
}

}  // namespace kv::appdata
