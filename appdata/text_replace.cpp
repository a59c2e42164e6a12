// Replacing texts, with and without regard to letter case.
#include "appdata/text_replace.h"

#include <charconv>

#include "base/html_text.h"
#include "base/utf8.h"

namespace kv::appdata {

// Produces changed copies of byte strings in a single pass from left to right: literal
// replacement, with exact or ASCII-folded comparison, and the decoding of HTML entities. The read
// index moves past a match as soon as its replacement is written, so output is never scanned
// again. StoredValueAsHtml chains decoder and escaper in that order, which brings encoded and raw
// values to the same form. No state is kept between calls.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty pattern is found at every position without moving start forward, so the loop below
    // would never end.
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out += to;
        start = at + from.size();
    }
    out.append(text, start);
    return out;
}

namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool MatchesIgnoreCase(std::string_view text, std::size_t at, std::string_view what) {
    // Keeps the reads of text[at + k] below in range when fewer characters are left than the
    // pattern has.
    if (at + what.size() > text.size()) return false;
    for (std::size_t k = 0; k < what.size(); ++k)
        if (LowerAscii(text[at + k]) != LowerAscii(what[k])) return false;
    return true;
}

}  // namespace

std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (MatchesIgnoreCase(text, i, from)) {
            out += to;
            i += from.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string HTMLEntityDecode(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        bool done = false;
        // The index skips the whole entity, so "&amp;lt;" becomes "&lt;" and is not decoded a
        // second time.
        for (const auto& [entity, character] : kNamed)
            if (text.substr(i, entity.size()) == entity) {
                out += character;
                i += entity.size();
                done = true;
                break;
            }
        if (done) continue;
        std::size_t end = text.find(';', i);
        if (text.substr(i, 2) == "&#" && end != std::string_view::npos && end - i <= 10) {
            bool hex = i + 2 < end && (text[i + 2] == 'x' || text[i + 2] == 'X');
            // For "&#xE4;" the semicolon is 5 past i, so 5 - 3 = 2 digits remain, "E4", which is
            // 228.
            std::string_view digits = text.substr(i + (hex ? 3 : 2), end - i - (hex ? 3 : 2));
            std::uint32_t code = 0;
            auto [last, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            // The digits must be used up entirely and name a Unicode scalar value; zero,
            // surrogates and anything above 10FFFF fall through, and the reference is copied as
            // written.
            if (!digits.empty() && error == std::errc() && last == digits.data() + digits.size() &&
                code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                base::AppendUTF8(out, static_cast<char32_t>(code));
                i = end + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

std::string StoredValueAsHtml(std::string_view stored) {
    return base::HTMLEscape(HTMLEntityDecode(stored));
}

}  // namespace kv::appdata
