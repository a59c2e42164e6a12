// Decoding and encoding UTF-8, with bytes that are not UTF-8 kept known.
#include "base/utf8.h"

namespace kv::base {

namespace {

// Converts between UTF-8, code points and UTF-16 on top of one strict decoder and one encoder.
// DecodeUTF8At takes one sequence or one bad byte and moves the caller's index by at least one,
// which is what ends the loops of the other functions. A bad byte travels as a value above the
// real characters: the code point conversions give it back unchanged, the UTF-16 one replaces it.
bool InRange(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// The allowed range of the first continuation byte after a lead byte.
void FirstContinuationRange(unsigned char lead, unsigned char& low, unsigned char& high) {
    low = 0x80;
    high = 0xBF;
    if (lead == 0xE0)
        low = 0xA0;
    else if (lead == 0xED)
        high = 0x9F;  // no surrogates: UTF-8 text cannot carry them
    else if (lead == 0xF0)
        low = 0x90;
    else if (lead == 0xF4)
        high = 0x8F;
}

}  // namespace

// The caller must make sure that i is below the size; the first byte is read unchecked.
char32_t DecodeUTF8At(std::string_view text, std::size_t& i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    // The lead byte alone decides the length. Stray continuation bytes, C0, C1 and F5 to FF fit no
    // range and leave it at 0.
    std::size_t length = 0;
    char32_t value = 0;
    if (InRange(lead, 0xC2, 0xDF)) {
        length = 2;
        value = lead & 0x1F;
    } else if (InRange(lead, 0xE0, 0xEF)) {
        length = 3;
        value = lead & 0x0F;
    } else if (InRange(lead, 0xF0, 0xF4)) {
        length = 4;
        value = lead & 0x07;
    }
    // A sequence cut off by the end gives up its lead byte only: a text ending in E2 82 yields two
    // invalid values.
    if (length == 0 || i + length > text.size()) {
        ++i;
        return InvalidUTF8Byte + lead;
    }
    unsigned char low, high;
    FirstContinuationRange(lead, low, high);
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if (!InRange(next, low, high)) {
            // One step, not the whole length, so that a good character behind a bad lead byte is
            // kept: C3 41 gives an invalid C3 and then "A".
            ++i;
            return InvalidUTF8Byte + lead;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC, the euro
        // sign. The narrowed range holds for the first of them only, hence the reset.
        value = (value << 6) | (next & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    i += length;
    return value;
}

void AppendUTF8(std::string& out, char32_t c) {
    // Must come before the range check below, which would turn these values into U+FFFD and lose
    // the byte.
    if (c >= InvalidUTF8Byte && c <= InvalidUTF8Byte + 0xFF) {
        out += static_cast<char>(c - InvalidUTF8Byte);
        return;
    }
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsValidUTF8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();)
        if (DecodeUTF8At(bytes, i) >= InvalidUTF8Byte) return false;
    return true;
}

// A multi-byte character does not end the loop, since a bad byte may still follow. Empty input
// gives false here but true in IsValidUTF8.
bool IsWellFormedUTF8(std::string_view bytes) {
    bool multiByte = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const char32_t c = DecodeUTF8At(bytes, i);
        if (c >= InvalidUTF8Byte) return false;
        if (c >= 0x80) multiByte = true;
    }
    return multiByte;
}

std::u32string UTF8ToCodePoints(std::string_view text) {
    std::u32string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) result += DecodeUTF8At(text, i);
    return result;
}

std::string CodePointsToUTF8(std::u32string_view codePoints) {
    std::string result;
    result.reserve(codePoints.size());
    for (char32_t c : codePoints) AppendUTF8(result, c);
    return result;
}

std::u16string UTF8ToUTF16(std::string_view text) {
    std::u16string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = DecodeUTF8At(text, i);
        // Has to precede the split below, which would make a wrong pair out of a value above
        // 0x10FFFF.
        if (c >= InvalidUTF8Byte) c = 0xFFFD;
        if (c >= 0x10000) {
            // U+1F600 becomes 0xF600 here; its upper ten bits 0x3D give D83D, its lower ten 0x200
            // give DE00.
            c -= 0x10000;
            result += static_cast<char16_t>(0xD800 + (c >> 10));
            result += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            result += static_cast<char16_t>(c);
        }
    }
    return result;
}

std::string UTF16ToUTF8(std::u16string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // The reverse of the split: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The
            // extra step skips the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendUTF8(result, c);  // a lone surrogate becomes U+FFFD there
    }
    return result;
}

}  // namespace kv::base
