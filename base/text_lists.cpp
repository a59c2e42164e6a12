// Texts split at separators into lists and joined again.
#include "base/text_lists.h"

#include <algorithm>

#include "base/case_mapping.h"
#include "base/text_search.h"

namespace kv::base {

namespace {

// Splits texts at a separator, joins items in quotes and looks texts up in lists. The split takes
// the place of each separator from PosIgnoreCase and its length from MatchedLength, since a match
// can differ from the separator in byte count. The two lookups without regard to case share one
// template, which accepts either list type.
template <typename TItems>
bool ContainsIgnoreCase(std::string_view s, const TItems& items) {
    const std::string lower = LowerCaseText(s);
    for (const auto& item : items)
        if (LowerCaseText(item) == lower) return true;
    return false;
}

}  // namespace

void SplitToStringArray(std::string_view text, std::string_view separator, TStringArray& items) {
    items.clear();
    std::size_t start = 0;
    while (!separator.empty() && start < text.size()) {
        // start counts from 0 and positions from 1. In "a;;b" the first match at 2 moves start to
        // 2, and the next at 3 gives the empty piece.
        const int at = PosIgnoreCase(separator, text, static_cast<int>(start + 1));
        if (at == 0) break;
        const auto pieceEnd = static_cast<std::size_t>(at - 1);
        items.emplace_back(text.substr(start, pieceEnd - start));
        start = pieceEnd + MatchedLength(separator, text, at);
    }
    // Reached on every path, so there is at least one piece: "a;" leaves start at the text's size
    // and adds an empty one.
    items.emplace_back(text.substr(std::min(start, text.size())));
}

std::string JoinQuoted(const TStringArray& items, std::string_view separator, std::string_view quote) {
    std::string result;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) result += separator;
        result.append(quote).append(items[i]).append(quote);
    }
    return result;
}

bool StringInArray(std::string_view s, const TStringArray& items) {
    for (const std::string& item : items)
        if (item == s) return true;
    return false;
}

bool StringInArrayIgnoreCase(std::string_view s, const TStringArray& items) {
    return ContainsIgnoreCase(s, items);
}

bool StringInArrayIgnoreCase(std::string_view s, std::initializer_list<std::string_view> items) {
    return ContainsIgnoreCase(s, items);
}

}  // namespace kv::base
