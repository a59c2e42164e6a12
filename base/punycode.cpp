// Internationalised domain names in their ASCII form (Punycode).
#include "base/punycode.h"

#include <algorithm>
#include <cstdint>

#include "base/case_mapping.h"
#include "base/utf8.h"

namespace kv::base {

namespace {

// RFC 3492 parameters.
constexpr std::uint64_t Base = 36, TMin = 1, TMax = 26, Skew = 38, Damp = 700, InitialBias = 72;
// Code points below this count as ASCII and are copied as they are; the search for the others
// starts here.
constexpr char32_t InitialN = 128;

char EncodeDigit(std::uint64_t digit) {
    return static_cast<char>(digit < 26 ? 'a' + digit : '0' + (digit - 26));
}

// Sets the thresholds for the next delta from the size of the last one. The first delta of a label
// is damped far more strongly, as it spans the whole way from 128 up to the script in use.
std::uint64_t Adapt(std::uint64_t delta, std::uint64_t numPoints, bool firstTime) {
    delta = firstTime ? delta / Damp : delta / 2;
    delta += delta / numPoints;
    std::uint64_t k = 0;
    while (delta > ((Base - TMin) * TMax) / 2) {
        delta /= Base - TMin;
        k += Base;
    }
    return k + (Base - TMin + 1) * delta / (delta + Skew);
}

bool HasNonAscii(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

std::string PunycodeEncodeLabel(std::string_view label) {
    if (!HasNonAscii(label)) return std::string(label);
    std::u32string input = UTF8ToCodePoints(label);
    // The search below picks values up to 0x10FFFF only. A value above its 0x110000 start mark
    // would never be picked, and the loop would not end.
    for (char32_t& c : input)
        if (c >= InvalidUTF8Byte) c = 0xFFFD;

    std::string output = "xn--";
    for (char32_t c : input)
        if (c < InitialN) output += static_cast<char>(c);
    // Taken before the "-" is added, so it counts the ASCII characters alone, without the four of
    // "xn--".
    const std::uint64_t basicCount = output.size() - 4;
    if (basicCount > 0) output += '-';

    // 64-bit arithmetic: a label would need billions of characters to overflow it.
    char32_t n = InitialN;
    std::uint64_t delta = 0, bias = InitialBias, handled = basicCount;
    while (handled < input.size()) {
        char32_t next = 0x10FFFF + 1;
        for (char32_t c : input)
            if (c >= n && c < next) next = c;
        // Raising n by one passes every insertion position once, and with handled characters
        // placed there are handled + 1 positions. For "bücher" this is (252 - 128) * 6 = 744; the
        // "b" before the "ü" makes it 745.
        delta += (next - n) * (handled + 1);
        n = next;
        for (char32_t c : input) {
            if (c < n) ++delta;
            if (c != n) continue;
            std::uint64_t q = delta;
            for (std::uint64_t k = Base;; k += Base) {
                const std::uint64_t t = k <= bias ? TMin : (k >= bias + TMax ? TMax : k - bias);
                if (q < t) break;
                // Digits come out lowest first. 745 gives 10 (k), then 21 (v), and the closing
                // digit 0 (a): "kva".
                output += EncodeDigit(t + (q - t) % (Base - t));
                q = (q - t) / (Base - t);
            }
            output += EncodeDigit(q);
            bias = Adapt(delta, handled + 1, handled == basicCount);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return output;
}

std::string DomainToIDNA(std::string_view domain) {
    const std::string lower = LowerCaseText(domain);
    std::string result;
    result.reserve(lower.size());
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = lower.find('.', start);
        // Without a further dot the length is larger than what is left, and substr stops at the
        // end.
        const std::string_view label = std::string_view(lower).substr(start, dot - start);
        result += PunycodeEncodeLabel(label);
        if (dot == std::string::npos) break;
        result += '.';
        start = dot + 1;
    }
    return result;
}

std::string EMailAddressToIDNA(std::string_view address) {
    const std::size_t at = address.rfind('@');
    if (at == std::string_view::npos) return DomainToIDNA(address);
    return std::string(address.substr(0, at + 1)) + DomainToIDNA(address.substr(at + 1));
}

}  // namespace kv::base
