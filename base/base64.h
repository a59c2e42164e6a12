#pragma once

#include <string>
#include <string_view>

namespace kv::base {

// Standard Base64 (RFC 4648 alphabet, "=" padding) on one line without breaks.
std::string Base64Encode(std::string_view bytes);
// Decodes standard Base64; characters outside the alphabet (line breaks, blanks) are skipped and
// decoding stops at the first "=".
std::string Base64Decode(std::string_view text);

}  // namespace kv::base
