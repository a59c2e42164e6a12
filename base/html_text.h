#pragma once

#include <string>
#include <string_view>

namespace kv::base {

// Text made safe to stand in HTML, as element content or as a quoted attribute value: & < > " '
// become entities, everything else stays as it is.
std::string HTMLEscape(std::string_view text);

}  // namespace kv::base
