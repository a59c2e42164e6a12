// The OAuth2 manager: apps, accounts, their tokens, logout and revocation.
#include "oauth_net/oauth2/oauth2_manager.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/event_loop.h"
#include "base/message_box.h"
#include "base/shell_execute.h"
#include "oauth_net/net/http_transfer.h"
#include "oauth_net/oauth2/browser_emulation.h"
#include "oauth_net/oauth2/oauth2_form.h"
#include "oauth_net/oauth2/oauth2_reply_page.h"
#include "oauth_net/oauth2/oauth2_signin_window.h"

namespace kv::net {

namespace {

// Keeps the list of OAuth2 apps and a separate copy of the current one with its account, and
// obtains access tokens for them. ApplyProviderSettings fills the authenticator from the stored
// token set; a refresh or a browser sign-in changes it, and SaveTokens writes it back. A sign-in
// runs in an embedded window or in the external browser, whose redirect reaches
// HandleRedirectRequest through the local listener. Both ways check the state before they exchange
// the code for tokens. Apps and tokens go through Storage, which picks the registry or the owner's
// events at each call.
constexpr std::uint32_t kSignInWaitMs = 180000;
const char* const kNoTokenInService = kOAuth2NoTokenInServiceText;
const char kTokenExpired[] = "Token is expired or not set. Authenticate again to get a access token.";

// Guards the opener, which all managers of the process share. WaitForExternalSignIn calls the
// opener while holding this lock, and the mutex is not recursive, so an opener must not call
// SetWaitWindowOpener.
std::mutex gWaitWindowLock;
TSASLOAuthDM::TWaitWindowOpener gWaitWindowOpener;

// Works byte by byte. The lambda takes unsigned char because tolower is undefined for negative
// char values.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Text of nothing but white space gives an empty string; without the early return, npos would be
// used as a start. " a b\r\n" has its first kept character at 1 and its last at 3, so three
// characters remain: "a b".
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The query as it may be logged: the authorization code is a secret until it is exchanged.
std::string LoggableQuery(const std::string& query) {
    // Names are compared undecoded, and every pair is written back with "=": "code=abc&state=x" is
    // logged as "code=***&state=x".
    TFormFields fields = SplitQuery(query);
    std::string out;
    for (auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += name + '=' + (name == "code" ? std::string("***") : value);
    }
    return out;
}

// The provider's refusal in a redirect query: its error and description, decoded, joined by a blank;
// false when the query carries no error.
bool ProviderRefusal(const std::string& query, std::string& refusal) {
    std::string value;
    // An empty error value counts as no error. "error=access_denied&error_description=Not+now"
    // gives "access_denied Not now"; without a description the joining blank stays at the end,
    // which is why the callers trim the text they keep in FSignInRefusal.
    if (!QueryValue(query, "error", value) || value.empty()) return false;
    const std::string error = FormDecode(value);
    std::string description;
    if (QueryValue(query, "error_description", value)) description = FormDecode(value);
    refusal = error + " " + description;
    return true;
}

// A null form sends no body, as for the GET in UserEMail; otherwise the fields go out as a
// URL-encoded body. Connecting may take 60 seconds and the transfer 90, and the reply body has a
// size limit.
THttpReply SendWithBearer(const std::string& method, const std::string& url, const std::string& token,
                          const TFormFields* form) {
    THttpRequest request;
    request.Method = method;
    request.URL = url;
    request.Headers = {{"Authorization", "Bearer " + token}};
    if (form != nullptr) {
        request.HasBody = true;
        request.Body = JoinFormFields(*form);
        request.Headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    }
    request.ConnectTimeoutMs = 60000;
    request.TransferTimeoutMs = 90000;
    request.MaxBodyBytes = OAuth2ReplyBodyLimit;
    return PerformHttpTransfer(request);
}

// "HTTP/1.1 404 Not Found" gives "Not Found".
std::string StatusText(const THttpReply& reply) {
    // The reason text starts after the second blank. A status line without one, such as "HTTP/1.1
    // 200", gives an empty text.
    const auto first = reply.StatusLine.find(' ');
    const auto second = first == std::string::npos ? first : reply.StatusLine.find(' ', first + 1);
    return second == std::string::npos ? std::string() : reply.StatusLine.substr(second + 1);
}

}  // namespace

TSASLOAuthDM::TSASLOAuthDM(bool UseRegistry, std::string RegistrySaveAccessTokenArea)
    : FRegistrySaveAccessTokenArea(std::move(RegistrySaveAccessTokenArea)), FUseRegistry(UseRegistry) {
    // Without the registry the apps come through the load event, which cannot be set yet while the
    // constructor runs. The owner sets its events first and then calls LoadApps.
    if (FUseRegistry) LoadApps();
}

// The listener's callback holds this manager, so the listener is stopped before the members are
// destroyed.
TSASLOAuthDM::~TSASLOAuthDM() { DropAuthenticator(); }

void TSASLOAuthDM::SetWaitWindowOpener(TWaitWindowOpener opener) {
    std::lock_guard lock(gWaitWindowLock);
    gWaitWindowOpener = std::move(opener);
}

// ---- store ----

std::unique_ptr<TOAuth2Storage> TSASLOAuthDM::Storage() {
    // A new store is made for each call, from the area or the events as they are now, so a changed
    // setting counts from the next call on. The event store keeps a reference to this manager and
    // must not outlive it.
    if (FUseRegistry) return std::make_unique<TOAuth2Store>(FRegistrySaveAccessTokenArea);
    return std::make_unique<TOAuth2EventStore>(*this, FOnOAuth2OptionLoad, FOnOAuth2OptionSave);
}

// Rebuilds the whole list, so app pointers handed out earlier become invalid. FProviderInfo is a
// copy and is not touched here.
void TSASLOAuthDM::LoadApps() {
    FOAuth2Apps.clear();
    // With neither registry nor load event the list stays empty; even the built-in apps are left
    // out.
    if (!FUseRegistry && !FOnOAuth2OptionLoad) return;
    // The order here fixes the order of the built-in apps, which come before the user's.
    // SetOAuth2ProviderByListIndex counts in this same order.
    for (TOAuth2ProviderType type : {TOAuth2ProviderType::oauth2ptGMail, TOAuth2ProviderType::oauth2ptMicrosoftAzureADv2,
                                     TOAuth2ProviderType::oauth2ptMicrosoftAzureAD, TOAuth2ProviderType::oauth2ptTarnvale}) {
        if (!ProviderTemplate(type).BuiltIn) continue;
        auto app = std::make_unique<TOAuth2App>();
        app->ProviderInfo = ProviderTemplate(type);
        app->ProviderInfo.AppAccessData = BuiltInAppAccessData();
        FOAuth2Apps.push_back(std::move(app));
    }
    // Nameless apps are dropped here just as AddOAuth2Provider and EditOAuth2Provider refuse them.
    // The loop may use a temporary store because LoadApps returns its vector by value.
    for (auto& app : Storage()->LoadApps())
        if (!app->ProviderInfo.AppAuthName.empty()) FOAuth2Apps.push_back(std::move(app));
}

void TSASLOAuthDM::SaveApps() {
    std::vector<std::pair<int, TOAuth2App*>> userApps;
    // Each user app is passed with its position in the full list: behind two built-in apps the
    // first one has the number 2. The whole set is saved each time, not just the app that changed.
    for (std::size_t i = 0; i < FOAuth2Apps.size(); ++i)
        if (!FOAuth2Apps[i]->ProviderInfo.BuiltIn) userApps.emplace_back(static_cast<int>(i), FOAuth2Apps[i].get());
    Storage()->SaveApps(userApps);
}

void TSASLOAuthDM::SetUseRegistry(bool value) {
    if (value == FUseRegistry) return;
    // The flag must change before LoadApps, because Storage chooses the store by it.
    FUseRegistry = value;
    LoadApps();
}

void TSASLOAuthDM::SetRegistrySaveAccessTokenArea(const std::string& value) {
    if (value == FRegistrySaveAccessTokenArea) return;
    FRegistrySaveAccessTokenArea = value;
    LoadApps();
    // The current app was chosen from the old area's list, so it is cleared and its authenticator
    // dropped. After a change of area the caller has to select an app again.
    FProviderInfo = TProviderInfo{};
    DropAuthenticator();
}

// ---- app list ----

TOAuth2App* TSASLOAuthDM::FindApp(const TOAuth2AppID& ID) const {
    // Ids are compared exactly. The pointer belongs to the list and is valid until that app is
    // deleted or LoadApps rebuilds the list.
    for (const auto& app : FOAuth2Apps)
        if (app->ProviderInfo.ID == ID) return app.get();
    return nullptr;
}

std::vector<std::string> TSASLOAuthDM::GetOAuth2Providers() const {
    std::vector<std::string> names;
    for (const auto& app : FOAuth2Apps) names.push_back(app->ProviderInfo.AppAuthName);
    return names;
}

// Ignores case, so "test" finds "Test". AddOAuth2Provider relies on this to refuse names that
// differ only in case.
TOAuth2AppID TSASLOAuthDM::GetOAuth2ProviderIdFromName(const std::string& AppAuthName) const {
    const std::string wanted = Lower(AppAuthName);
    for (const auto& app : FOAuth2Apps)
        if (Lower(app->ProviderInfo.AppAuthName) == wanted) return app->ProviderInfo.ID;
    return {};
}

// Compares with case, unlike GetOAuth2ProviderIdFromName: "test" does not find "Test".
// SetOAuth2ProviderByName selects by this stricter match.
TOAuth2AppID TSASLOAuthDM::GetIDForOAuth2App(const std::string& AppName) const {
    for (const auto& app : FOAuth2Apps)
        if (app->ProviderInfo.AppAuthName == AppName) return app->ProviderInfo.ID;
    return {};
}

std::string TSASLOAuthDM::GetOAuth2AppFromOAuth2AppID(const TOAuth2AppID& OAuth2AppID) const {
    const TOAuth2App* app = FindApp(OAuth2AppID);
    return app != nullptr ? app->ProviderInfo.AppAuthName : std::string();
}

bool TSASLOAuthDM::OAuth2ProviderAppAuthNameExists(const std::string& AppAuthName, bool UseRegistry,
                                                   const std::string& RegistrySaveAccessTokenArea) {
    // With the registry, the temporary manager loads that area's apps in its constructor, so
    // built-in names count as existing too. The comparison ignores case.
    TSASLOAuthDM manager(UseRegistry, RegistrySaveAccessTokenArea);
    return !manager.GetOAuth2ProviderIdFromName(AppAuthName).empty();
}

bool TSASLOAuthDM::SetOAuth2Provider(const TOAuth2AppID& ID) {
    // Selecting the current app again keeps the working copy, with its account and added scopes.
    // Only the authenticator goes, so the next use reads the token set from the store again.
    if (!FProviderInfo.ID.empty() && ID == FProviderInfo.ID) {
        DropAuthenticator();
        return true;
    }
    const TOAuth2App* app = FindApp(ID);
    if (app == nullptr) return false;
    // Taken as a copy, so that the account, added scopes and browser choice can change without
    // altering the app in the list.
    FProviderInfo = app->ProviderInfo;
    DropAuthenticator();
    return true;
}

bool TSASLOAuthDM::SetOAuth2ProviderByName(const std::string& AppAuthName) {
    const TOAuth2AppID id = GetIDForOAuth2App(AppAuthName);
    return !id.empty() && SetOAuth2Provider(id);
}

bool TSASLOAuthDM::SetOAuth2ProviderByListIndex(int Index) {
    if (Index < 0 || Index >= static_cast<int>(FOAuth2Apps.size())) return false;
    return SetOAuth2Provider(FOAuth2Apps[static_cast<std::size_t>(Index)]->ProviderInfo.ID);
}

TOAuth2App* TSASLOAuthDM::AddOAuth2Provider(const std::string& JSON) {
    auto app = std::make_unique<TOAuth2App>(JSON);
    app->ProviderInfo.BuiltIn = false;  // only the program's own rows are built in
    const std::string& name = app->ProviderInfo.AppAuthName;
    // Null is returned for an empty name, a name already used in any case, or an id already in the
    // list. Unique ids matter because they name the token sets.
    if (name.empty() || !GetOAuth2ProviderIdFromName(name).empty() || FindApp(app->ProviderInfo.ID) != nullptr)
        return nullptr;
    FOAuth2Apps.push_back(std::move(app));
    SaveApps();
    return FOAuth2Apps.back().get();
}

bool TSASLOAuthDM::EditOAuth2Provider(const TOAuth2AppID& ID, const std::string& JSON) {
    TOAuth2App* app = FindApp(ID);
    if (app == nullptr || app->ProviderInfo.BuiltIn) return false;
    TOAuth2App edited(JSON);
    edited.ProviderInfo.ID = ID;  // the id names the app's token sets; it never changes
    edited.ProviderInfo.BuiltIn = false;
    if (edited.ProviderInfo.AppAuthName.empty()) return false;
    // If the edited app is the current one, the working copy has to follow. The authenticator
    // still holds the old endpoints and client data, so it is dropped. The account is read out
    // before the copy is overwritten and then put back, because the caller chose it and not the
    // edited JSON.
    if (FProviderInfo.ID == ID) {
        DropAuthenticator();
        const std::string account = FProviderInfo.AppAccessData.ClientAccountEMailAddress;
        FProviderInfo = edited.ProviderInfo;
        FProviderInfo.AppAccessData.ClientAccountEMailAddress = account;
    }
    app->ProviderInfo = edited.ProviderInfo;
    SaveApps();
    return true;
}

bool TSASLOAuthDM::DeleteOAuth2ProviderByID(const TOAuth2AppID& ID) {
    auto it = std::find_if(FOAuth2Apps.begin(), FOAuth2Apps.end(),
                           [&](const auto& app) { return app->ProviderInfo.ID == ID && !app->ProviderInfo.BuiltIn; });
    if (it == FOAuth2Apps.end()) return false;
    const std::unique_ptr<TOAuth2Storage> store = Storage();
    // The token sets must go while the app is still in the list: GetSavedTokensForApp finds the id
    // through the app's name and would return nothing after the erase below.
    for (const std::string& name : GetSavedTokensForApp((*it)->ProviderInfo.AppAuthName))
        store->DeleteToken(name);
    if (FUseRegistry) TOAuth2Store(FRegistrySaveAccessTokenArea).DeleteClientSecret(ID);
    // A deleted app must not remain current, or a later SaveTokens would store a token set under
    // an id that is no longer listed.
    if (FProviderInfo.ID == ID) {
        DropAuthenticator();
        FProviderInfo = TProviderInfo{};
    }
    FOAuth2Apps.erase(it);
    SaveApps();
    return true;
}

bool TSASLOAuthDM::DeleteOAuth2ProviderByName(const std::string& AppAuthName) {
    return DeleteOAuth2ProviderByID(GetOAuth2ProviderIdFromName(AppAuthName));
}

bool TSASLOAuthDM::IsKnownAppServer(const std::string& Server, TServerType ServerType) const {
    const std::string wanted = Lower(Server);
    for (const auto& app : FOAuth2Apps) {
        const TProviderInfo& p = app->ProviderInfo;
        // Any type other than SMTP and POP3 is compared with the IMAP host. The whole name has to
        // match, apart from case; a parent domain alone does not.
        const std::string& host = ServerType == TServerType::stSMTP   ? p.defaultSmtpHost
                                  : ServerType == TServerType::stPOP3 ? p.defaultPopHost
                                                                      : p.defaultImapHost;
        if (Lower(host) == wanted) return true;
    }
    return false;
}

// Changes the token name as well, but loads nothing. ApplyProviderSettings has to follow before
// the authenticator holds this account's tokens.
void TSASLOAuthDM::SetAccount(const std::string& EMailAddress) {
    FProviderInfo.AppAccessData.ClientAccountEMailAddress = EMailAddress;
}

void TSASLOAuthDM::SetRedirectURL(std::string url) {
    if (!url.empty() && url.back() == '/') url.pop_back();
    FRedirectURL = std::move(url);
}

// ---- tokens ----

void TSASLOAuthDM::DropAuthenticator() {
    // The listener stops first, because HandleRedirectRequest uses FOAuth2 without a null check.
    // The listener object itself stays and can be activated again.
    if (AuthHTTPServer) AuthHTTPServer->Deactivate();
    FOAuth2.reset();
}

std::string TSASLOAuthDM::CurrentTokenName() const {
    return OAuth2TokenName(FProviderInfo.ID, FProviderInfo.AppAccessData.ClientAccountEMailAddress);
}

std::string TSASLOAuthDM::GetRedirectURI() const {
    // Without a selected app the manager's own port and URL apply.
    return RedirectURIWithPort(FProviderInfo.ID.empty() ? FRedirectPort : FProviderInfo.redirect_port);
}

std::string TSASLOAuthDM::RedirectURIWithPort(std::uint16_t port) const {
    std::string url = FProviderInfo.ID.empty() ? FRedirectURL : FProviderInfo.redirect_url;
    const auto scheme = url.find("://");
    const auto hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    auto hostEnd = url.find_first_of(":/?#", hostStart);
    if (hostEnd == std::string::npos) hostEnd = url.size();
    auto rest = url.find_first_of("/?#", hostEnd);
    if (rest == std::string::npos) rest = url.size();
    url = url.substr(0, hostEnd) + ":" + std::to_string(port) + url.substr(rest);
    if (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

void TSASLOAuthDM::ApplyProviderSettings() {
    // An existing authenticator is reused, and its token fields are overwritten from the store
    // below. Tokens that exist only in memory are lost here, so SaveTokens has to come before this
    // call.
    if (!FOAuth2) FOAuth2 = std::make_unique<TEnhancedOAuth2Authenticator>();
    TEnhancedOAuth2Authenticator& a = *FOAuth2;
    a.ClientID = FProviderInfo.AppAccessData.ClientID;
    a.ClientSecret = FProviderInfo.AppAccessData.ClientSecret;
    a.Scope = FProviderInfo.Scopes;
    a.RedirectionEndpoint = GetRedirectURI();
    a.AuthorizationEndpoint = FProviderInfo.AuthorizationEndpoint;
    a.AccessTokenEndpoint = FProviderInfo.AccessTokenEndpoint;
    a.AdditionalChangeAuthCodeToAccessTokenURLParams = FProviderInfo.AdditionalChangeAuthCodeToAccessTokenURLParams;
    const std::optional<TOAuth2TokenSet> tokens = Storage()->LoadToken(CurrentTokenName());
    if (tokens) {
        a.AccessToken = tokens->accessToken;
        a.RefreshToken = tokens->refreshToken;
        a.AccessTokenExpiry = tokens->accessTokenExpiry;
        // A stored token set brings its own scope; only an empty one falls back to the app's
        // Scopes.
        a.Scope = tokens->scope.empty() ? FProviderInfo.Scopes : tokens->scope;
    } else {
        // The reused authenticator may still hold the tokens of another account or app, so a
        // missing token set has to clear them.
        a.AccessToken.clear();
        a.RefreshToken.clear();
        a.AccessTokenExpiry = 0;
    }
    // Neither the ID token nor the fetched address is part of the stored set, and both may belong
    // to the account used before.
    a.IDToken.clear();
    FUserEMail.clear();
}

void TSASLOAuthDM::SaveTokens() {
    if (!FOAuth2) return;
    // The name is built from the current app and account at this moment. Neither may change
    // between the load or sign-in and this call, or one account's tokens would be stored under
    // another's name.
    Storage()->SaveToken(CurrentTokenName(), {FOAuth2->AccessToken, FOAuth2->RefreshToken,
                                              FOAuth2->AccessTokenExpiry, 0, FOAuth2->Scope});
}

void TSASLOAuthDM::Log(const std::string& Text) {
    if (FOnLog) FOnLog(Text);
    // The text also becomes the error description, so LastOAuth2Error_description returns the
    // latest logged message, even one that reports progress. Code that needs a different
    // description sets it after the call.
    if (FOAuth2) FOAuth2->LastError_description = Text;
}

bool TSASLOAuthDM::GetIsAuthenticated(const std::string& EMailAddress) {
    SetAccount(EMailAddress);
    ApplyProviderSettings();
    // Incomplete settings are reported before a missing token, since no token can be obtained
    // without them. An expired but present token leaves the description as it is.
    const auto recordWhyNot = [this] {
        if (!FOAuth2->SettingsComplete())
            FOAuth2->LastError_description = "OAuth2 settings ClientID, ClientSecret or Endpoints empty.";
        else if (FOAuth2->AccessToken.empty())
            FOAuth2->LastError_description =
                std::string("access_token empty ") + (FOAuth2->RefreshToken.empty() ? " opt: refresh_token missing" : "");
    };
    recordWhyNot();
    // A refreshed set is saved at once: a provider may issue a new refresh token with it, and the
    // old one may then no longer work.
    if (FOAuth2->RefreshAccessTokenIfRequired(FEarlierTokenRefresh)) SaveTokens();
    // An expired token that could not be refreshed does not count: it would only be refused.
    const bool authenticated = !FOAuth2->AccessToken.empty() && FOAuth2->SettingsComplete() &&
                               !FOAuth2->IsCurrentAccessTokenExpired(FEarlierTokenRefresh);
    if (!authenticated) recordWhyNot();
    return authenticated;
}

bool TSASLOAuthDM::DoAuthentication(const std::string& EMailAddress) {
    // A stored token that is valid or can be refreshed needs no browser, so this succeeds on any
    // thread. The main thread is required only for the sign-in below.
    if (GetIsAuthenticated(EMailAddress)) return true;
    if (!kv::base::EventLoop().IsMainThread()) throw EOAuth2Exception("Browser support in MainThread only.");
    RunBrowserSignIn(EMailAddress);
    // Reads the token set back from the store, so the sign-in counts only if the tokens were kept
    // there.
    return GetIsAuthenticated(EMailAddress);
}

std::string TSASLOAuthDM::GetCurrentAccessToken(const std::string& EMailAddress) {
    return GetIsAuthenticated(EMailAddress) ? FOAuth2->AccessToken : std::string();
}

bool TSASLOAuthDM::IsCurrentAccessTokenExpired(const std::string& EMailAddress) {
    SetAccount(EMailAddress);
    // Loads the stored set but does not refresh it, unlike GetIsAuthenticated.
    ApplyProviderSettings();
    return FOAuth2 && FOAuth2->IsCurrentAccessTokenExpired(FEarlierTokenRefresh);
}

TOAuth2RedirectListener& TSASLOAuthDM::Listener() {
    // Created at first use and kept for later sign-ins. The callback captures this manager by its
    // address.
    if (!AuthHTTPServer)
        AuthHTTPServer = std::make_unique<TOAuth2RedirectListener>(
            [this](const std::string& path, const std::string& query) { return HandleRedirectRequest(path, query); });
    return *AuthHTTPServer;
}

TFormFields TSASLOAuthDM::SignInURLFields(const std::string& EMailAddress) const {
    // The app's extra parameters arrive decoded, and AddQueryFields encodes them once, so an
    // escape in the setting is not encoded twice. The login hint tells the provider which account
    // is meant.
    TFormFields fields = ExtraURLParams(FProviderInfo.AdditionalAuthorizationURLParams);
    if (!EMailAddress.empty()) fields.emplace_back("login_hint", EMailAddress);
    return fields;
}

bool TSASLOAuthDM::UseEmbeddedSignIn() {
    if (!FProviderInfo.InternalBrowserSupport) return false;
    const std::shared_ptr<IOAuth2SignInWindow> window = OAuth2SignInWindow();
    // Without a window or a usable runtime, this and later sign-ins with the current copy use the
    // external browser.
    if (window && window->IsRuntimeUsable(FPreferEdgeBrowser)) return true;
    // Only the current app's copy: the stored app keeps the user's choice.
    FProviderInfo.InternalBrowserSupport = false;
    return false;
}

void TSASLOAuthDM::RunBrowserSignIn(const std::string& EMailAddress) {
    // Cleared at the start, so that a refusal from an earlier sign-in is not taken for this one's
    // result.
    FSignInRefusal.clear();
    // An empty address keeps the current account; SupplyAccessToken relies on that.
    if (!EMailAddress.empty()) SetAccount(EMailAddress);
    ApplyProviderSettings();
    FOAuth2->StartSignIn();
    const bool embedded = UseEmbeddedSignIn();
    if (!embedded) {
        const std::uint16_t port = FProviderInfo.ID.empty() ? FRedirectPort : FProviderInfo.redirect_port;
        try {
            // The listener must be running before the browser opens, or the redirect could arrive
            // at a closed port. The port is fixed here: if it cannot be opened, the sign-in ends
            // with an exception and no browser is started.
            Listener().Activate(port);
        } catch (const EOAuth2ListenerError& e) {
            const std::string text = std::string("OAUTH2 Authentication failed, HTTP server not executabe, ") + e.what();
            Log(text);
            throw EOAuth2Exception(text);
        }
    }
    const std::string url = AddQueryFields(FOAuth2->AuthorizationRequestURI(), SignInURLFields(EMailAddress));
    if (embedded) {
        if (!RunEmbeddedSignIn(url, GetRedirectURI())) Log("OAUTH2 Authentication failed");
    } else {
        WaitForExternalSignIn(url);
    }
    // An empty access token covers every way to fail: refusal, time limit, closed window or failed
    // exchange. The general text replaces the description, while a provider's refusal stays
    // readable in FSignInRefusal.
    if (FOAuth2->AccessToken.empty()) {
        kv::base::AbortShellExecuteWait();
        FOAuth2->LastError_description = "OAUTH2 authentication failed, no access_token.";
    }
}

void TSASLOAuthDM::WaitForExternalSignIn(const std::string& URL) {
    std::function<void()> closeWaitWindow;
    {
        std::lock_guard lock(gWaitWindowLock);
        if (gWaitWindowOpener) closeWaitWindow = gWaitWindowOpener();
    }
    // The destructor closes the wait window and stops the listener on every way out, exceptions
    // included. The opener may have returned nothing, hence the test of close. The guard is
    // declared after closeWaitWindow, so it is destroyed while that function still exists.
    struct TSignInEnd {
        std::function<void()>& close;
        TOAuth2RedirectListener& listener;
        ~TSignInEnd() {
            if (close) close();
            listener.Deactivate();
        }
    } end{closeWaitWindow, Listener()};

    // The browser may stay in the foreground until it ends, so the limit covers its start as well.
    const auto started = std::chrono::steady_clock::now();
    if (kv::base::ShellExecuteAndWait(URL, {}, {}, kSignInWaitMs)) {
        // Both waits share one limit: if the first call took 30000 ms, 150000 of the 180000
        // remain. HandleRedirectRequest calls AbortShellExecuteWait before each of its returns, so
        // an answer need not wait for the limit.
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        if (spent.count() < kSignInWaitMs)
            kv::base::WaitProcessingMessages(kSignInWaitMs - static_cast<std::uint32_t>(spent.count()));
    }
}

bool TSASLOAuthDM::RunEmbeddedSignIn(const std::string& URL, const std::string& RedirectURI) {
    // The old mode is read by the member initializer, before the constructor body sets the new
    // one. The destructor restores it on each return and also when the code exchange throws.
    struct TEmulationMode {
        int saved = GetBrowserEmulationMode();
        TEmulationMode() { SetBrowserEmulationMode(kSignInBrowserEmulationMode); }
        ~TEmulationMode() { SetBrowserEmulationMode(saved); }
    } emulation;
    const std::shared_ptr<IOAuth2SignInWindow> window = OAuth2SignInWindow();
    const std::string resultURL =
        window ? window->SignIn(RedirectURI, URL, FPreferEdgeBrowser, OAuth2SignInOrigins(FProviderInfo)) : std::string();
    // No window, or a window that gave no address, ends here without a message box; the caller
    // logs the failure.
    if (resultURL.empty()) return false;

    const auto refuse = [this](const std::string& text) {
        kv::base::ShowMsgBox(text, {}, kv::base::mtError);
        Log(text);
        kv::base::AbortShellExecuteWait();
        return false;
    };
    const std::string address = resultURL.substr(0, resultURL.find('#'));
    const auto queryStart = address.find('?');
    const std::string query = queryStart == std::string::npos ? std::string() : address.substr(queryStart + 1);
    // Checked before state and code, so that the user sees the provider's own reason and not a
    // complaint about a missing parameter.
    if (std::string refusal; ProviderRefusal(query, refusal)) {
        FSignInRefusal = Trimmed(refusal);
        return refuse("OAUTH2 Authentication failed " + refusal);
    }
    std::string value;
    if (!QueryValue(query, "state", value)) return refuse("OAUTH2 Authentication failed no state parameter.");
    // The state ties the redirect to the sign-in started here. An empty LocalState means none is
    // pending and has to be refused by itself, or an empty state parameter would match it.
    if (FOAuth2->LocalState.empty() || FormDecode(value) != FOAuth2->LocalState)
        return refuse("OAUTH2 Authentication failed, state parameter incorrect.");
    if (!QueryValue(query, "code", value) || value.empty()) return refuse("OAUTH2 Authentication failed no code parameter.");
    Log("Authenticated via OAUTH2 browser change code to token");
    FOAuth2->AuthCode = FormDecode(value);
    FOAuth2->LocalState.clear();  // a state is good for one redirect
    // A failed exchange ends the wait and is passed on to the caller of the sign-in.
    // HandleRedirectRequest instead turns the same failure into a reply page.
    try {
        FOAuth2->ChangeAuthCodeToAccesToken();
    } catch (...) {
        kv::base::AbortShellExecuteWait();
        throw;
    }
    // Saving comes first, because ApplyProviderSettings overwrites the authenticator with what the
    // store holds.
    SaveTokens();
    ApplyProviderSettings();
    return true;
}

bool TSASLOAuthDM::DoIncludeNewScopeAuthentication(const std::string& Scopes, const std::string& EMailAddress) {
    // Tested before anything else, because both branches below open a browser, unlike
    // DoAuthentication, which may succeed without one.
    if (!kv::base::EventLoop().IsMainThread()) throw EOAuth2Exception("Browser support in MainThread only.");
    if (GetIsAuthenticated(EMailAddress)) {
        RunIncludeScopeSignIn(Scopes, EMailAddress);
    } else {
        // The current app's copy only: its next application asks for the added scopes as well.
        FProviderInfo.Scopes += " " + Scopes;
        RunBrowserSignIn(EMailAddress);
    }
    return GetIsAuthenticated(EMailAddress);
}

void TSASLOAuthDM::RunIncludeScopeSignIn(const std::string& Scopes, const std::string& EMailAddress) {
    if (!EMailAddress.empty()) SetAccount(EMailAddress);
    ApplyProviderSettings();
    FOAuth2->StartSignIn();
    const bool embedded = UseEmbeddedSignIn();
    std::string redirectURI = GetRedirectURI();
    if (!embedded) {
        // The port of the redirect address may be taken by another program: the next free one serves.
        std::uint16_t port = FProviderInfo.ID.empty() ? FRedirectPort : FProviderInfo.redirect_port;
        for (;;) {
            try {
                Listener().Activate(port);
                break;
            } catch (const EOAuth2ListenerError& e) {
                const std::string message = Lower(e.what());
                // The exception is recognized by its text only: "in use" or "in-use", in any case.
                // Other errors end the attempt, since another port would not help.
                const bool inUse = message.find("in use") != std::string::npos || message.find("in-use") != std::string::npos;
                // With 8080 taken, 8081 is tried next, and so on up to 65534. The bound also keeps
                // the 16-bit port from wrapping round to 0.
                if (!inUse || port >= 65534) {
                    Log(std::string("OAUTH2 Authentication failed, HTTP server not startable, ") + e.what());
                    return;
                }
                ++port;
            }
        }
        // The redirect address has to name the port that was really opened. It is also set in the
        // authenticator, because OAuth2 requires the code exchange to repeat the redirect_uri of
        // the authorization request.
        redirectURI = RedirectURIWithPort(port);
        FOAuth2->RedirectionEndpoint = redirectURI;
    }
    // The request is built here and not by AuthorizationRequestURI, because its scope names only
    // the added scopes; include_granted_scopes asks the provider to combine them with those
    // granted earlier.
    TFormFields fields{{"response_type", "code"}};
    if (!FOAuth2->ClientID.empty()) fields.emplace_back("client_id", FOAuth2->ClientID);
    if (!FOAuth2->RedirectionEndpoint.empty()) fields.emplace_back("redirect_uri", FOAuth2->RedirectionEndpoint);
    if (!FOAuth2->Scope.empty()) fields.emplace_back("scope", Scopes);
    fields.emplace_back("state", FOAuth2->LocalState);
    // Only the hash of the verifier travels through the browser. With PKCE the verifier itself is
    // shown at the code exchange, so an intercepted code is of no use without it.
    fields.emplace_back("code_challenge", PKCEChallenge(FOAuth2->CodeVerifier));
    fields.emplace_back("code_challenge_method", "S256");
    fields.emplace_back("include_granted_scopes", "true");
    for (auto& field : SignInURLFields(EMailAddress)) fields.push_back(std::move(field));
    const std::string url = AddQueryFields(FOAuth2->AuthorizationEndpoint, fields);
    if (embedded) {
        if (!RunEmbeddedSignIn(url, redirectURI)) Log("OAUTH2 Authentication failed");
    } else {
        WaitForExternalSignIn(url);
    }
}

// Answers the external browser's redirect and returns the page it shows. The checks run in the
// same order as in RunEmbeddedSignIn: refusal, state, code. Failures become pages and log entries
// here, not message boxes.
std::string TSASLOAuthDM::HandleRedirectRequest(const std::string& path, const std::string& query) {
    Log("OAUTH2 Authentication HTTP GET: " + path + "?" + LoggableQuery(query));
    if (std::string refusal; ProviderRefusal(query, refusal)) {
        FSignInRefusal = Trimmed(refusal);
        Log("OAUTH2 Authentication failed " + refusal);
        kv::base::AbortShellExecuteWait();
        return OAuth2ReplyPage(OAuth2FailurePageMessage(refusal));
    }
    std::string value;
    const bool hasState = QueryValue(query, "state", value);
    if (!hasState || FOAuth2->LocalState.empty() || FormDecode(value) != FOAuth2->LocalState) {
        // Calls the log handler directly, because the description set next differs from the logged
        // text and Log would store the same text in both.
        if (FOnLog) FOnLog("OAUTH2 Authentication failed, state not correct.");
        FOAuth2->LastError_description = "OAUTH2 Authentication failed, local state not correct.";
        kv::base::AbortShellExecuteWait();
        return OAuth2ReplyPage(OAuth2FailurePageMessage("state not correct"));
    }
    if (!QueryValue(query, "code", value) || value.empty()) {
        Log("OAUTH2 Authentication failed, no code parameter.");
        kv::base::AbortShellExecuteWait();
        return OAuth2ReplyPage(OAuth2FailurePageMessage("no code parameter"));
    }
    Log("Authenticated via OAUTH2 browser, change code to token");
    FOAuth2->AuthCode = FormDecode(value);
    FOAuth2->LocalState.clear();  // a state is good for one redirect
    std::string page;
    try {
        // Tokens are saved before ApplyProviderSettings reads them back. The whole sequence is
        // inside the try, so a failure to save also gives the browser a failure page.
        FOAuth2->ChangeAuthCodeToAccesToken();
        SaveTokens();
        page = OAuth2ReplyPage(OAuth2SuccessPageMessage());
        ApplyProviderSettings();
    } catch (const std::exception& e) {
        Log(std::string("OAUTH2 Authentication failed ") + e.what());
        // The exchange may have set a token before a later step failed. Clearing it lets
        // RunBrowserSignIn recognize the failure, as the exception does not leave this method.
        FOAuth2->AccessToken.clear();
        page = OAuth2ReplyPage(OAuth2FailurePageMessage(e.what()));
    }
    kv::base::AbortShellExecuteWait();
    return page;
}

bool TSASLOAuthDM::PrepareMessageClient(TMailSendReceiveAuthVariants Variant, const std::string& UserName,
                                        bool AutoCallAuthenticate, std::string& AuthErrorText) {
    AuthErrorText.clear();
    // The default variant does not use OAuth2, so neither a user name nor a token is needed.
    if (Variant == TMailSendReceiveAuthVariants::msrAuthDefault) return true;
    try {
        const std::string user = Trimmed(UserName);
        if (user.empty()) throw EOAuth2Exception("Der Benutzername/E-Mail-Adresse ist notwendig.");
        SetAccount(user);
        ApplyProviderSettings();
        // A stored token is refreshed only with AutoCallAuthenticate and a refresh token;
        // otherwise it is used as it stands. The check after the refresh catches one that left no
        // access token.
        if (!FOAuth2->AccessToken.empty()) {
            if (AutoCallAuthenticate && !FOAuth2->RefreshToken.empty() &&
                FOAuth2->RefreshAccessTokenIfRequired(FEarlierTokenRefresh))
                SaveTokens();
            if (FOAuth2->AccessToken.empty()) throw EOAuth2Exception(TokenExpiredText());
        } else {
            // A browser sign-in needs the caller's consent and the main thread. A service or
            // worker thread gets the fixed text instead.
            if (!AutoCallAuthenticate || !kv::base::EventLoop().IsMainThread()) throw EOAuth2Exception(kNoTokenInService);
            RunBrowserSignIn(user);
        }
        if (FOAuth2->AccessToken.empty()) throw EOAuth2Exception(TokenExpiredText());
        return true;
    } catch (const std::exception& e) {
        // Standard exceptions from the whole sequence, sign-in included, end as text for the
        // caller together with the result false.
        AuthErrorText = e.what();
        return false;
    }
}

std::string TSASLOAuthDM::TokenExpiredText() const {
    // A refresh the provider refused (a revoked grant) says why after the fixed text.
    if (!FOAuth2 || FOAuth2->LastError.empty()) return kTokenExpired;
    // A LastError "invalid_grant" with the description "Revoked" adds " (invalid_grant: Revoked)"
    // to the fixed text.
    return std::string(kTokenExpired) + " (" + FOAuth2->LastError + ": " + Trimmed(FOAuth2->LastError_description) + ")";
}

std::string TSASLOAuthDM::RefreshAccessTokenNow(const std::string& EMailAddress) {
    SetAccount(Trimmed(EMailAddress));
    ApplyProviderSettings();
    // Without a refresh token nothing can be renewed, and this method opens no browser.
    if (FOAuth2->RefreshToken.empty()) throw EOAuth2Exception(kTokenExpired);
    FOAuth2->AccessTokenExpiry = 0;  // the server's refusal counts as expiry
    FOAuth2->RefreshAccessTokenIfRequired(FEarlierTokenRefresh);
    // Thrown before SaveTokens, so a refresh that leaves no access token does not overwrite the
    // stored set.
    if (FOAuth2->AccessToken.empty()) throw EOAuth2Exception(TokenExpiredText());
    SaveTokens();
    return FOAuth2->AccessToken;
}

std::string TSASLOAuthDM::SupplyAccessToken() {
    // An existing authenticator is used as it is, without reading the store again; settings are
    // applied only when there is none.
    if (!FOAuth2) ApplyProviderSettings();
    if (FOAuth2->AccessToken.empty()) {
        if (!FAutoAuthenticate) throw EOAuth2Exception(kNoTokenInService);
        if (!kv::base::EventLoop().IsMainThread()) throw EOAuth2Exception("Browser support in MainThread only.");
        // The empty address keeps the account that is already set and sends no login hint.
        RunBrowserSignIn({});
    } else if (FOAuth2->RefreshAccessTokenIfRequired(FEarlierTokenRefresh)) {
        SaveTokens();
    }
    // Never hand out a token the server would refuse.
    if (FOAuth2->AccessToken.empty() || FOAuth2->IsCurrentAccessTokenExpired(FEarlierTokenRefresh))
        throw EOAuth2Exception(TokenExpiredText());
    return FOAuth2->AccessToken;
}

bool TSASLOAuthDM::LogoutAuthentication(int& LastHTTPCode, std::string& LastHTTPError) {
    ApplyProviderSettings();
    bool result = true;
    // Without a token or a logout endpoint nothing is sent: the result stays true and the caller's
    // code and error text are not changed.
    if (!FOAuth2->AccessToken.empty() && !FProviderInfo.LogoutEndpoint.empty()) {
        const TFormFields form{{"token", FOAuth2->AccessToken}, {"logout_hint", FOAuth2->IDToken}};
        const THttpReply reply = SendWithBearer("POST", FProviderInfo.LogoutEndpoint, FOAuth2->AccessToken, &form);
        result = reply.StatusCode == 200;
        LastHTTPCode = static_cast<int>(reply.StatusCode);
        LastHTTPError = StatusText(reply);
        if (!result) LastHTTPError += " Content :" + reply.Body;
    }
    // The tokens are dropped here and deleted from the store below whatever the provider answered.
    // With the registry, the result still tells of the provider's answer.
    FOAuth2->ResetTokens();
    if (FUseRegistry)
        TOAuth2Store(FRegistrySaveAccessTokenArea).DeleteToken(CurrentTokenName());
    else  // the owner's answer to the deletion is the logout's result
        result = TOAuth2EventStore(*this, FOnOAuth2OptionLoad, FOnOAuth2OptionSave)
                     .DeleteToken(CurrentTokenName(), result);
    // Reads the store again after the deletion, so the authenticator matches what is really kept
    // there.
    ApplyProviderSettings();
    return result;
}

bool TSASLOAuthDM::RevokeAuthentication(int& LastHTTPCode, std::string& LastHTTPError) {
    ApplyProviderSettings();
    // The token is copied before the logout, which clears it. Without a revoke endpoint the copy
    // is empty: the logout still takes place, but the result is false.
    const std::string token = FProviderInfo.RevokeEndpoint.empty() ? std::string() : FOAuth2->AccessToken;
    // A failed logout also ends the method here, with the logout's code and text left for the
    // caller.
    if (!LogoutAuthentication(LastHTTPCode, LastHTTPError) || token.empty()) return false;
    const TFormFields form{{"token", token}};
    const THttpReply reply = SendWithBearer("POST", FProviderInfo.RevokeEndpoint, token, &form);
    LastHTTPCode = static_cast<int>(reply.StatusCode);
    LastHTTPError = StatusText(reply);
    if (reply.StatusCode != 200) LastHTTPError += " Content :" + reply.Body;
    return reply.StatusCode == 200;
}

std::string TSASLOAuthDM::UserEMail() {
    if (!FOAuth2 || FOAuth2->AccessToken.empty()) return {};
    // The address is asked for once and kept until ApplyProviderSettings clears it. An empty
    // answer is not remembered, so the next call asks again.
    if (!FUserEMail.empty()) return FUserEMail;
    const THttpReply reply = SendWithBearer("GET", FProviderInfo.GetUserEMailEndPoint, FOAuth2->AccessToken, nullptr);
    // Parsing without exceptions turns a broken body into a discarded value, which is not an
    // object, so the result stays empty.
    const nlohmann::json answer = nlohmann::json::parse(reply.Body, nullptr, false);
    if (answer.is_object() && answer.contains("email") && answer["email"].is_string())
        FUserEMail = answer["email"].get<std::string>();
    return FUserEMail;
}

std::string TSASLOAuthDM::LastOAuth2Error() const { return FOAuth2 ? FOAuth2->LastError : std::string(); }

std::string TSASLOAuthDM::LastOAuth2Error_description() const {
    return FOAuth2 ? FOAuth2->LastError_description
                   : "No OAuth2 error description, possibly access_token, refresh_token empty or settings not complete.";
}

std::vector<std::string> TSASLOAuthDM::GetSavedTokensForApp(const std::string& AppAuthName) {
    const TOAuth2AppID id = GetOAuth2ProviderIdFromName(AppAuthName);
    std::vector<std::string> names;
    // An empty id would turn the prefix below into a bare "_", which belongs to no app.
    if (id.empty()) return names;
    // The "_" is part of the prefix so that one id cannot match a longer one: "ab" finds "ab_x"
    // but not "abc_x".
    for (std::string& name : Storage()->TokenNames())
        if (name.rfind(id + "_", 0) == 0) names.push_back(std::move(name));
    return names;
}

std::vector<std::string> TSASLOAuthDM::GetSavedClientEMailAddressesForApp(const std::string& AppAuthName) {
    std::vector<std::string> addresses;
    for (const std::string& name : GetSavedTokensForApp(AppAuthName)) addresses.push_back(OAuth2TokenNameAddress(name));
    return addresses;
}

}  // namespace kv::net
