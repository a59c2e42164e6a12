// Tests of one entry of the OAuth2 manager's app list and its JSON form.
#include "oauth_net/oauth2/oauth2_app.h"

#include <gtest/gtest.h>

#include <regex>

namespace kv::net {
namespace {

// Checks the JSON form of an app and the provider templates it is filled from. The JSON tests feed
// small texts to fromJSON and compare the typed fields, then send a filled template through toJSON
// and back. The provider tests pin ports, addresses and IDs that stored accounts may depend on.
// This helper accepts an ID of upper-case hex digits in braces, grouped 8-4-4-4-12, since a fresh
// ID differs from run to run.
bool IsAppID(const std::string& id) {
    static const std::regex form(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");
    return std::regex_match(id, form);
}

TEST(OAuth2AppJSON, EmptyObjectGivesTheDefaultsAndAFreshID) {
    TOAuth2App app;
    ASSERT_TRUE(app.fromJSON("{}"));
    const TProviderInfo& p = app.ProviderInfo;
    EXPECT_TRUE(IsAppID(p.ID)) << p.ID;
    EXPECT_EQ(p.AppAuthName, "");
    EXPECT_EQ(p.AuthenticationType, TAuthType::XOAUTH2);
    EXPECT_EQ(p.TLS, TIdUseTLS::utNoTLSSupport);
    EXPECT_EQ(p.defaultSmtpPort, 0);
    EXPECT_EQ(p.defaultImapPort, 0);
    EXPECT_EQ(p.redirect_url, "http://localhost");
    EXPECT_EQ(p.redirect_port, 8888);
}

// Pins the lenient and the strict side of reading: a port may be text, but "80a" falls back to
// 8888; TLS names are case-sensitive; the unknown type "PLAIN" becomes XOAUTH2.
TEST(OAuth2AppJSON, ValuesReadAsTheirKindsAllow) {
    struct Case {
        const char* json;
        std::uint16_t port;
        TIdUseTLS tls;
        TAuthType auth;
    } cases[] = {
        {R"({"redirect_port":"8080"})", 8080, TIdUseTLS::utNoTLSSupport, TAuthType::XOAUTH2},
        {R"({"redirect_port":8080,"TLS":"utUseImplicitTLS"})", 8080, TIdUseTLS::utUseImplicitTLS, TAuthType::XOAUTH2},
        {R"({"TLS":"utuseimplicittls","AuthenticationType":"OAUTHBEARER"})", 8888, TIdUseTLS::utNoTLSSupport,
         TAuthType::OAUTHBEARER},
        {R"({"redirect_port":"80a","TLS":"utUseExplicitTLS","AuthenticationType":"PLAIN"})", 8888,
         TIdUseTLS::utUseExplicitTLS, TAuthType::XOAUTH2},
    };
    for (const Case& c : cases) {
        TOAuth2App app;
        ASSERT_TRUE(app.fromJSON(c.json)) << c.json;
        EXPECT_EQ(app.ProviderInfo.redirect_port, c.port) << c.json;
        EXPECT_EQ(app.ProviderInfo.TLS, c.tls) << c.json;
        EXPECT_EQ(app.ProviderInfo.AuthenticationType, c.auth) << c.json;
    }
}

// One text is no JSON at all, the other is an object cut off after its key; both must give false,
// not an exception.
TEST(OAuth2AppJSON, NotJSONIsRefused) {
    TOAuth2App app;
    EXPECT_FALSE(app.fromJSON("AppAuthName=Mine"));
    EXPECT_FALSE(app.fromJSON(R"({"AppAuthName":)"));
}

TEST(OAuth2AppJSON, RoundTripKeepsEveryFieldButTheAccountAndIsASCII) {
    TOAuth2App app;
    GetOAuth2ProviderInfo(false, TOAuth2ProviderType::oauth2ptGMail, app.ProviderInfo);
    // Without an ID, toJSON has to make one, which the check after the call sees in the app
    // itself.
    app.ProviderInfo.ID.clear();
    // The umlaut and the line break must both leave as escapes for the ASCII check below to hold.
    app.ProviderInfo.AppAuthName = "Büro-Konto\n";
    app.ProviderInfo.AppAccessData = {"Beschreibung", "client-1", "secret-1", "anna@example.org"};
    app.ProviderInfo.AdditionalChangeAuthCodeToAccessTokenURLParams = "a=1";
    const std::string json = app.toJSON();
    EXPECT_TRUE(IsAppID(app.ProviderInfo.ID));
    // With a signed char, bytes above 127 would be negative; unsigned makes the range test mean
    // what it says.
    for (unsigned char c : json) EXPECT_TRUE(c >= 32 && c < 128) << json;
    // rfind from position 0 tests for a prefix: ID must be the first key, which holds because
    // toJSON keeps the order of writing.
    EXPECT_EQ(json.rfind(R"({"ID":")", 0), 0u) << json;

    TOAuth2App back(json);
    TProviderInfo expected = app.ProviderInfo;
    // The account address is not part of the JSON, so the expected value drops it before the
    // comparison.
    expected.AppAccessData.ClientAccountEMailAddress.clear();
    EXPECT_EQ(back.ProviderInfo, expected);
}

TEST(OAuth2Providers, TemplatesAndBuiltInApps) {
    EXPECT_EQ(GetBuiltInAppIds(), (std::vector<TOAuth2AppID>{"{AB126FB7-4131-42D6-93C6-F949D7B8712A}",
                                                             "{E17E4802-D216-4BCE-89B0-70844696C879}"}));
    TProviderInfo p;
    GetOAuth2ProviderInfo(true, TOAuth2ProviderType::oauth2ptGMail, p);  // not built in: user-defined form
    EXPECT_EQ(p.ID, "");
    EXPECT_EQ(p.defaultSmtpPort, 25);
    EXPECT_EQ(p.defaultPopPort, 110);
    EXPECT_EQ(p.defaultImapPort, 143);
    EXPECT_EQ(p.redirect_url, "http://localhost");
    EXPECT_EQ(p.redirect_port, 8888);

    GetOAuth2ProviderInfo(true, TOAuth2ProviderType::oauth2ptMicrosoftAzureADv2, p);
    EXPECT_TRUE(p.BuiltIn);
    EXPECT_EQ(p.AppAuthName, "Microsoft Azure ADv2 - Geschäfts- oder Schulkonten");
    EXPECT_EQ(p.RevokeEndpoint, "");
    EXPECT_NE(p.LogoutEndpoint, "");

    GetOAuth2ProviderInfo(false, TOAuth2ProviderType::oauth2ptTarnvale, p);
    EXPECT_EQ(p.AccessTokenEndpoint, "http://localhost:6080/oauth2/token");
    EXPECT_EQ(BuiltInAppAccessData().ClientSecret, "");
}

// Text is matched exactly, and what does not match, such as "imap4", becomes stSMTP.
TEST(OAuth2Providers, ServerTypeText) {
    EXPECT_EQ(ServerTypeToText(TServerType::stIMAP4), "IMAP4");
    EXPECT_EQ(ServerTypeFromText("IMAP4"), TServerType::stIMAP4);
    EXPECT_EQ(ServerTypeFromText("POP3"), TServerType::stPOP3);
    EXPECT_EQ(ServerTypeFromText("imap4"), TServerType::stSMTP);
}

}  // namespace
}  // namespace kv::net
