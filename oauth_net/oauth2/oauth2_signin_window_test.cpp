// Tests of the embedded sign-in window that opens the provider's address and catches the redirect.
#include "oauth_net/oauth2/oauth2_signin_window.h"

#include <gtest/gtest.h>

namespace kv::net {
namespace {

// Runs OAuth2SignInOrigins over a table of authorization endpoints and compares the whole list of
// origins, order included. The cases cover ports, letter case, the known providers and addresses
// that must give no origin.
TEST(OAuth2SignInOrigins, TheAuthorizationOriginAndTheKnownProvidersSignInHosts) {
    // In the order of the program's own list; the endpoint's origin comes first in any result and
    // is not repeated. For login.live.com, the third entry here, it moves to the front and the
    // list still has six entries.
    const std::vector<std::string> microsoft = {
        "https://login.microsoftonline.com", "https://login.microsoft.com", "https://login.live.com",
        "https://account.live.com",          "https://*.msftauth.net",      "https://*.msauth.net"};
    struct TCase {
        const char* Endpoint;
        std::vector<std::string> Origins;
    } cases[] = {
        {"http://127.0.0.1:4711/authorize", {"http://127.0.0.1:4711"}},
        {"https://sso.example.org:8443?tenant=1", {"https://sso.example.org:8443"}},
        {"https://sso.example.org:443/authorize", {"https://sso.example.org"}},
        {"HTTP://SSO.Example.org:80/authorize", {"http://sso.example.org"}},
        {"https://login.microsoftonline.com/common/oauth2/v2.0/authorize", microsoft},
        {"https://login.live.com/oauth20_authorize.srf",
         {"https://login.live.com", "https://login.microsoftonline.com", "https://login.microsoft.com",
          "https://account.live.com", "https://*.msftauth.net", "https://*.msauth.net"}},
        {"https://accounts.google.com/o/oauth2/auth",
         {"https://accounts.google.com", "https://*.gstatic.com"}},
        // The known hosts' parts come over https only.
        {"http://accounts.google.com/o/oauth2/auth", {"http://accounts.google.com"}},
        {"https://user@sso.example.org/authorize", {}},
        {"https://*.example.org/authorize", {}},
        {"https://sso.example.org:44x/authorize", {}},
        {"https://:443/authorize", {}},
        {"ftp://sso.example.org/", {}},
        {"sso.example.org/authorize", {}},
        {"", {}},
    };
    for (const TCase& c : cases) {
        TProviderInfo provider;
        provider.AuthorizationEndpoint = c.Endpoint;
        // The endpoint is printed on failure, since the cases share this one line.
        EXPECT_EQ(OAuth2SignInOrigins(provider), c.Origins) << c.Endpoint;
    }
}

}  // namespace
}  // namespace kv::net
