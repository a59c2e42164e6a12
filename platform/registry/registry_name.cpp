// Registry names compared without regard to letter case over all of Unicode.
#include "platform/registry/registry_name.h"

#include <locale.h>
#include <cwctype>

namespace kv::platform {

namespace {

// The C.UTF-8 locale carries Unicode's case mappings whatever locale the program runs under;
// without it only ASCII letters are folded.
locale_t CaseLocale() {
    static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

char32_t UpperCase(char32_t c) {
    if (c < 0x80) return (c >= U'a' && c <= U'z') ? c - 32 : c;
    locale_t locale = CaseLocale();
    if (locale == static_cast<locale_t>(nullptr)) return c;
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), locale));
}

// Decodes one UTF-8 sequence; a byte that does not start a well-formed sequence stands for itself
// (offset past the Unicode range, so it never equals a decoded character).
char32_t NextCharacter(std::string_view text, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 1) return text[i++];
    bool wellFormed = length != 0 && i + length <= text.size();
    char32_t c = lead & (0x7F >> length);
    for (std::size_t k = 1; wellFormed && k < length; ++k) {
        wellFormed = (byte(i + k) & 0xC0) == 0x80;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    if (!wellFormed) return 0x110000 + byte(i++);
    i += length;
    return c;
}

}  // namespace

bool SameRegistryName(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (UpperCase(NextCharacter(a, i)) != UpperCase(NextCharacter(b, j))) return false;
    }
    return i == a.size() && j == b.size();
}

}  // namespace kv::platform
