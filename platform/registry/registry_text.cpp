// Registry texts checked as well-formed UTF-8.
#include "platform/registry/registry_text.h"

namespace kv::platform {

namespace {

// Windows-1252 bytes 0x80..0x9F; the others above 0x7F are the Latin-1 characters of their number.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes at most three bytes, enough for StoredText, whose characters end at U+2122. U+20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

bool IsWellFormedUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        unsigned char lead = byte(i);
        // Continuation bytes cannot lead, C0 and C1 could only start overlong forms, and F5
        // upwards lies beyond U+10FFFF.
        int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                   : lead >= 0xF0 && lead <= 0xF4                   ? 4
                                                                    : 0;
        // Must come before the checks below, which read the following bytes without testing the
        // end again.
        if (length == 0 || i + length > text.size()) return false;
        // The second byte's range rules out overlong forms, surrogates and code points above U+10FFFF.
        if (length > 1) {
            unsigned char low = 0x80, high = 0xBF;
            // For example, E0 80 would begin an overlong form, ED A0 a surrogate and F4 90 the
            // code point U+110000.
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
            if (byte(i + 1) < low || byte(i + 1) > high) return false;
            for (int k = 2; k < length; ++k)
                if ((byte(i + k) & 0xC0) != 0x80) return false;
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

std::string StoredText(std::string_view text) {
    // The text is judged as a whole: C3 A4 alone stays "ä", but C3 A4 FF is read as three 8-bit
    // characters. The result is well-formed, so a second pass leaves it unchanged.
    if (IsWellFormedUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char b : text) AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char32_t(b));
    return out;
}

}  // namespace kv::platform
