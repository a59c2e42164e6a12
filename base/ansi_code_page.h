#pragma once

#include <string>
#include <string_view>

namespace kv::base {

// The program's "ANSI" code page is Windows-1252, through our own table: all 256 bytes decode, the
// five bytes the code page leaves undefined (81 8D 8F 90 9D) to the control characters of the same
// number, as Windows does. So reading bytes in the ANSI code page never fails and never loses a byte.

// The character that an ANSI byte stands for.
char32_t AnsiByteToChar(unsigned char byte);

// Reads bytes in the ANSI code page; the result is UTF-8 text.
std::string AnsiToUTF8(std::string_view ansiBytes);

// Writes UTF-8 text in the ANSI code page. A character the code page lacks becomes "?" (no best-fit
// mapping) and clears *lossless when given. Bytes that are not UTF-8 count as lacking too.
std::string UTF8ToAnsi(std::string_view text, bool* lossless = nullptr);

}  // namespace kv::base
