#pragma once

#include <string>

#include "base/oauth2_types.h"
#include "oauth_net/oauth2/oauth2_manager.h"

namespace kv::net {

// What a document mail says when its OAuth2 account has no usable token yet: the first sign-in runs
// from the test mail of the mail settings, where the user is at the screen.
inline constexpr char kOAuth2SignInNeededHint[] =
    "Für dieses E-Mail-Konto liegt noch kein gültiger OAuth2-Zugriffstoken vor. Bitte senden Sie in den "
    "E-Mail-Einstellungen eine Test-E-Mail, um das Konto beim Anbieter anzumelden.";

// The first interactive sign-in of an OAuth2 mail account, for the test mail: on the main thread,
// through the default browser, unless a usable token is stored already. False with the reason.
bool SignInOAuth2Account(const kv::base::TOAuth2AppID& appId, const std::string& username, std::string& errorText,
                         const std::string& registryArea = kOAuth2RegistryArea);

// The access tokens the SMTP transport logs in with (SASL XOAUTH2), from any thread. Each call uses
// a manager of its own; a token that is due is refreshed and saved. No interactive sign-in starts
// here: without a stored token set the answer is false with the reason for the user.
class TOAuth2TokenProvider {
public:
    explicit TOAuth2TokenProvider(std::string registryArea = kOAuth2RegistryArea) : FArea(std::move(registryArea)) {}

    // False when no OAuth2 app has this id.
    bool HasApp(const kv::base::TOAuth2AppID& appId);
    // A valid access token of the app for the user; false with errorText when there is none
    // (kOAuth2SignInNeededHint when no token set is stored).
    bool AccessToken(const kv::base::TOAuth2AppID& appId, const std::string& username, std::string& token,
                     std::string& errorText);
    // A new access token by the stored refresh token, due or not (the mail server refused the
    // current one); false with errorText when the provider gives none.
    bool RefreshedAccessToken(const kv::base::TOAuth2AppID& appId, const std::string& username, std::string& token,
                              std::string& errorText);

private:
    std::string FArea;
};

}  // namespace kv::net
