/*
 * Splits URLs into scheme, host and path, and compares origins and header names without regard to
 * ASCII case. SplitUrl parses, and OriginOf joins its scheme and host again. LowerAscii changes
 * only A to Z, so UTF-8 bytes pass through untouched.
 */
#include "platform/webview/url_parts.h"

#include <algorithm>

namespace kv::platform {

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
    auto at = authority.rfind('@');
    // User info up to the last @ is dropped while a port stays, so me@Host:81 gives host:81.
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    parts.Host = LowerAscii(authority);
    if (hostEnd == std::string_view::npos) {
        parts.Path = "/";
        return parts;
    }
    rest.remove_prefix(hostEnd);
    auto pathEnd = rest.find_first_of("?#");
    parts.Path = std::string(rest.substr(0, pathEnd));
    // A query straight after the host leaves the path empty, which counts as the root.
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
    // Empty texts, or ones of slashes only, match nothing, not even each other.
    return !a.empty() && LowerAscii(a) == LowerAscii(b);
}

std::string HeaderValue(const THttpHeaders& headers, std::string_view name) {
    std::string wanted = LowerAscii(name);
    for (auto& [key, value] : headers)
        if (LowerAscii(key) == wanted) return value;
    return std::string();
}

}  // namespace kv::platform
