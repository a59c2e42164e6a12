#pragma once

#include <string>
#include <string_view>

#include "base/stream.h"

namespace kv::base {

// Stream string: the text's byte count as a 32-bit little-endian number, then its UTF-8 bytes (no
// byte-order mark, no terminator). Records store their text fields one after another in this form.
void WriteUTF8StringToStream(std::string_view text, TStream& stream);

// Reads a stream string at the stream's position and decodes it with AutoDecodeUTF8. A length that
// is negative or reaches beyond the stream's end raises EReadError before anything is allocated,
// as does a stream too short for the length itself.
std::string ReadUTF8StringFromStream(TStream& stream);
void ReadUTF8StringFromStream(TStream& stream, std::string& text);

// Byte-order mark found at the stream's position (values as stored and compared by callers).
enum class TStreamEncoding { seNone = 0, seUTF16LE = 1, seUTF16BE = 2, seUTF8 = 3 };

// Leaves the position after a recognised mark. Without a mark, a stream whose second byte is 0 is
// taken as UTF-16 LE; then, and whenever the stream holds at least 2 bytes, the position goes to 0.
TStreamEncoding DetectStreamEncoding(TStream& stream);

// Swaps the two bytes of every 16-bit unit in place (big- to little-endian), up to the first zero
// unit; a trailing odd byte stays as it is.
void SwapUTF16Bytes(std::string& bytes);

}  // namespace kv::base
