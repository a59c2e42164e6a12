#pragma once

#include <string>
#include <string_view>

namespace kv::base {

// Percent-encoding of bytes: ASCII letters, digits and the marks in kept stay, a blank becomes "+"
// where blankAsPlus (else "%20"), every other byte "%" and two upper-case hex digits. The peers differ
// in the marks they leave alone, so each caller names its set.
std::string PercentEncode(std::string_view text, std::string_view kept, bool blankAsPlus);

// Form encoding of query values exchanged with the pages: ASCII letters, digits and !$'()*-.@_ stay,
// a blank becomes "+", every other byte of the UTF-8 text becomes "%" and two upper-case hex digits.
// The marks are those the pages' own scripts and stored addresses have always used.
std::string URLEncodeText(std::string_view text);

// The reverse: "+" is a blank, "%%" one "%", "%" and two hex digits the byte they give; the bytes are
// read as UTF-8 (a malformed sequence becomes U+FFFD). A "%" followed by fewer than two characters
// or by characters that are not hex digits raises EConvertError.
std::string URLDecodeText(std::string_view text);

}  // namespace kv::base
