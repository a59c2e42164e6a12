#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "oauth_net/oauth2/oauth2_app.h"

namespace kv::net {

// One account's tokens at one app.
struct TOAuth2TokenSet {
    std::string accessToken;
    std::string refreshToken;
    kv::base::TDateTime accessTokenExpiry = 0;  // local time; 0 for none
    kv::base::TDateTime lastTokenRefresh = 0;   // when the set was saved
    std::string scope;
};

// The name a token set is kept under: app id + "_" + account address + "_Token".
std::string OAuth2TokenName(const TOAuth2AppID& appId, const std::string& eMailAddress);
// The account address of a token name: the text between its first and its last "_".
std::string OAuth2TokenNameAddress(const std::string& tokenName);

// The stored form of a token set (keys in this order: "accessToken", "refreshToken",
// "accessTokenExpiry", "lastTokenRefresh", "scope"), stamped with the current time as
// lastTokenRefresh.
std::string OAuth2TokenSetJSON(TOAuth2TokenSet tokens);
// Empty when the text is no JSON object, lacks a key or was saved more than five months ago.
std::optional<TOAuth2TokenSet> ParseOAuth2TokenSet(const std::string& text);

// Where a manager keeps the user-defined apps and the token sets between runs.
class TOAuth2Storage {
public:
    virtual ~TOAuth2Storage() = default;
    // The stored user-defined apps in stored order.
    virtual std::vector<std::unique_ptr<TOAuth2App>> LoadApps() = 0;
    // Replaces the stored apps: each app under its position in the manager's list.
    virtual void SaveApps(const std::vector<std::pair<int, TOAuth2App*>>& userApps) = 0;
    virtual std::optional<TOAuth2TokenSet> LoadToken(const std::string& tokenName) = 0;
    virtual void SaveToken(const std::string& tokenName, TOAuth2TokenSet tokens) = 0;
    virtual bool DeleteToken(const std::string& tokenName) = 0;
    virtual std::vector<std::string> TokenNames() = 0;
};

// The OAuth2 data kept between runs, below one registry area: section "Apps" holds the user-defined
// apps as JSON with the client secret left out; section "mailaccessTokens" lists the token names.
// Client secrets and token sets themselves live in the secret store. Nothing here raises: data
// that cannot be read is absent.
class TOAuth2Store : public TOAuth2Storage {
public:
    explicit TOAuth2Store(std::string area) : FArea(std::move(area)) {}

    // Client secrets filled in from the secret store.
    std::vector<std::unique_ptr<TOAuth2App>> LoadApps() override;
    void SaveApps(const std::vector<std::pair<int, TOAuth2App*>>& userApps) override;
    void DeleteClientSecret(const TOAuth2AppID& appId);

    // Empty when absent, unreadable, incomplete or saved more than five months ago.
    std::optional<TOAuth2TokenSet> LoadToken(const std::string& tokenName) override;
    void SaveToken(const std::string& tokenName, TOAuth2TokenSet tokens) override;
    bool DeleteToken(const std::string& tokenName) override;
    std::vector<std::string> TokenNames() override;

private:
    std::string FArea;
};

}  // namespace kv::net
