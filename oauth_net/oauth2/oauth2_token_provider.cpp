// The access tokens the mail transfers ask for, and what a mail says when there is none.
#include "oauth_net/oauth2/oauth2_token_provider.h"

#include <functional>
#include <memory>

#include "oauth_net/oauth2/oauth2_manager.h"

namespace kv::net {

namespace {

// A manager of the registry area set to the app; empty with errorText when no app has that id.
std::unique_ptr<TSASLOAuthDM> ManagerOfApp(const std::string& registryArea, const kv::base::TOAuth2AppID& appId,
                                           bool autoAuthenticate, std::string& errorText) {
    auto manager = std::make_unique<TSASLOAuthDM>(true, registryArea);
    manager->SetAutoAuthenticate(autoAuthenticate);
    if (manager->SetOAuth2Provider(appId)) return manager;
    errorText = "Die OAuth2-App des Kontos ist nicht eingerichtet.";
    return nullptr;
}

// The token the request gives; false with its failure's text.
bool TokenOf(const std::function<std::string()>& request, std::string& token, std::string& errorText) {
    try {
        token = request();
        return true;
    } catch (const std::exception& e) {
        errorText = e.what();
        return false;
    }
}

}  // namespace

bool SignInOAuth2Account(const kv::base::TOAuth2AppID& appId, const std::string& username, std::string& errorText,
                         const std::string& registryArea) {
    errorText.clear();
    const auto manager = ManagerOfApp(registryArea, appId, true, errorText);
    if (!manager) return false;
    try {
        if (manager->DoAuthentication(username)) return true;
        errorText = manager->SignInRefusal().empty()
                        ? manager->LastOAuth2Error_description()
                        : "Die Anmeldung beim OAuth2-Anbieter wurde verweigert (" + manager->SignInRefusal() +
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
    const auto manager = ManagerOfApp(FArea, appId, false, errorText);
    if (!manager) return false;
    // What this raises reaches the caller; only the token request's failure becomes errorText.
    if (!manager->PrepareMessageClient(kv::base::TMailSendReceiveAuthVariants::msrAuthXOAUTH2, username, false,
                                       errorText)) {
        // No token of this account (whatever other accounts of the app have): it signs in at
        // the test mail.
        if (errorText == kOAuth2NoTokenInServiceText) errorText = kOAuth2SignInNeededHint;
        return false;
    }
    return TokenOf([&] { return manager->SupplyAccessToken(); }, token, errorText);
}

bool TOAuth2TokenProvider::RefreshedAccessToken(const kv::base::TOAuth2AppID& appId, const std::string& username,
                                                std::string& token, std::string& errorText) {
    token.clear();
    const auto manager = ManagerOfApp(FArea, appId, false, errorText);
    if (!manager) return false;
    return TokenOf([&] { return manager->RefreshAccessTokenNow(username); }, token, errorText);
}

}  // namespace kv::net
