#pragma once

#include <string>
#include <string_view>

namespace kv::appdata {

// A complete JavaScript string literal: quote + escaped text + quote.
std::string QuoteJavaScriptString(std::string_view text, char quoteChar = '"');
// The same literal with every backslash-quote pair written as a doubled quote (CSV fields).
std::string QuoteJavaScriptStringDoubled(std::string_view text, char quoteChar = '"');

// For text written into an inline <script> element of a page: stored data could otherwise end the
// element with "</script>" or break the literal with a line separator. "<" becomes \u003C and
// U+2028/U+2029 become \u2028/\u2029; the script still sees the same string.
std::string EscapeForInlineScript(std::string_view escapedText);
// QuoteJavaScriptString made safe for an inline <script> element.
std::string QuoteForInlineScript(std::string_view text, char quoteChar = '"');

}  // namespace kv::appdata
