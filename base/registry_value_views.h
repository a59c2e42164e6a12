#pragma once

#include <string>
#include <string_view>

#include "platform/registry/registry_value.h"

namespace kv::base {

// A registry value read as text whatever its type, up to its first NUL: REG_SZ as stored, the
// other types as UTF-16LE code units, which is what a text read of such a value gives on Windows.
std::string RegValueAsText(const platform::TRegValue& value);
// A registry value as bytes whatever its type: a text as UTF-16LE with its terminating NUL.
std::string RegValueAsBytes(const platform::TRegValue& value);
// The UTF-16LE bytes of a text, without terminator.
std::string TextAsUTF16LEBytes(std::string_view text);

}  // namespace kv::base
