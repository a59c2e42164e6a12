#pragma once

#include <string>
#include <vector>

namespace kv::platform {

// Outside origins one window may open, as "scheme://host[:port]" or "scheme://*.domain[:port]" (any
// host below domain). Everything else outside the program stays blocked.
class TOutsideOrigins {
public:
    TOutsideOrigins() = default;
    // False (and nothing kept) when a pattern is not an http(s) origin of that form.
    bool Assign(const std::vector<std::string>& patterns);

    bool Empty() const { return FPatterns.empty(); }
    // True when uri's origin matches one of the patterns.
    bool Allows(const std::string& uri) const;
    // The host names the browser may look up, for its --host-resolver-rules ("EXCLUDE host").
    std::vector<std::string> HostPatterns() const;

private:
    struct TPattern {
        std::string Scheme;
        std::string Host;  // without the "*." of a domain pattern
        bool AnySubdomain = false;
        std::string Port;  // empty: the scheme's default port
    };
    std::vector<TPattern> FPatterns;
};

}  // namespace kv::platform
