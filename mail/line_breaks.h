#pragma once

#include <string>
#include <string_view>

namespace kv::mail {

// The text with every line break (CR LF, lone CR or lone LF) written as CR LF, the form in which
// a message is signed and sent.
std::string WithCRLF(std::string_view text);

}  // namespace kv::mail
