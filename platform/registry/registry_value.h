#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::platform {

// The root keys of the registry that the program uses.
enum THKey : int { HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

// The value types the program reads and writes, numbered as on Windows.
enum TRegValueType : std::uint32_t { REG_SZ = 1, REG_BINARY = 3, REG_DWORD = 4 };

// One named value of a key. Data holds UTF-8 text for REG_SZ, the four little-endian bytes of the
// number for REG_DWORD and the raw bytes for REG_BINARY.
struct TRegValue {
    std::string Name;
    TRegValueType Type = REG_SZ;
    std::string Data;

    static TRegValue Text(std::string name, std::string text);
    static TRegValue DWord(std::string name, std::uint32_t number);
    static TRegValue Binary(std::string name, std::string bytes);

    // The data read as text whatever the type, up to its first NUL: REG_SZ as stored, the other
    // types as UTF-16LE code units (which is what a text read of such a value yields on Windows).
    std::string AsText() const;
    // The data as bytes whatever the type: a text as UTF-16LE with its terminating NUL.
    std::string AsBytes() const;
};

// UTF-16LE bytes of a UTF-8 text, without terminator; malformed UTF-8 bytes become U+FFFD.
std::string Utf8ToUtf16Le(std::string_view text);
// UTF-8 text of UTF-16LE bytes up to the first NUL code unit; unpaired surrogates become U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes);

}  // namespace kv::platform
