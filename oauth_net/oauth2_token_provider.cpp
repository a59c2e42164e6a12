/*
 * Gets an access token in three steps on a manager local to the call: select the app, prepare it
 * for the user, then ask for the token, each step running only if the one before succeeded.
 */
#include "oauth_net/oauth2_token_provider.h"

namespace kv::net {

bool TOAuth2TokenProvider::HasApp(const kv::base::TOAuth2AppID& appId) {
    return TSASLOAuthDM(true, FArea).OAuth2ProviderExists(appId);
}

bool TOAuth2TokenProvider::AccessToken(const kv::base::TOAuth2AppID& appId, const std::string& username,
                                       std::string& token, std::string& errorText) {
    // Cleared first, so that a false answer leaves no token of an earlier call in the caller's
    // string.
    token.clear();
    TSASLOAuthDM manager(true, FArea);
    manager.SetAutoAuthenticate(false);
    if (!manager.SetOAuth2Provider(appId)) {
        errorText = "Die OAuth2-App des Kontos ist nicht eingerichtet.";
        return false;
    }
    if (!manager.PrepareMessageClient(kv::base::TMailSendReceiveAuthVariants::msrAuthXOAUTH2, username, false,
                                      errorText))
        return false;
    try {
        token = manager.SupplyAccessToken();
        return true;
    } catch (const std::exception& e) {
        errorText = e.what();
        return false;
    }
}

}  // namespace kv::net
