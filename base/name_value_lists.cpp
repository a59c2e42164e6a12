// Name=value lists: values found by their name.
#include "base/name_value_lists.h"

#include "base/case_mapping.h"

namespace kv::base {

// Reads and writes entries of a TStringList by name, leaving the lookup and the separator to the
// list itself.
std::string GetStringsValue(const TStringList& strings, std::string_view name) {
    return strings.Values(name);
}

void SetStringsValue(TStringList& strings, std::string_view name, std::string_view value) {
    const int index = strings.IndexOfName(name);
    // Tested before the line is built, so the word NIL itself cannot be stored as a value.
    if (UpperCaseText(value) == "NIL") {
        if (index >= 0) strings.Delete(index);
        return;
    }
    std::string line(name);
    line += strings.NameValueSeparator;
    line += value;
    if (index >= 0)
        strings[index] = std::move(line);
    else
        strings.Add(std::move(line));
}

}  // namespace kv::base
