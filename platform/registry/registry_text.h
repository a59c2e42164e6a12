#pragma once

#include <string>
#include <string_view>

namespace kv::platform {

// True when text is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsWellFormedUtf8(std::string_view text);

// Text data as the store keeps it: UTF-8 stays as it is; other bytes are 8-bit text in the ANSI code
// page (Windows-1252), as the 8-bit registry interface takes them, and become their UTF-8 form. The
// five bytes the code page leaves undefined stand for the control characters of the same number.
std::string StoredText(std::string_view text);

}  // namespace kv::platform
