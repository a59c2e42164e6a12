#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kv::net {

// One message of the update channel, little-endian on the wire: 8 bytes Kind, 4 bytes answerLen,
// then the data. A request's answerLen is the answer capacity the client wants (0: no answer data);
// a reply has Kind 1 and carries answerLen answer bytes. Kind with all bits set asks a server to stop.
struct TIPCMessage {
    static constexpr std::uint64_t StopKind = ~std::uint64_t{0};
    static constexpr std::uint64_t ReplyKind = 1;

    std::uint64_t Kind = 0;
    std::uint32_t answerLen = 0;
    std::string Data;

    std::string Encode() const;
    // Empty for a message shorter than its 12-byte head.
    static std::optional<TIPCMessage> Decode(const std::string& bytes);
};

// Little-endian helpers for the channel's data layouts.
void AppendUInt32(std::string& out, std::uint32_t value);
std::uint32_t ReadUInt32(const std::string& bytes, std::size_t at);

}  // namespace kv::net
