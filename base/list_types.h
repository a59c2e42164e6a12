#pragma once

namespace kv::base {

// What adding an entry that is already present does (the class library's TDuplicates).
enum class TDuplicates { dupIgnore, dupAccept, dupError };

// Where a search through a list starts.
enum class TDirection { FromBeginning, FromEnd };

}  // namespace kv::base
