#pragma once

#include <string>
#include <string_view>

namespace kv::platform {

// Bodies travel base64-encoded inside the DevTools protocol's JSON messages.
std::string Base64Encode(std::string_view bytes);
// Skips characters outside the alphabet; stops at the first '='.
std::string Base64Decode(std::string_view text);

}  // namespace kv::platform
