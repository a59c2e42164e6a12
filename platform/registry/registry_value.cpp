#include "platform/registry/registry_value.h"

namespace kv::platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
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

void AppendUnit(std::string& out, std::uint16_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

// Decodes the UTF-8 sequence at text[i] and moves i past it; a malformed sequence yields U+FFFD and
// moves past its first byte only.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 1) return text[i++];
    if (length == 0 || i + length > text.size()) {
        ++i;
        return kReplacement;
    }
    char32_t c = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += length;
    return c;
}

}  // namespace

std::string Utf8ToUtf16Le(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = NextCodePoint(text, i);
        if (c >= 0x10000) {
            c -= 0x10000;
            AppendUnit(out, static_cast<std::uint16_t>(0xD800 | (c >> 10)));
            AppendUnit(out, static_cast<std::uint16_t>(0xDC00 | (c & 0x3FF)));
        } else {
            AppendUnit(out, static_cast<std::uint16_t>(c));
        }
    }
    return out;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
    std::string out;
    auto unitAt = [&](std::size_t k) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[k]) |
                                          (static_cast<unsigned char>(bytes[k + 1]) << 8));
    };
    for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) {
        std::uint16_t unit = unitAt(k);
        if (unit == 0) break;
        if (unit >= 0xD800 && unit <= 0xDBFF && k + 3 < bytes.size()) {
            std::uint16_t low = unitAt(k + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((char32_t(unit - 0xD800) << 10) | (low - 0xDC00)));
                k += 2;
                continue;
            }
        }
        AppendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
    }
    return out;
}

TRegValue TRegValue::Text(std::string name, std::string text) {
    return TRegValue{std::move(name), REG_SZ, std::move(text)};
}

TRegValue TRegValue::DWord(std::string name, std::uint32_t number) {
    std::string bytes(4, '\0');
    for (int k = 0; k < 4; ++k) bytes[k] = static_cast<char>((number >> (8 * k)) & 0xFF);
    return TRegValue{std::move(name), REG_DWORD, std::move(bytes)};
}

TRegValue TRegValue::Binary(std::string name, std::string bytes) {
    return TRegValue{std::move(name), REG_BINARY, std::move(bytes)};
}

std::string TRegValue::AsText() const {
    if (Type == REG_SZ) return Data.substr(0, Data.find('\0'));
    return Utf16LeToUtf8(Data);
}

std::string TRegValue::AsBytes() const {
    if (Type != REG_SZ) return Data;
    std::string bytes = Utf8ToUtf16Le(Data);
    bytes.append(2, '\0');
    return bytes;
}

}  // namespace kv::platform
