#pragma once

#include <string>

#include "base/oauth2_types.h"
#include "oauth_net/oauth2_manager.h"

namespace kv::net {

// The access tokens the SMTP transport logs in with (SASL XOAUTH2), from any thread. Each call uses
// a manager of its own; a token that is due is refreshed and saved. No interactive sign-in starts
// here: without a stored token set the answer is false with the reason for the user.
class TOAuth2TokenProvider {
public:
    explicit TOAuth2TokenProvider(std::string registryArea = kOAuth2RegistryArea) : FArea(std::move(registryArea)) {}

    // False when no OAuth2 app has this id.
    bool HasApp(const kv::base::TOAuth2AppID& appId);
    // A valid access token of the app for the user; false with errorText when there is none.
    bool AccessToken(const kv::base::TOAuth2AppID& appId, const std::string& username, std::string& token,
                     std::string& errorText);

private:
    std::string FArea;
};

}  // namespace kv::net
