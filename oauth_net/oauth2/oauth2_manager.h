#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/oauth2_types.h"
#include "oauth_net/oauth2/oauth2_app.h"
#include "oauth_net/oauth2/oauth2_authenticator.h"
#include "oauth_net/oauth2/oauth2_event_store.h"
#include "oauth_net/oauth2/oauth2_form.h"
#include "oauth_net/oauth2/oauth2_redirect_listener.h"
#include "oauth_net/oauth2/oauth2_store.h"

namespace kv::net {

using kv::base::TMailSendReceiveAuthVariants;

// Where every manager of the program keeps its apps and token names.
inline constexpr char kOAuth2RegistryArea[] = "Software\\Harnwick Software\\OAuth2";

// The OAuth2 manager of the mail code: the app list (built-in apps first, then the user's), the
// current app and account, their token set, the sign-in (embedded window or default browser) and
// the token requests. A plain object for the main thread; several may exist at once and share only
// the store.
// The refusal when an account has no access token of its own and no sign-in may start.
inline constexpr char kOAuth2NoTokenInServiceText[] =
    "Can't get access token in a service application, use console to retrieve an access token.";

class TSASLOAuthDM {
public:
    using TOAuth2Log = std::function<void(const std::string& Text)>;
    // Shows the wait window of a browser sign-in and returns what closes it; installed by the UI.
    using TWaitWindowOpener = std::function<std::function<void()>()>;

    explicit TSASLOAuthDM(bool UseRegistry = true, std::string RegistrySaveAccessTokenArea = kOAuth2RegistryArea);
    ~TSASLOAuthDM();
    TSASLOAuthDM(const TSASLOAuthDM&) = delete;
    TSASLOAuthDM& operator=(const TSASLOAuthDM&) = delete;

    // The store.
    void LoadApps();
    void SaveApps();
    bool UseRegistry() const { return FUseRegistry; }
    void SetUseRegistry(bool value);
    const std::string& RegistrySaveAccessTokenArea() const { return FRegistrySaveAccessTokenArea; }
    void SetRegistrySaveAccessTokenArea(const std::string& value);
    // Without the registry, apps and token sets go to these two events of the owner (unencrypted).
    void SetOnOAuth2OptionLoad(TOnOAuth2OptionLoadEvent event) { FOnOAuth2OptionLoad = std::move(event); }
    void SetOnOAuth2OptionSave(TOnOAuth2OptionSaveEvent event) { FOnOAuth2OptionSave = std::move(event); }

    // The app list. Names compare ignoring case in GetOAuth2ProviderIdFromName and in the duplicate
    // test, exactly elsewhere; ids always exactly.
    const std::vector<std::unique_ptr<TOAuth2App>>& OAuth2Apps() const { return FOAuth2Apps; }
    std::vector<std::string> GetOAuth2Providers() const;
    TOAuth2AppID GetOAuth2ProviderIdFromName(const std::string& AppAuthName) const;
    TOAuth2AppID GetIDForOAuth2App(const std::string& AppName) const;
    std::string GetOAuth2AppFromOAuth2AppID(const TOAuth2AppID& OAuth2AppID) const;
    bool OAuth2ProviderExists(const TOAuth2AppID& ID) const { return !GetOAuth2AppFromOAuth2AppID(ID).empty(); }
    static bool OAuth2ProviderAppAuthNameExists(const std::string& AppAuthName, bool UseRegistry = true,
                                                const std::string& RegistrySaveAccessTokenArea = kOAuth2RegistryArea);
    bool SetOAuth2Provider(const TOAuth2AppID& ID);
    bool SetOAuth2ProviderByName(const std::string& AppAuthName);
    bool SetOAuth2ProviderByListIndex(int Index);
    // The new app, or nullptr when its name is empty or taken (ignoring case).
    TOAuth2App* AddOAuth2Provider(const std::string& JSON);
    bool EditOAuth2Provider(const TOAuth2AppID& ID, const std::string& JSON);
    // Deletes a user-defined app with every token set stored for it.
    bool DeleteOAuth2ProviderByID(const TOAuth2AppID& ID);
    bool DeleteOAuth2ProviderByName(const std::string& AppAuthName);
    bool IsKnownAppServer(const std::string& Server, TServerType ServerType) const;

    // The current app, with the account being served as ClientAccountEMailAddress.
    const TProviderInfo& ProviderInfo() const { return FProviderInfo; }
    void SetAccount(const std::string& EMailAddress);

