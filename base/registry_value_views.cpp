// Registry values read as text whatever their stored type.
#include "base/registry_value_views.h"

#include "base/utf8.h"

namespace kv::base {

// Turns registry values into text or bytes, converting between UTF-8 and UTF-16LE where the stored
// type calls for it. The low byte of a unit goes first: "ä" (0x00E4) becomes E4 00.
std::string TextAsUTF16LEBytes(std::string_view text) {
    std::string bytes;
    for (char16_t unit : UTF8ToUTF16(text)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::string RegValueAsText(const platform::TRegValue& value) {
    if (value.Type == platform::REG_SZ) return value.Data.substr(0, value.Data.find('\0'));
    std::u16string units;
    // The bound skips an odd last byte and copes with empty data, where size() - 1 would wrap
    // around.
    for (std::size_t k = 0; k + 1 < value.Data.size(); k += 2) {
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(value.Data[k]) |
                                                (static_cast<unsigned char>(value.Data[k + 1]) << 8));
        if (unit == 0) break;
        units += unit;
    }
    return UTF16ToUTF8(units);
}

std::string RegValueAsBytes(const platform::TRegValue& value) {
    if (value.Type != platform::REG_SZ) return value.Data;
    std::string bytes = TextAsUTF16LEBytes(value.Data);
    // One UTF-16 NUL is two bytes.
    bytes.append(2, '\0');
    return bytes;
}

}  // namespace kv::base
