#pragma once

// Writes a parameter tree as name=value lines, nested entries indented, for compact comparisons.

#include <string>

#include "base/string_list.h"

namespace kv::appdata::test {

inline std::string DumpParams(const base::TStringList& list, const std::string& indent = "") {
    std::string text;
    for (const auto& entry : list) {
        text += indent + entry.Text + "\n";
        if (entry.Nested) text += DumpParams(*entry.Nested, indent + "  ");
    }
    return text;
}

}  // namespace kv::appdata::test
