// The values of the registry: text, numbers and bytes.
#include "platform/registry/registry_value.h"

namespace kv::platform {

TRegValue TRegValue::Text(std::string name, std::string text) {
    return TRegValue{std::move(name), REG_SZ, std::move(text)};
}

TRegValue TRegValue::DWord(std::string name, std::uint32_t number) {
    // Exactly four bytes, also for small numbers, because ValueToJson reads all four.
    std::string bytes(4, '\0');
    // Lowest byte first: 7000 is 0x1B58 and becomes 58 1B 00 00. Masking keeps one byte per step.
    for (int k = 0; k < 4; ++k) bytes[k] = static_cast<char>((number >> (8 * k)) & 0xFF);
    return TRegValue{std::move(name), REG_DWORD, std::move(bytes)};
}

TRegValue TRegValue::Binary(std::string name, std::string bytes) {
    return TRegValue{std::move(name), REG_BINARY, std::move(bytes)};
}

}  // namespace kv::platform
