// Searching text, with positions as 1-based byte offsets as the class library counts them.
#include "base/text_search.h"

#include <array>

#include "base/case_mapping.h"
#include "base/utf8.h"

namespace kv::base {

namespace {

constexpr std::string_view CaselessCharacters = "\t #(),-./;<>[\\]";

// The first character boundary at or after byte start: a start inside a well-formed sequence moves
// past it, while a stray byte is a character of its own.
std::size_t AlignToCharacter(std::string_view s, std::size_t start) {
    for (std::size_t back = 1; back <= 3 && back <= start; ++back) {
        const auto byte = static_cast<unsigned char>(s[start - back]);
        if ((byte & 0xC0) == 0x80) continue;  // keep looking for the lead byte
        std::size_t end = start - back;
        DecodeUTF8At(s, end);
        return end > start ? end : start;
    }
    return start;
}

constexpr std::array<unsigned char, 256> BuildLatin1LowerTable() {
    std::array<unsigned char, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        const bool upper = (byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7);
        table[byte] = static_cast<unsigned char>(upper ? byte + 32 : byte);
    }
    return table;
}

constexpr std::array<unsigned char, 256> Latin1Lower = BuildLatin1LowerTable();

std::string_view UpToNul(std::string_view bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

}  // namespace

int PosIgnoreCase(std::string_view subStr, std::string_view s, int offset) {
    if (subStr.empty() || offset < 1 || static_cast<std::size_t>(offset) > s.size()) return 0;
    const auto start = static_cast<std::size_t>(offset - 1);
    if (subStr.size() == 1 && CaselessCharacters.find(subStr[0]) != std::string_view::npos) {
        const std::size_t at = s.find(subStr[0], start);
        return at == std::string_view::npos ? 0 : static_cast<int>(at + 1);
    }
    std::u32string needle = UTF8ToCodePoints(subStr);
    for (char32_t& c : needle) c = UpperCaseChar(c);
    // Characters are decoded as the search goes and only up to the match, so repeated searches from
    // growing offsets (splitting a long text) do not decode the text again and again.
    for (std::size_t i = AlignToCharacter(s, start); i < s.size();) {
        std::size_t at = i;
        std::size_t k = 0;
        while (k < needle.size() && at < s.size() && UpperCaseChar(DecodeUTF8At(s, at)) == needle[k]) ++k;
        if (k == needle.size()) return static_cast<int>(i + 1);
        DecodeUTF8At(s, i);
    }
    return 0;
}

std::size_t MatchedLength(std::string_view subStr, std::string_view s, int position) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < subStr.size(); ++characters) DecodeUTF8At(subStr, i);
    const std::size_t start = position < 1 ? 0 : static_cast<std::size_t>(position - 1);
    std::size_t end = start;
    for (; characters > 0 && end < s.size(); --characters) DecodeUTF8At(s, end);
    return end - start;
}

int AnsiPosIgnoreCase(std::string_view subStr, std::string_view s, int offset) {
    subStr = UpToNul(subStr);
    s = UpToNul(s);
    const std::size_t start = offset <= 1 ? 0 : static_cast<std::size_t>(offset - 1);
    if (subStr.empty() || start >= s.size()) return 0;
    for (std::size_t i = start; i + subStr.size() <= s.size(); ++i) {
        std::size_t k = 0;
        while (k < subStr.size() && Latin1Lower[static_cast<unsigned char>(s[i + k])] ==
                                        Latin1Lower[static_cast<unsigned char>(subStr[k])])
            ++k;
        if (k == subStr.size()) return static_cast<int>(i + 1);
    }
    return 0;
}

}  // namespace kv::base
