#include "oauth_net/oauth2/oauth2_token_provider.h"

#include "oauth_net/oauth2/oauth2_manager.h"

namespace kv::net {

bool SignInOAuth2Account(const kv::base::TOAuth2AppID& appId, const std::string& username, std::string& errorText,
                         const std::string& registryArea) {
    errorText.clear();
    TSASLOAuthDM manager(true, registryArea);
    if (!manager.SetOAuth2Provider(appId)) {
        errorText = "Die OAuth2-App des Kontos ist nicht eingerichtet.";
        return false;
    }
    try {
        if (manager.DoAuthentication(username)) return true;
        errorText = manager.SignInRefusal().empty()
                        ? manager.LastOAuth2Error_description()
                        : "Die Anmeldung beim OAuth2-Anbieter wurde verweigert (" + manager.SignInRefusal() +
                              "). Ohne Ihre Zustimmung beim Anbieter kann über dieses Konto keine E-Mail "
                              "versendet werden.";
    } catch (const std::exception& e) {
        errorText = e.what();
    }
    return false;
}

bool TOAuth2TokenProvider::HasApp(const kv::base::TOAuth2AppID& appId) {
    return TSASLOAuthDM(true, FArea).OAuth2ProviderExists(appId);
}

bool TOAuth2TokenProvider::AccessToken(const kv::base::TOAuth2AppID& appId, const std::string& username,
                                       std::string& token, std::string& errorText) {
    token.clear();
    TSASLOAuthDM manager(true, FArea);
    manager.SetAutoAuthenticate(false);
    if (!manager.SetOAuth2Provider(appId)) {
        errorText = "Die OAuth2-App des Kontos ist nicht eingerichtet.";
        return false;
    }
    if (!manager.PrepareMessageClient(kv::base::TMailSendReceiveAuthVariants::msrAuthXOAUTH2, username, false,
                                      errorText)) {
        // No token of this account (whatever other accounts of the app have): it signs in at
        // the test mail.
        if (errorText == kOAuth2NoTokenInServiceText) errorText = kOAuth2SignInNeededHint;
        return false;
    }
    try {
        token = manager.SupplyAccessToken();
        return true;
    } catch (const std::exception& e) {
        errorText = e.what();
        return false;
    }
}

bool TOAuth2TokenProvider::RefreshedAccessToken(const kv::base::TOAuth2AppID& appId, const std::string& username,
                                                std::string& token, std::string& errorText) {
    token.clear();
    TSASLOAuthDM manager(true, FArea);
    manager.SetAutoAuthenticate(false);
    if (!manager.SetOAuth2Provider(appId)) {
        errorText = "Die OAuth2-App des Kontos ist nicht eingerichtet.";
        return false;
    }
    try {
        token = manager.RefreshAccessTokenNow(username);
        return true;
    } catch (const std::exception& e) {
        errorText = e.what();
        return false;
    }
}

}  // namespace kv::net
