#pragma once

#include "base/string_list.h"

namespace kv::host {

// Content types by file extension (lower case, no dot) as a name=value list, built from the one
// literal the program has always used.
kv::base::TStringList BuildMimeTypes();

}  // namespace kv::host
