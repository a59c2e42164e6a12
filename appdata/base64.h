#pragma once

#include <string>
#include <string_view>

#include "base/stream.h"

namespace kv::appdata {

// Structured values (snapshots, templates, settings, e-invoice XML) are kept in text columns as
// Base64 of their UTF-8 bytes: standard alphabet, "=" padding, never a line break.
std::string Base64EncodeString(std::string_view text);
// Empty for empty text; characters outside the alphabet are skipped.
std::string Base64DecodeString(std::string_view text);
// The whole stream from position 0.
std::string Base64EncodeStream(base::TStream& stream);
// Writes the decoded bytes at the stream's position; nothing for empty data.
void Base64DecodeToStream(std::string_view data, base::TStream& stream);

}  // namespace kv::appdata
