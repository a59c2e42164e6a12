// Text made safe inside a JavaScript string literal.
#include "base/json_text.h"

namespace kv::base {

namespace {

// Builds JSON text by hand in layers: ReplaceAll serves EscapeJavaScriptString, JSONQuotedString
// adds quotes and the remaining control characters, and ListToJSON joins such strings into one
// object inside an array. Replacing resumes behind the inserted text, so a replacement that
// contains the searched text is not replaced again.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

template <typename TNameOf, typename TValueOf>
std::string ListToJSON(const TStringList& list, TNameOf nameOf, TValueOf valueOf) {
    std::string json = "[{";
    for (int i = 0; i < list.Count(); ++i) {
        if (i > 0) json += ',';
        json += JSONQuotedString(nameOf(i));
        json += ':';
        json += JSONQuotedString(valueOf(i));
    }
    json += "}]";
    return json;
}

}  // namespace

std::string EscapeJavaScriptString(std::string_view text, char quoteChar) {
    std::string result(text);
    // Backslashes come first; later, the ones inserted by the next steps would be doubled too.
    ReplaceAll(result, "\\", "\\\\");
    ReplaceAll(result, std::string(1, quoteChar), std::string{'\\', quoteChar});
    // The pair goes before the single characters, otherwise CR LF would give two "\n" instead of
    // one.
    ReplaceAll(result, "\r\n", "\\n");
    ReplaceAll(result, "\r", "\\n");
    ReplaceAll(result, "\n", "\\n");
    return result;
}

std::string JSONQuotedString(std::string_view text) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string json = "\"";
    for (char c : EscapeJavaScriptString(text, '"')) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
        // characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
            json += "\\u00";
            json += Hex[byte >> 4];
            json += Hex[byte & 0x0F];
        } else {
            json += c;
        }
    }
    json += '"';
    return json;
}

std::string StringListToJSON(const TStringList& list) {
    return ListToJSON(
        list, [&](int i) { return list.Names(i); }, [&](int i) { return list.ValueFromIndex(i); });
}

std::string IndexedListToJSON(const TStringList& strings) {
    return ListToJSON(
        strings, [](int i) { return std::to_string(i); }, [&](int i) { return strings[i]; });
}

}  // namespace kv::base
