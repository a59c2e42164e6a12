#pragma once

#include <string>

#include "base/oauth2_types.h"

namespace kv::mail {

// Where the SMTP transport gets OAuth2 access tokens for XOAUTH2. The OAuth2 manager implements it;
// it never starts an interactive sign-in from here (the page's account settings do that).
class IOAuth2TokenSource {
public:
    virtual ~IOAuth2TokenSource() = default;
    // False when no OAuth2 app with this id is set up.
    virtual bool HasApp(const base::TOAuth2AppID& appId) = 0;
    // A valid access token of the app for the user, refreshed when it is due; false with a text for
    // the user when there is none.
    virtual bool AccessToken(const base::TOAuth2AppID& appId, const std::string& username, std::string& token,
                             std::string& errorText) = 0;
    // A new access token in place of one the mail server refused, by the stored refresh token;
    // false with a text when none can be had.
    virtual bool RefreshedAccessToken(const base::TOAuth2AppID&, const std::string&, std::string&,
                                      std::string&) {
        return false;
    }
};

// The source while the program has no OAuth2 manager: it knows no app.
class TNoOAuth2Apps : public IOAuth2TokenSource {
public:
    bool HasApp(const base::TOAuth2AppID&) override { return false; }
    bool AccessToken(const base::TOAuth2AppID&, const std::string&, std::string&, std::string&) override {
        return false;
    }
};

// A token known beforehand, for one app id.
class TFixedOAuth2Token : public IOAuth2TokenSource {
public:
    TFixedOAuth2Token(base::TOAuth2AppID appId, std::string token)
        : FAppId(std::move(appId)), FToken(std::move(token)) {}
    bool HasApp(const base::TOAuth2AppID& appId) override { return appId == FAppId; }
    bool AccessToken(const base::TOAuth2AppID& appId, const std::string&, std::string& token,
                     std::string&) override {
        token = FToken;
        return appId == FAppId;
    }

private:
    base::TOAuth2AppID FAppId;
    std::string FToken;
};

}  // namespace kv::mail
