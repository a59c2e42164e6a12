// Texts quoted as JavaScript string literals for the scripts the program runs in its pages.
#include "appdata/script_quoting.h"

#include "appdata/text_replace.h"
#include "base/json_text.h"

namespace kv::appdata {

std::string QuoteJavaScriptString(std::string_view text, char quoteChar) {
    return quoteChar + base::EscapeJavaScriptString(std::string(text), quoteChar) + quoteChar;
}

std::string QuoteJavaScriptStringDoubled(std::string_view text, char quoteChar) {
    // Only the escaped inner text has its backslash-quote pairs doubled: applied to the whole literal,
    // a text ending in a backslash would swallow the closing quote.
    const std::string escapedQuote{'\\', quoteChar};
    return quoteChar + ReplaceAll(base::EscapeJavaScriptString(std::string(text), quoteChar), escapedQuote,
                                  std::string(2, quoteChar)) +
           quoteChar;
}

std::string EscapeForInlineScript(std::string_view escapedText) {
    std::string out;
    out.reserve(escapedText.size());
    for (std::size_t i = 0; i < escapedText.size(); ++i) {
        char c = escapedText[i];
        // U+2028 and U+2029 are E2 80 A8 / E2 80 A9 in UTF-8.
        if (c == '\xE2' && i + 2 < escapedText.size() && escapedText[i + 1] == '\x80' &&
            (escapedText[i + 2] == '\xA8' || escapedText[i + 2] == '\xA9')) {
            out += escapedText[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else if (c == '<') {
            out += "\\u003C";
        } else {
            out += c;
        }
    }
    return out;
}

std::string QuoteForInlineScript(std::string_view text, char quoteChar) {
    return EscapeForInlineScript(QuoteJavaScriptString(text, quoteChar));
}

}  // namespace kv::appdata
