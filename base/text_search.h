#pragma once

#include <cstddef>
#include <string_view>

namespace kv::base {

// Positions, here and wherever text positions cross the program's interfaces, are 1-based byte
// offsets into the text (UTF-8 for text, the bytes themselves for 8-bit strings), and 0 means
// "not found" - the class library's Pos convention, so position arithmetic ports unchanged.
// An offset names the first byte at which a match may start.

// Position of subStr in s at or after offset, without regard to letter case: both sides are
// compared character by character in upper case (simple mapping). A single character of
// TAB, blank and #(),-./;<>[\] is searched as it stands. An empty subStr, an offset below 1 or a
// subStr that does not fit after offset gives 0.
int PosIgnoreCase(std::string_view subStr, std::string_view s, int offset = 1);

// How many bytes of s the match of subStr at position (a result of PosIgnoreCase) covers: as many
// characters as subStr has, whose byte count can differ from subStr's ("ı" matches "I").
std::size_t MatchedLength(std::string_view subStr, std::string_view s, int position);

// The same for 8-bit strings, comparing bytes through a Latin-1 lower-case table (A-Z and C0-DE
// but for D7 lower-cased). Both strings end at their first NUL byte; an empty subStr is never found;
// an offset of 1 or less starts at the first byte.
int AnsiPosIgnoreCase(std::string_view subStr, std::string_view s, int offset = 1);

}  // namespace kv::base
