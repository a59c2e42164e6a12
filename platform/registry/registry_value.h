#pragma once

#include <cstdint>
#include <string>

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
};

}  // namespace kv::platform
