// Simple one-to-one case mapping of characters, so a text keeps its length.
#include "base/case_mapping.h"

#include <unicode/uchar.h>

#include "base/utf8.h"

namespace kv::base {

namespace {

// Rewrites a text by decoding one character at a time, mapping it and appending the result as
// UTF-8. DecodeUTF8At moves the index on, so the loop has no step of its own.
template <typename TMap>
std::string MapText(std::string_view text, TMap map) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) AppendUTF8(result, map(DecodeUTF8At(text, i)));
    return result;
}

}  // namespace

char32_t UpperCaseChar(char32_t c) {
    // Values from InvalidUTF8Byte up stand for bytes that did not decode; they bypass ICU and come
    // back unchanged.
    return c >= InvalidUTF8Byte ? c : static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
}

char32_t LowerCaseChar(char32_t c) {
    return c >= InvalidUTF8Byte ? c : static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

std::string UpperCaseText(std::string_view text) {
    return MapText(text, UpperCaseChar);
}

std::string LowerCaseText(std::string_view text) {
    return MapText(text, LowerCaseChar);
}

}  // namespace kv::base
