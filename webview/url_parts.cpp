// The pieces of an absolute URL the browser layer routes by.
#include "webview/url_parts.h"

#include <algorithm>

#include "base/hex_digit.h"

namespace kv::platform {

using base::HexDigitValue;

// Takes URLs and header text apart with plain string work, without throwing on malformed input:
// what is not found comes back empty. SplitUrl does the cutting and OriginOf builds on it. Host,
// scheme and header name comparisons rest on this lowering, which touches A to Z only and so does
// not depend on the locale.
std::string LowerAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return out;
}

TUrlParts SplitUrl(std::string_view url) {
    TUrlParts parts;
    auto colon = url.find(':');
    if (colon == std::string_view::npos) return parts;
    parts.Scheme = LowerAscii(url.substr(0, colon));
    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return parts;
    rest.remove_prefix(2);
    auto hostEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, hostEnd);
    // The last '@' ends the user part, so what stands before it cannot pass for the host.
    auto at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    parts.Host = LowerAscii(authority);
    if (hostEnd == std::string_view::npos) {
        parts.Path = "/";
        return parts;
    }
    rest.remove_prefix(hostEnd);
    auto pathEnd = rest.find_first_of("?#");
    parts.Path = std::string(rest.substr(0, pathEnd));
    if (parts.Path.empty()) parts.Path = "/";
    return parts;
}

std::string OriginOf(std::string_view url) {
    TUrlParts parts = SplitUrl(url);
    if (parts.Host.empty()) return std::string();
    return parts.Scheme + "://" + parts.Host;
}

bool SameOrigin(std::string_view a, std::string_view b) {
    while (!a.empty() && a.back() == '/') a.remove_suffix(1);
    while (!b.empty() && b.back() == '/') b.remove_suffix(1);
    // Testing one side is enough, because equal texts are both empty or both not.
    return !a.empty() && LowerAscii(a) == LowerAscii(b);
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is copied as it stands. "%41" becomes "A" (4 * 16
        // + 1 = 65), while "%4" stays "%4".
        if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string HeaderValue(const THttpHeaders& headers, std::string_view name) {
    std::string wanted = LowerAscii(name);
    for (auto& [key, value] : headers)
        if (LowerAscii(key) == wanted) return value;
    return std::string();
}

THttpHeaders ParseHeaderLines(std::string_view text) {
    THttpHeaders headers;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // May pass the end of the text after the last line, which ends the loop.
        start = end + 2;
        auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) continue;
        std::string_view value = line.substr(colon + 1);
        // For an empty or all-blank value the search gives npos, and min cuts that down to the
        // value's length, leaving an empty value.
        value.remove_prefix(std::min(value.size(), value.find_first_not_of(" \t")));
        headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return headers;
}

}  // namespace kv::platform
