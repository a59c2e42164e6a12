#pragma once

#include "mail/oauth2_token_source.h"
#include "oauth_net/oauth2/oauth2_token_provider.h"

namespace kv::mail {

// The token source of the running program: the apps and token sets the OAuth2 managers keep.
// Safe from the send thread; it never signs in interactively (the test mail does that).
class TOAuth2ManagerTokenSource : public IOAuth2TokenSource {
public:
    bool HasApp(const base::TOAuth2AppID& appId) override { return FProvider.HasApp(appId); }
    bool AccessToken(const base::TOAuth2AppID& appId, const std::string& username, std::string& token,
                     std::string& errorText) override {
        return FProvider.AccessToken(appId, username, token, errorText);
    }
    bool RefreshedAccessToken(const base::TOAuth2AppID& appId, const std::string& username, std::string& token,
                              std::string& errorText) override {
        return FProvider.RefreshedAccessToken(appId, username, token, errorText);
    }

private:
    net::TOAuth2TokenProvider FProvider;
};

}  // namespace kv::mail
