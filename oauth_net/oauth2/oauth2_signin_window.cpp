// The embedded sign-in window that opens the provider's authorization address and catches the redirect.
#include "oauth_net/oauth2/oauth2_signin_window.h"

#include <algorithm>
#include <mutex>

namespace kv::net {

namespace {

std::mutex gWindowLock;
std::shared_ptr<IOAuth2SignInWindow> gWindow;

// What the sign-in pages of the providers in the program's templates load besides their own
// origin: their accounts' sign-in hosts and the content hosts of their scripts and styles.
struct TKnownSignInHosts {
    const char* AuthorizationHost;
    std::vector<std::string> Origins;
};

const std::vector<TKnownSignInHosts>& KnownSignInHosts() {
    static const std::vector<std::string> microsoft = {
        "https://login.microsoftonline.com", "https://login.microsoft.com", "https://login.live.com",
        "https://account.live.com",          "https://*.msftauth.net",      "https://*.msauth.net"};
    static const std::vector<TKnownSignInHosts> known = {
        {"login.microsoftonline.com", microsoft},
        {"login.live.com", microsoft},
        {"accounts.google.com", {"https://accounts.google.com", "https://*.gstatic.com"}},
    };
    return known;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

void SetOAuth2SignInWindow(std::shared_ptr<IOAuth2SignInWindow> window) {
    std::lock_guard lock(gWindowLock);
    gWindow = std::move(window);
}

std::shared_ptr<IOAuth2SignInWindow> OAuth2SignInWindow() {
    std::lock_guard lock(gWindowLock);
    return gWindow;
}

std::vector<std::string> OAuth2SignInOrigins(const TProviderInfo& provider) {
    const std::string& endpoint = provider.AuthorizationEndpoint;
    const auto schemeEnd = endpoint.find("://");
    if (schemeEnd == std::string::npos) return {};
    const std::string scheme = Lower(endpoint.substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https") return {};
    const auto authorityStart = schemeEnd + 3;
    const auto authorityEnd = std::min(endpoint.find_first_of("/?#", authorityStart), endpoint.size());
    std::string authority = Lower(endpoint.substr(authorityStart, authorityEnd - authorityStart));
    // User names in the address, or no host at all, make no origin a browser could be limited to.
    if (authority.empty() || authority.find_first_of("@*\\ ") != std::string::npos ||
        authority.front() == ':')
        return {};
    const auto colon = authority.rfind(':');
    std::string host = authority;
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        host = authority.substr(0, colon);
        const std::string port = authority.substr(colon + 1);
        if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return {};
        // The browser writes the scheme's own port not at all, so the origin must not either.
        if ((scheme == "https" && port == "443") || (scheme == "http" && port == "80")) authority = host;
    }
    std::vector<std::string> origins{scheme + "://" + authority};
    for (const TKnownSignInHosts& known : KnownSignInHosts()) {
        if (scheme != "https" || host != known.AuthorizationHost) continue;
        for (const std::string& origin : known.Origins)
            if (std::find(origins.begin(), origins.end(), origin) == origins.end()) origins.push_back(origin);
    }
    return origins;
}

}  // namespace kv::net
