#include "base/text_search.h"

#include <array>
#include <vector>

#include "base/case_mapping.h"
#include "base/utf8.h"

namespace kv::base {

namespace {

constexpr std::string_view CaselessCharacters = "\t #(),-./;<>[\\]";

struct TCharAt {
    char32_t Upper;
    std::size_t ByteOffset;
};

std::vector<TCharAt> UpperCaseChars(std::string_view text) {
    std::vector<TCharAt> chars;
    chars.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        chars.push_back({UpperCaseChar(DecodeUTF8At(text, i)), start});
    }
    return chars;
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
    const std::vector<TCharAt> needle = UpperCaseChars(subStr);
    const std::vector<TCharAt> haystack = UpperCaseChars(s);
    std::size_t first = 0;
    while (first < haystack.size() && haystack[first].ByteOffset < start) ++first;
    for (std::size_t i = first; i + needle.size() <= haystack.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && haystack[i + k].Upper == needle[k].Upper) ++k;
        if (k == needle.size()) return static_cast<int>(haystack[i].ByteOffset + 1);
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
