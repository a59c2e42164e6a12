#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv::base {

// A byte that is not part of well-formed UTF-8 decodes to InvalidUTF8Byte + the byte: a value above
// every real character, so it never matches or case-maps like one, and the byte stays known.
inline constexpr char32_t InvalidUTF8Byte = 0x110000;

// Decodes the sequence that starts at text[i] and moves i past it. Strict: overlong forms,
// surrogates (ED A0..BF) and values above U+10FFFF are not well-formed and give one invalid byte.
char32_t DecodeUTF8At(std::string_view text, std::size_t& i);

// Appends the UTF-8 form of a character; an invalid-byte value appends that byte unchanged, and a
// surrogate or other non-character value appends U+FFFD.
void AppendUTF8(std::string& out, char32_t codePoint);

// True when every byte belongs to a strict UTF-8 sequence (plain ASCII counts as valid).
bool IsValidUTF8(std::string_view bytes);

// The program's test whether bytes "are UTF-8": valid as above AND at least one multi-byte sequence
// is present. Plain ASCII is not UTF-8 by this rule, so it is read in the ANSI code page.
bool IsWellFormedUTF8(std::string_view bytes);

std::u32string UTF8ToCodePoints(std::string_view text);
std::string CodePointsToUTF8(std::u32string_view codePoints);

// UTF-16 conversions; invalid UTF-8 bytes and lone surrogates become U+FFFD.
std::u16string UTF8ToUTF16(std::string_view text);
std::string UTF16ToUTF8(std::u16string_view text);

}  // namespace kv::base
