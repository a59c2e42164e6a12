// Texts written to and read from streams with their byte count in front.
#include "base/stream_text.h"

#include <array>
#include <cstdint>
#include <utility>

#include "base/exceptions.h"
#include "base/text_encoding.h"

namespace kv::base {

// Stores texts with a four-byte length in front and reads them back, and helps with UTF-16 and
// UTF-8 input by finding its byte order and swapping bytes. The writer and the reader must agree
// on the length's layout, lowest byte first.
void WriteUTF8StringToStream(std::string_view text, TStream& stream) {
    // Converted first, because the prefix counts the bytes that are really written. 300 bytes give
    // the prefix 2C 01 00 00.
    const std::string bytes = StringToUTF8(text);
    const auto length = static_cast<std::uint32_t>(bytes.size());
    const std::array<unsigned char, 4> prefix = {
        static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
        static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
    stream.WriteBuffer(prefix.data(), prefix.size());
    stream.WriteBytes(bytes);
}

std::string ReadUTF8StringFromStream(TStream& stream) {
    std::array<unsigned char, 4> prefix{};
    stream.ReadBuffer(prefix.data(), prefix.size());
    // Read as a signed number, so a prefix of FF FF FF FF becomes -1 and is refused below.
    const auto length =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(prefix[0]) | (prefix[1] << 8) |
                                  (prefix[2] << 16) | (static_cast<std::uint32_t>(prefix[3]) << 24));
    const std::int64_t remaining = stream.Remaining();
    if (length < 0 || length > remaining)
        throw EReadError("Stored text length " + std::to_string(length) + " does not fit the " +
                         std::to_string(remaining) + " bytes left in the stream");
    std::string bytes(static_cast<std::size_t>(length), '\0');
    stream.ReadBuffer(bytes.data(), bytes.size());
    return AutoDecodeUTF8(bytes);
}

void ReadUTF8StringFromStream(TStream& stream, std::string& text) {
    text = ReadUTF8StringFromStream(stream);
}

TStreamEncoding DetectStreamEncoding(TStream& stream) {
    unsigned char mark[3] = {};
    if (stream.Remaining() >= 2) {
        stream.ReadBuffer(mark, 2);
        if (mark[0] == 0xFF && mark[1] == 0xFE) return TStreamEncoding::seUTF16LE;
        if (mark[0] == 0xFE && mark[1] == 0xFF) return TStreamEncoding::seUTF16BE;
        // No two-byte mark, so these bytes are given back for the three-byte check.
        stream.Seek(-2, TSeekOrigin::soCurrent);
    }
    if (stream.Remaining() >= 3) {
        stream.ReadBuffer(mark, 3);
        if (mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) return TStreamEncoding::seUTF8;
        stream.Seek(-3, TSeekOrigin::soCurrent);
    }
    // Too short for the guess below; the position stays where the checks left it.
    if (stream.Size() < 2) return TStreamEncoding::seNone;
    unsigned char firstTwo[2] = {};
    // The guess looks at the start of the stream, not at the position it was called with. 41 00,
    // an "A" in UTF-16 LE, has its zero second; 00 41 gives seNone.
    stream.SetPosition(0);
    stream.ReadBuffer(firstTwo, 2);
    stream.SetPosition(0);
    return firstTwo[1] == 0 ? TStreamEncoding::seUTF16LE : TStreamEncoding::seNone;
}

void SwapUTF16Bytes(std::string& bytes) {
    // The bound i + 1 leaves a last odd byte out.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Both bytes must be 0 to stop, so 00 41 is still swapped to 41 00.
        if (bytes[i] == '\0' && bytes[i + 1] == '\0') break;
        std::swap(bytes[i], bytes[i + 1]);
    }
}

}  // namespace kv::base
