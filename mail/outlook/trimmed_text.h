#pragma once

#include <algorithm>
#include <string>

namespace kv::mail::outlook {

// The text without leading and trailing blanks and control characters.
inline std::string TrimmedText(const std::string& text) {
    auto isSpace = [](unsigned char c) { return c <= ' '; };
    auto first = std::find_if_not(text.begin(), text.end(), isSpace);
    auto last = std::find_if_not(text.rbegin(), text.rend(), isSpace).base();
    return first < last ? std::string(first, last) : std::string();
}

}  // namespace kv::mail::outlook
