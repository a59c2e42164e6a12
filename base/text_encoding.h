#pragma once

#include <string>
#include <string_view>

namespace kv::base {

// Text is UTF-8 in std::string; "bytes" are 8-bit strings in some code page, also held in std::string.

inline constexpr unsigned SystemCodePage = 1252;  // the ANSI code page (CP_ACP) of the program
inline constexpr unsigned CodePageUTF7 = 65000;
inline constexpr unsigned CodePageUTF8 = 65001;

// The text's UTF-8 bytes, ended at its first NUL character.
std::string StringToUTF8(std::string_view text);
std::string WideStringToUTF8(std::u16string_view text);

// Strict UTF-8 stays as it is; bytes that are not UTF-8 are read in the ANSI code page.
std::string UTF8ToStringOrAnsi(std::string_view bytes);

// Well-formed UTF-8 (with at least one multi-byte sequence, see IsWellFormedUTF8) is taken as UTF-8,
// all other bytes - plain ASCII included - are read in the ANSI code page. Never fails.
std::string AutoDecodeUTF8(std::string_view bytes);

// Mends text whose characters are UTF-8 bytes shown one by one in the ANSI code page ("Ã¤" -> "ä");
// other text, including text with characters the ANSI code page lacks, comes back unchanged.
std::string RepairUTF8String(std::string_view text);

// Windows code page of a charset name (compared without regard to case); the ANSI code page for
// names it does not know. "iso-8859-1" deliberately gives the Latin-9 code page 28605, like "-15".
unsigned CharsetToCodePage(std::string_view charset);

// The text in the given code page; a character the code page lacks becomes "?" and clears
// *lossless. Empty when the code page cannot be converted to at all.
std::string EncodeToCodePage(std::string_view text, unsigned codePage, bool* lossless = nullptr);
// Bytes of the given code page as UTF-8 text; undecodable bytes become U+FFFD. Empty when the
// code page cannot be converted from at all.
std::string DecodeFromCodePage(std::string_view bytes, unsigned codePage);

// True when the text converts into the charset's code page without a replacement; for
// "iso-8859-1" false whenever the text holds "€" or "&euro;".
bool CanEncodeLosslessly(std::string_view text, std::string_view charset);
// True when the text converts into the ANSI code page without a replacement.
bool FitsAnsiCodePage(std::string_view text);
// "unicode"/"utf-8": the text unchanged; other charsets: the text through the charset's code page
// and back, so characters it lacks come back as "?".
std::string ConvertThroughCharset(std::string_view text, std::string_view charset);
// The text's bytes for a mail part in the charset: UTF-8 (kept as they are when the text's
// characters already were UTF-8 bytes), the ANSI code page for the two Latin charsets, else the
// charset's code page.
std::string EncodeForCharset(std::string_view text, std::string_view charset);

}  // namespace kv::base
