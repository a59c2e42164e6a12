#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/string_arrays.h"

namespace kv::base {

// Items becomes the pieces of text between the separators, found without regard to case. The text
// after the last separator is the last piece, so an empty text gives one empty piece and two
// separators in a row an empty piece; an empty separator gives the whole text as one piece.
void SplitToStringArray(std::string_view text, std::string_view separator, TStringArray& items);

// Wide strings are UTF-8 text like all others here, so this is the same split.
inline void SplitToWideStringArray(std::string_view text, std::string_view separator,
                                   TWideStringArray& items) {
    SplitToStringArray(text, separator, items);
}

// Every item enclosed in quote, joined by separator; empty for no items.
std::string JoinQuoted(const TStringArray& items, std::string_view separator, std::string_view quote);

inline std::string IfThenStr(bool condition, std::string_view trueText, std::string_view falseText) {
    return std::string(condition ? trueText : falseText);
}

// True when an item equals s exactly.
bool StringInArray(std::string_view s, const TStringArray& items);
// True when an item equals s after both are lower-cased character by character.
bool StringInArrayIgnoreCase(std::string_view s, const TStringArray& items);
bool StringInArrayIgnoreCase(std::string_view s, std::initializer_list<std::string_view> items);

}  // namespace kv::base
