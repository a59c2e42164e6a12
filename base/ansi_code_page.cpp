// The program's "ANSI" code page, Windows-1252, by a table of its own.
#include "base/ansi_code_page.h"

#include <array>

#include "base/utf8.h"

namespace kv::base {

namespace {

// Bytes 80 to 9F are the only ones that differ from Latin-1.
constexpr std::array<char16_t, 32> HighControlRow = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

constexpr std::array<char16_t, 256> BuildTable() {
    std::array<char16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte)
        table[byte] =
            byte >= 0x80 && byte <= 0x9F ? HighControlRow[byte - 0x80] : static_cast<char16_t>(byte);
    return table;
}

constexpr std::array<char16_t, 256> Windows1252 = BuildTable();

// The byte of a character, or -1 when the code page lacks it.
int CharToAnsiByte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (unsigned k = 0; k < HighControlRow.size(); ++k)
        if (HighControlRow[k] == c) return static_cast<int>(0x80 + k);
    return -1;
}

}  // namespace

char32_t AnsiByteToChar(unsigned char byte) {
    return Windows1252[byte];
}

std::string AnsiToUTF8(std::string_view ansiBytes) {
    std::string text;
    text.reserve(ansiBytes.size());
    for (char byte : ansiBytes) AppendUTF8(text, Windows1252[static_cast<unsigned char>(byte)]);
    return text;
}

std::string UTF8ToAnsi(std::string_view text, bool* lossless) {
    std::string bytes;
    bytes.reserve(text.size());
    bool complete = true;
    for (std::size_t i = 0; i < text.size();) {
        const int byte = CharToAnsiByte(DecodeUTF8At(text, i));
        if (byte < 0) complete = false;
        bytes += byte < 0 ? '?' : static_cast<char>(byte);
    }
    if (lossless) *lossless = complete;
    return bytes;
}

}  // namespace kv::base
