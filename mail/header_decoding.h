#pragma once

#include <string>
#include <string_view>

namespace kv::mail {

// A raw header value with RFC 2047 encoded words (=?charset?B|Q?text?=) as UTF-8 text. Words are
// separated by blanks or tabs; an encoded word whose encoding and charset are known is replaced by
// its text, and the blanks between two such words are dropped. Everything else stays as it is,
// an encoded word of an unknown charset included.
std::string DecodeMailHeaderText(std::string_view header);

}  // namespace kv::mail
