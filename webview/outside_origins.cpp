// The outside origins one window may open.
#include "webview/outside_origins.h"

#include "webview/url_parts.h"

namespace kv::platform {

namespace {

// Splits "host[:port]"; false when the port is not a number.
bool SplitHostPort(const std::string& authority, std::string& host, std::string& port) {
    // A colon counts as the start of a port only when no ']' follows it: "[::1]" is all host,
    // "[::1]:8080" gives port 8080, and "a.com:" fails for its empty port.
    auto colon = authority.rfind(':');
    if (colon == std::string::npos || authority.find(']', colon) != std::string::npos) {
        host = authority;
        port.clear();
        return true;
    }
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    return !port.empty() && port.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

bool TOutsideOrigins::Assign(const std::vector<std::string>& patterns) {
    // Collected apart and moved into FPatterns only after every pattern has passed, so a refused
    // call leaves the earlier list as it was.
    std::vector<TPattern> parsed;
    for (const auto& text : patterns) {
        TUrlParts parts = SplitUrl(text);
        TPattern pattern;
        pattern.Scheme = parts.Scheme;
        // SplitUrl drops user names, queries and fragments, so they are looked for in the text
        // itself. An address without "//" has an empty Path and fails before that search.
        if ((parts.Scheme != "http" && parts.Scheme != "https") || parts.Path != "/" ||
            text.find_first_of("?#@", text.find("//") + 2) != std::string::npos ||
            !SplitHostPort(parts.Host, pattern.Host, pattern.Port))
            return false;
        if (pattern.Host.rfind("*.", 0) == 0) {
            pattern.AnySubdomain = true;
            pattern.Host.erase(0, 2);
        }
        // Refuses a bare "*." and a star anywhere but in front, such as "a.*.com".
        if (pattern.Host.empty() || pattern.Host.find('*') != std::string::npos) return false;
        parsed.push_back(std::move(pattern));
    }
    FPatterns = std::move(parsed);
    return true;
}

bool TOutsideOrigins::Allows(const std::string& uri) const {
    TUrlParts parts = SplitUrl(uri);
    std::string host, port;
    if (!SplitHostPort(parts.Host, host, port)) return false;
    for (const auto& pattern : FPatterns) {
        // Ports compare as text, so a pattern without a port matches only an address that names
        // none.
        if (pattern.Scheme != parts.Scheme || pattern.Port != port) continue;
        // The dot keeps "badexample.com" from matching "*.example.com", and the length test asks
        // for at least one character before it: "a.example.com" has 13 against 12 and passes,
        // while "example.com" itself does not match.
        if (pattern.AnySubdomain ? host.size() > pattern.Host.size() + 1 &&
                                       host.ends_with("." + pattern.Host)
                                 : host == pattern.Host)
            return true;
    }
    return false;
}

std::vector<std::string> TOutsideOrigins::HostPatterns() const {
    std::vector<std::string> hosts;
    for (const auto& pattern : FPatterns) hosts.push_back(pattern.AnySubdomain ? "*." + pattern.Host : pattern.Host);
    return hosts;
}

}  // namespace kv::platform
