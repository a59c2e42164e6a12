// The messages of the update channel on the wire.
#include "oauth_net/update/ipc_message.h"

namespace kv::net {

namespace {

// Writes and reads the channel's numbers byte by byte, least significant first, so the wire layout
// does not depend on the host's byte order. Encode and Decode mirror each other through the same
// two helpers.
void AppendLittleEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t ReadLittleEndian(const std::string& bytes, std::size_t at, int count) {
    std::uint64_t value = 0;
    // Starts at the highest byte: 01 01 00 00 gives 257. The caller must know that at + count
    // bytes exist, as Decode does through its 12-byte check.
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}  // namespace

void AppendUInt32(std::string& out, std::uint32_t value) { AppendLittleEndian(out, value, 4); }

std::uint32_t ReadUInt32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(ReadLittleEndian(bytes, at, 4));
}

std::string TIPCMessage::Encode() const {
    std::string bytes;
    AppendLittleEndian(bytes, Kind, 8);
    AppendLittleEndian(bytes, answerLen, 4);
    return bytes + Data;
}

std::optional<TIPCMessage> TIPCMessage::Decode(const std::string& bytes) {
    if (bytes.size() < 12) return std::nullopt;
    return TIPCMessage{ReadLittleEndian(bytes, 0, 8), static_cast<std::uint32_t>(ReadLittleEndian(bytes, 8, 4)),
                       bytes.substr(12)};
}

}  // namespace kv::net
