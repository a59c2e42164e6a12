// The stored tokens of each account at each app.
#include "oauth_net/oauth2/oauth2_store.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "base/registry_ini_file.h"
#include "oauth_net/oauth2/oauth2_secret_store.h"

namespace kv::net {

namespace {

using kv::base::TStringList;
using kv::base::TTheRegIniFile;

// Keeps user-defined OAuth2 apps and token sets between runs, split over two places. The registry
// area holds what may be listed, the apps' JSON and the token names, while client secrets and
// token sets go to SecretStore() under names derived from the app id. Saving an app therefore
// strips its secret from the JSON and loading puts it back. Token sets are stamped when they are
// saved and checked for completeness and age when they are read.
constexpr char kAppsSection[] = "Apps";
constexpr char kTokensSection[] = "mailaccessTokens";
// The average month of a 365.25-day year: 365.25 / 12 = 30.4375.
constexpr double kDaysPerMonth = 30.4375;
constexpr int kTokenLifeMonths = 6;  // a set this many whole months old is dropped

// Shares the secret store with the token sets; the differing endings, "_ClientSecret" and
// "_Token", keep the names apart.
std::string ClientSecretName(const TOAuth2AppID& appId) { return appId + "_ClientSecret"; }

TTheRegIniFile Registry(const std::string& area, const char* section) {
    TTheRegIniFile reg;
    reg.SetRegKey(kv::base::HKEY_CURRENT_USER);
    reg.SetArea(area);
    reg.SetSection(section);
    return reg;
}

std::vector<std::string> ValueNames(TTheRegIniFile& reg) {
    TStringList names;
    reg.ReadSectionValues(names);
    std::vector<std::string> result;
    for (int i = 0; i < names.Count(); ++i) result.push_back(names[i]);
    return result;
}

}  // namespace

std::string OAuth2TokenName(const TOAuth2AppID& appId, const std::string& eMailAddress) {
    return appId + "_" + eMailAddress + "_Token";
}

std::string OAuth2TokenNameAddress(const std::string& tokenName) {
    const auto first = tokenName.find('_');
    const auto last = tokenName.rfind('_');
    // With no "_" or just one there is nothing between the two, and the address is empty.
    if (first == std::string::npos || last <= first) return {};
    return tokenName.substr(first + 1, last - first - 1);
}

std::vector<std::unique_ptr<TOAuth2App>> TOAuth2Store::LoadApps() {
    TTheRegIniFile reg = Registry(FArea, kAppsSection);
    std::vector<std::unique_ptr<TOAuth2App>> apps;
    for (const std::string& name : ValueNames(reg)) {
        const std::string json = reg.RStr(name, "");
        if (json.empty()) continue;
        auto app = std::make_unique<TOAuth2App>();
        // One unreadable entry is skipped and the rest still load.
        if (!app->fromJSON(json)) continue;
        if (auto secret = SecretStore().Lookup(ClientSecretName(app->ProviderInfo.ID)))
            app->ProviderInfo.AppAccessData.ClientSecret = *secret;
        apps.push_back(std::move(app));
    }
    return apps;
}

void TOAuth2Store::SaveApps(const std::vector<std::pair<int, TOAuth2App*>>& userApps) {
    TTheRegIniFile reg = Registry(FArea, kAppsSection);
    // Emptied first, so positions that are no longer passed in disappear.
    reg.EraseSection(false);
    for (const auto& [position, app] : userApps) {
        // Must run before AssignTo, so that the copy and the secret's name carry the same id as
        // the caller's app.
        app->toJSON();  // gives an app without id its id
        TOAuth2App stored;
        app->AssignTo(stored);
        // Cleared in the copy only; the caller's app keeps its secret for the lines below.
        stored.ProviderInfo.AppAccessData.ClientSecret.clear();
        reg.WStr(std::to_string(position), stored.toJSON());
        const std::string& secret = app->ProviderInfo.AppAccessData.ClientSecret;
        // An empty secret removes the stored one, else the next LoadApps would bring the old
        // secret back.
        if (secret.empty())
            SecretStore().Clear(ClientSecretName(stored.ProviderInfo.ID));
        else
            SecretStore().Store(ClientSecretName(stored.ProviderInfo.ID), secret);
    }
}

// SaveApps does not touch the secrets of apps left out of its list, so a removed app's secret is
// deleted through here.
void TOAuth2Store::DeleteClientSecret(const TOAuth2AppID& appId) { SecretStore().Clear(ClientSecretName(appId)); }

std::string OAuth2TokenSetJSON(TOAuth2TokenSet tokens) {
    // The set was passed by value, so the stamp does not reach the caller's own.
    tokens.lastTokenRefresh = kv::base::Now();
    // The ordered type keeps the keys as inserted; the plain json type would sort them.
    nlohmann::ordered_json json;
    json["accessToken"] = tokens.accessToken;
    json["refreshToken"] = tokens.refreshToken;
    json["accessTokenExpiry"] = tokens.accessTokenExpiry;
    json["lastTokenRefresh"] = tokens.lastTokenRefresh;
    json["scope"] = tokens.scope;
    return json.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<TOAuth2TokenSet> ParseOAuth2TokenSet(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    for (const char* key : {"lastTokenRefresh", "accessToken", "refreshToken", "accessTokenExpiry"})
        if (!json.contains(key)) return std::nullopt;
    // The keys exist by now, but a value of the wrong type makes get() throw, which also counts as
    // no token set.
    try {
        TOAuth2TokenSet tokens;
        tokens.accessToken = json.at("accessToken").get<std::string>();
        tokens.refreshToken = json.at("refreshToken").get<std::string>();
        tokens.accessTokenExpiry = json.at("accessTokenExpiry").get<double>();
        tokens.lastTokenRefresh = json.at("lastTokenRefresh").get<double>();
        // A missing scope is accepted only when the access token is empty.
        if (!tokens.accessToken.empty() && !json.contains("scope")) return std::nullopt;
        tokens.scope = json.value("scope", "");
        // Counts whole months: 182 days / 30.4375 = 5.98 gives 5 and the set is kept, 183 days
        // give 6.01, so 6, and it is dropped.
        const double months = std::floor((kv::base::Now() - tokens.lastTokenRefresh) / kDaysPerMonth);
        if (months >= kTokenLifeMonths) return std::nullopt;
        return tokens;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::optional<TOAuth2TokenSet> TOAuth2Store::LoadToken(const std::string& tokenName) {
    const std::optional<std::string> text = SecretStore().Lookup(tokenName);
    return text ? ParseOAuth2TokenSet(*text) : std::nullopt;
}

void TOAuth2Store::SaveToken(const std::string& tokenName, TOAuth2TokenSet tokens) {
    SecretStore().Store(tokenName, OAuth2TokenSetJSON(std::move(tokens)));
    TTheRegIniFile reg = Registry(FArea, kTokensSection);
    // The value stays empty, as only its name matters: TokenNames reads the list from here.
    reg.WStr(tokenName, "");
}

bool TOAuth2Store::DeleteToken(const std::string& tokenName) {
    const bool cleared = SecretStore().Clear(tokenName);
    TTheRegIniFile reg = Registry(FArea, kTokensSection);
    reg.DeleteValue(tokenName);
    // Tells how the secret store fared; the name leaves the list in either case.
    return cleared;
}

std::vector<std::string> TOAuth2Store::TokenNames() {
    TTheRegIniFile reg = Registry(FArea, kTokensSection);
    return ValueNames(reg);
}

}  // namespace kv::net
