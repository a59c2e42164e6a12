#pragma once

#include <memory>
#include <string>
#include <vector>

#include "oauth_net/oauth2/oauth2_provider_info.h"

namespace kv::net {

// The embedded sign-in window as the sign-in flow uses it: a browser window of the program that
// opens the provider's authorization address and catches the redirect address before the browser
// goes there. The browser host installs it once at start (kv::host::InstallOAuth2SignInWindow);
// until then every sign-in goes through the default browser.
class IOAuth2SignInWindow {
public:
    virtual ~IOAuth2SignInWindow() = default;
    // Whether the window's browser can run. False when PreferEdge is false: the only other engine
    // of the window, the IE control, does not exist here.
    virtual bool IsRuntimeUsable(bool PreferEdge) = 0;
    // Shows the window modally at URLToNavigate; besides, its browser may open SignInOrigins only.
    // Returns the first address that begins with CheckForURL (letter case aside), taken before the
    // browser goes there; empty when the window was closed without one. Main thread only.
    virtual std::string SignIn(const std::string& CheckForURL, const std::string& URLToNavigate,
                               bool PreferEdge, const std::vector<std::string>& SignInOrigins) = 0;
};

void SetOAuth2SignInWindow(std::shared_ptr<IOAuth2SignInWindow> window);
std::shared_ptr<IOAuth2SignInWindow> OAuth2SignInWindow();

// The outside origins an app's sign-in pages come from, as "scheme://host[:port]" or
// "https://*.domain": the origin of its authorization endpoint and, for the providers of the
// program's templates, the hosts their sign-in pages load their parts from. Empty when the endpoint
// is no http(s) address.
std::vector<std::string> OAuth2SignInOrigins(const TProviderInfo& provider);

}  // namespace kv::net
