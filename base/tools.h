#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::base {

// Small formatting helpers of the page templates, the document numbering and the mail addresses.
class TMyTools {
public:
    // The text with every blank (U+0020) removed.
    std::string TrimAll(std::string_view text) const;
    // Anzahl blanks; none for 0 or less.
    std::string Spaces(int Anzahl) const;
    // The decimal text, with "0" in front when it has one character (7 -> "07").
    std::string LeadingZero(std::int64_t value) const;
    // The decimal text, with "0" put in front until it has four characters (7 -> "0007").
    std::string LeadingZero4(std::int64_t value) const;
};

// The program's one instance; it has no state, so it needs no set-up at start.
inline constexpr TMyTools MyTools{};

}  // namespace kv::base