    // Sign-in and tokens.
    // True at once when the account has a usable token; else, on the main thread only, signs in
    // through the embedded sign-in window (an app that allows it, with the window installed and its
    // browser usable) or the default browser.
    bool DoAuthentication(const std::string& EMailAddress);
    // Main thread only. An authenticated account signs in once more for the added Scopes, keeping
    // those granted; any other signs in with the app's scopes plus Scopes. The listener of the
    // default browser's redirect moves on to the next port while its port is in use. Answers
    // whether the account is authenticated afterwards.
    bool DoIncludeNewScopeAuthentication(const std::string& Scopes, const std::string& EMailAddress);
    std::string GetCurrentAccessToken(const std::string& EMailAddress);
    bool IsCurrentAccessTokenExpired(const std::string& EMailAddress);
    bool LogoutAuthentication(int& LastHTTPCode, std::string& LastHTTPError);
    bool RevokeAuthentication(int& LastHTTPCode, std::string& LastHTTPError);
    std::string UserEMail();
    std::string LastOAuth2Error() const;
    std::string LastOAuth2Error_description() const;
    // The provider's error ("access_denied Zugriff verweigert") when the last sign-in came back
    // refused; empty otherwise.
    const std::string& SignInRefusal() const { return FSignInRefusal; }
    std::vector<std::string> GetSavedTokensForApp(const std::string& AppAuthName);
    std::vector<std::string> GetSavedClientEMailAddressesForApp(const std::string& AppAuthName);

    // Readies the current app's token for a mail client logging in as UserName. For XOAUTH2: false
    // with the reason in AuthErrorText when there is no usable token (an interactive sign-in runs
    // only on the main thread with AutoCallAuthenticate). The default variant is always true.
    bool PrepareMessageClient(TMailSendReceiveAuthVariants Variant, const std::string& UserName,
                              bool AutoCallAuthenticate, std::string& AuthErrorText);
    // What the XOAUTH2 mechanism asks at login: the access token, refreshed when due.
    std::string SupplyAccessToken();
    // Refreshes the account's access token now, due or not, and saves it; raises when the
    // provider gives none (with its reason).
    std::string RefreshAccessTokenNow(const std::string& EMailAddress);

    int EarlierTokenRefresh() const { return FEarlierTokenRefresh; }
    void SetEarlierTokenRefresh(int seconds) { FEarlierTokenRefresh = seconds <= 0 ? 1 : seconds; }
    std::uint16_t RedirectPort() const { return FRedirectPort; }
    void SetRedirectPort(std::uint16_t port) { FRedirectPort = port; }
    const std::string& RedirectURL() const { return FRedirectURL; }
    void SetRedirectURL(std::string url);
    bool PreferEdgeBrowser() const { return FPreferEdgeBrowser; }
    void SetPreferEdgeBrowser(bool value) { FPreferEdgeBrowser = value; }
    bool AutoAuthenticate() const { return FAutoAuthenticate; }
    void SetAutoAuthenticate(bool value) { FAutoAuthenticate = value; }
    void SetOnLog(TOAuth2Log onLog) { FOnLog = std::move(onLog); }

    static void SetWaitWindowOpener(TWaitWindowOpener opener);

private:
    void ApplyProviderSettings();
    std::string GetRedirectURI() const;
    // The redirect address with another port.
    std::string RedirectURIWithPort(std::uint16_t port) const;
    bool GetIsAuthenticated(const std::string& EMailAddress);
    void RunBrowserSignIn(const std::string& EMailAddress);
    void RunIncludeScopeSignIn(const std::string& Scopes, const std::string& EMailAddress);
    // True when this sign-in runs in the embedded window; an app whose window cannot run signs in
    // through the default browser for the rest of this manager's life.
    bool UseEmbeddedSignIn();
    // The window's sign-in: the redirect it caught is checked and its code exchanged. False when the
    // window was closed without one or the redirect carries an error, no state, a wrong state or no
    // code (each of these with its message box); a failed exchange raises.
    bool RunEmbeddedSignIn(const std::string& URL, const std::string& RedirectURI);
    // The listener's road: the wait window, the default browser at URL and the wait for the redirect.
    void WaitForExternalSignIn(const std::string& URL);
    // The app's extra authorization parameters and the login hint for the address.
    TFormFields SignInURLFields(const std::string& EMailAddress) const;
    TOAuth2RedirectListener& Listener();
    std::string HandleRedirectRequest(const std::string& path, const std::string& query);
    void Log(const std::string& Text);
    void SaveTokens();
    // The registry store, or the owner's events when the registry is not used.
    std::unique_ptr<TOAuth2Storage> Storage();
    std::string CurrentTokenName() const;
    // Frees the authenticator and stops the listener: the next token use reloads the stored set.
    void DropAuthenticator();
    TOAuth2App* FindApp(const TOAuth2AppID& ID) const;

    std::unique_ptr<TOAuth2RedirectListener> AuthHTTPServer;
    std::vector<std::unique_ptr<TOAuth2App>> FOAuth2Apps;
    std::unique_ptr<TEnhancedOAuth2Authenticator> FOAuth2;
    TOAuth2Log FOnLog;
    TProviderInfo FProviderInfo;
    std::string FRegistrySaveAccessTokenArea;
    bool FPreferEdgeBrowser = true;
    std::string FUserEMail;
    std::uint16_t FRedirectPort = 8888;
    std::string FRedirectURL = "http://localhost";
    std::string FSignInRefusal;
    std::string TokenExpiredText() const;
    bool FUseRegistry = false;
    TOnOAuth2OptionLoadEvent FOnOAuth2OptionLoad;
    TOnOAuth2OptionSaveEvent FOnOAuth2OptionSave;
    int FEarlierTokenRefresh = 1;
    bool FAutoAuthenticate = true;
};

}  // namespace kv::net
