// The NOCASE collation: letter case does not count and accented letters sort with their base letter.
#include "database/nocase_collation.h"

#include <string>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include "base/text_encoding.h"
#include "base/utf8.h"
#include "base/case_mapping.h"

namespace kv::db {

namespace {

std::string_view UpToNul(std::string_view key) {
    std::size_t nul = key.find('\0');
    return nul == std::string_view::npos ? key : key.substr(0, nul);
}

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

int Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

// The base letters of a lower-case code point: its canonical decomposition without the combining
// marks. Unicode keeps decompositions stable across versions, so the order never moves.
void AppendBaseLetters(UChar32 c, std::vector<UChar32>& out) {
    if (c == 0xDF) {  // ß
        out.push_back('s');
        out.push_back('s');
        return;
    }
    UErrorCode error = U_ZERO_ERROR;
    static const UNormalizer2* nfd = unorm2_getNFDInstance(&error);
    UChar buffer[32];
    error = U_ZERO_ERROR;
    int32_t length = nfd ? unorm2_getDecomposition(nfd, c, buffer, 32, &error) : -1;
    if (length < 0 || U_FAILURE(error)) {
        out.push_back(c);
        return;
    }
    for (int32_t i = 0; i < length;) {
        UChar32 part;
        U16_NEXT(buffer, i, length, part);
        if (u_charType(part) != U_NON_SPACING_MARK) out.push_back(part);
    }
}

std::vector<UChar32> BaseLetters(const std::string& lowered) {
    std::vector<UChar32> result;
    result.reserve(lowered.size());
    for (std::size_t i = 0; i < lowered.size();) {
        char32_t c = base::DecodeUTF8At(lowered, i);
        AppendBaseLetters(c >= base::InvalidUTF8Byte ? 0xFFFD : static_cast<UChar32>(c), result);
    }
    return result;
}

}  // namespace

int CompareNoCase(std::string_view first, std::string_view second) {
    if (first.empty() && second.empty()) return 0;
    if (first.empty()) return -1;
    if (second.empty()) return 1;
    first = UpToNul(first);
    second = UpToNul(second);

    if (IsAscii(first) && IsAscii(second)) {
        std::size_t n = std::min(first.size(), second.size());
        for (std::size_t i = 0; i < n; ++i) {
            char a = AsciiLower(first[i]), b = AsciiLower(second[i]);
            if (a != b) return static_cast<unsigned char>(a) < static_cast<unsigned char>(b) ? -1 : 1;
        }
        return Sign(static_cast<int>(first.size() > second.size()) - static_cast<int>(first.size() < second.size()));
    }

    std::string a = base::LowerCaseText(base::AutoDecodeUTF8(std::string(first)));
    std::string b = base::LowerCaseText(base::AutoDecodeUTF8(std::string(second)));
    std::vector<UChar32> baseA = BaseLetters(a), baseB = BaseLetters(b);
    if (baseA != baseB) return baseA < baseB ? -1 : 1;
    // Same letters: accents decide, in code point order (UTF-8 byte order is code point order).
    return Sign(a.compare(b));
}

}  // namespace kv::db
