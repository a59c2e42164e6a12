// The known OAuth2 providers with their endpoints and mail servers.
#include "oauth_net/oauth2/oauth2_provider_info.h"

#include <array>
#include <cstdio>
#include <random>

namespace kv::net {

namespace {

// Equals 4 because the user-defined enumerator comes right after the providers that have a row. It
// must stay last: a provider added behind it would not be counted and would have no place in the
// table.
constexpr auto kTemplateCount = static_cast<std::size_t>(TOAuth2ProviderType::oauth2ptUserdefined);

constexpr char kDefaultRedirectURL[] = "http://localhost";
constexpr std::uint16_t kDefaultRedirectPort = 8888;

// The addresses a provider's sign-in, token requests, logout, revocation and user e-mail answer at.
struct TEndpoints {
    const char* Authorization;
    const char* AccessToken;
    const char* Logout;
    const char* Revoke;
    const char* UserEMail;
};

// An app's default mail servers, each with its port, and how their connections begin.
struct TMailServers {
    const char* SmtpHost;
    std::int32_t SmtpPort;
    const char* PopHost;
    std::int32_t PopPort;
    const char* ImapHost;
    std::int32_t ImapPort;
    // One mode covers all three servers, so a row cannot give SMTP a different mode from POP or
    // IMAP.
    TIdUseTLS TLS;
};

// The mail ports without TLS, which a user-defined app starts from.
constexpr TMailServers kPlainMailServers{"", 25, "", 110, "", 143, TIdUseTLS::utNoTLSSupport};

// Sets every mail field of p, so nothing of an earlier server set survives. Template rows and the
// user-defined defaults both go through here.
void SetMailServers(TProviderInfo& p, const TMailServers& servers) {
    p.defaultSmtpHost = servers.SmtpHost;
    p.defaultSmtpPort = servers.SmtpPort;
    p.defaultPopHost = servers.PopHost;
    p.defaultPopPort = servers.PopPort;
    p.defaultImapHost = servers.ImapHost;
    p.defaultImapPort = servers.ImapPort;
    p.TLS = servers.TLS;
}

// A template row: every provider of the table logs in with XOAUTH2 and is redirected to port 8888.
TProviderInfo TemplateRow(const char* id, const char* name, bool builtIn, const TEndpoints& endpoints,
                          const std::string& scopes, const TMailServers& servers, bool internalBrowserSupport,
                          const char* redirectURL, const char* authorizationURLParams) {
    TProviderInfo p;
    p.ID = id;
    p.AppAuthName = name;
    p.BuiltIn = builtIn;
    p.AuthenticationType = TAuthType::XOAUTH2;
    p.AuthorizationEndpoint = endpoints.Authorization;
    p.AccessTokenEndpoint = endpoints.AccessToken;
    p.LogoutEndpoint = endpoints.Logout;
    p.RevokeEndpoint = endpoints.Revoke;
    p.GetUserEMailEndPoint = endpoints.UserEMail;
    p.Scopes = scopes;
    SetMailServers(p, servers);
    p.InternalBrowserSupport = internalBrowserSupport;
    p.redirect_url = redirectURL;
    p.redirect_port = kDefaultRedirectPort;
    p.AdditionalAuthorizationURLParams = authorizationURLParams;
    return p;
}

// Not built in: GetOAuth2ProviderInfo gives this row only when OnlyBuiltIn is false. The
// access_type=offline parameter asks Google for a refresh token, and prompt=consent shows the
// consent page at each sign-in.
TProviderInfo GMailRow() {
    return TemplateRow("{E3D895B1-2204-4AA1-8A5B-2DD5515AA873}", "Google", false,
                       {"https://accounts.google.com/o/oauth2/auth", "https://accounts.google.com/o/oauth2/token",
                        "https://www.google.com/accounts/Logout", "https://oauth2.googleapis.com/revoke",
                        "https://www.googleapis.com/oauth2/v2/userinfo"},
                       "https://mail.google.com/ openid",
                       {"smtp.gmail.com", 465, "pop.gmail.com", 995, "imap.gmail.com", 993,
                        TIdUseTLS::utUseImplicitTLS},
                       false, "http://127.0.0.1", "access_type=offline&prompt=consent");
}

constexpr char kMicrosoftUserEMailEndpoint[] = "https://outlook.office.com/api/v2.0/me/";
constexpr TMailServers kMicrosoftMailServers{"smtp.office365.com", 587, "outlook.office365.com", 995,
                                             "outlook.office365.com", 993, TIdUseTLS::utUseExplicitTLS};

// Both variants are built in and share mail servers and the user e-mail address; they differ in
// id, name, sign-in endpoints and scopes. The offline scope in each asks for a refresh token, so
// that access can be renewed without a new sign-in.
TProviderInfo MicrosoftRow(bool v2) {
    if (v2)
        return TemplateRow("{AB126FB7-4131-42D6-93C6-F949D7B8712A}",
                           "Microsoft Azure ADv2 - Geschäfts- oder Schulkonten", true,
                           {"https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
                            "https://login.microsoftonline.com/common/oauth2/v2.0/token",
                            "https://login.microsoftonline.com/common/oauth2/v2.0/logout", "",
                            kMicrosoftUserEMailEndpoint},
                           "https://outlook.office.com/IMAP.AccessAsUser.All "
                           "https://outlook.office.com/POP.AccessAsUser.All "
                           "https://outlook.office.com/SMTP.Send offline_access",
                           kMicrosoftMailServers, true, kDefaultRedirectURL, "prompt=login");
    return TemplateRow("{E17E4802-D216-4BCE-89B0-70844696C879}", "Microsoft Azure AD/Livemail - Persönliche Konten",
                       true,
                       {"https://login.live.com/oauth20_authorize.srf", "https://login.live.com/oauth20_token.srf",
                        "https://login.live.com/logout.srf", "", kMicrosoftUserEMailEndpoint},
                       "wl.imap wl.offline_access", kMicrosoftMailServers, true, kDefaultRedirectURL, "prompt=login");
}

// Endpoints and mail servers are all on the local machine. The mail ports are the plain ones, 25,
// 110 and 143, but with explicit TLS, where a connection starts in clear text and is then
// upgraded.
TProviderInfo TarnvaleRow() {
    return TemplateRow("{DD7FA978-1B56-41EF-B3B6-2000A652DD6F}", "Tarnvale", false,
                       {"http://localhost:6080/oauth2/auth", "http://localhost:6080/oauth2/token",
                        "http://localhost:6080/oauth2/logout", "", ""},
                       "IMAP.AccessAsUser.All POP.AccessAsUser.All SMTP.Send offline_access",
                       {"localhost", 25, "localhost", 110, "localhost", 143, TIdUseTLS::utUseExplicitTLS}, true,
                       kDefaultRedirectURL, "access_type=offline");
}

// The table is built once, on the first call, and C++ makes that initialization thread-safe. It
// lives until the program ends, so references to its rows stay valid.
const std::array<TProviderInfo, kTemplateCount>& Templates() {
    // The order must follow TOAuth2ProviderType, since ProviderTemplate uses the enum value as
    // index: oauth2ptMicrosoftAzureADv2 is 1 and must find MicrosoftRow(true) in second place.
    static const std::array<TProviderInfo, kTemplateCount> rows{GMailRow(), MicrosoftRow(true), MicrosoftRow(false),
                                                                TarnvaleRow()};
    return rows;
}

}  // namespace

std::string ServerTypeToText(TServerType type) {
    switch (type) {
        case TServerType::stSMTP: return "SMTP";
        case TServerType::stPOP3: return "POP3";
        case TServerType::stIMAP4: return "IMAP4";
    }
    // Reached only by a value cast from outside the enumerators.
    return {};
}

// The comparison is exact and case-sensitive, and any unknown text falls back to SMTP: "IMAP4"
// gives stIMAP4, but "imap4" gives stSMTP.
TServerType ServerTypeFromText(const std::string& text) {
    if (text == "IMAP4") return TServerType::stIMAP4;
    if (text == "POP3") return TServerType::stPOP3;
    return TServerType::stSMTP;
}

const TProviderInfo& ProviderTemplate(TOAuth2ProviderType type) {
    // The checked at() throws std::out_of_range for oauth2ptUserdefined, whose index 4 is one past
    // the last row.
    return Templates().at(static_cast<std::size_t>(type));
}

TAppAccessData BuiltInAppAccessData() { return TAppAccessData{"Microsoft", {}, {}, {}}; }

void GetOAuth2ProviderInfo(bool OnlyBuiltIn, TOAuth2ProviderType ProviderType, TProviderInfo& ProviderInfo) {
    // Clearing first matters for the user-defined path below, which sets only the mail and
    // redirect fields; ID, endpoints and scopes would otherwise keep the caller's old values.
    ProviderInfo = TProviderInfo{};
    // Keeps oauth2ptUserdefined away from ProviderTemplate, which would throw for it.
    if (ProviderType != TOAuth2ProviderType::oauth2ptUserdefined) {
        const TProviderInfo& row = ProviderTemplate(ProviderType);
        if (!OnlyBuiltIn || row.BuiltIn) {
            // A copy, so the caller may change the result without touching the shared table.
            ProviderInfo = row;
            if (ProviderInfo.redirect_url.empty()) {
                ProviderInfo.redirect_url = kDefaultRedirectURL;
                ProviderInfo.redirect_port = kDefaultRedirectPort;
            }
            return;
        }
    }
    // Also reached for a refused row: OnlyBuiltIn with oauth2ptGMail ends here with ports 25, 110
    // and 143, an empty ID and TAuthType::None.
    SetMailServers(ProviderInfo, kPlainMailServers);
    ProviderInfo.redirect_url = kDefaultRedirectURL;
    ProviderInfo.redirect_port = kDefaultRedirectPort;
}

std::vector<TOAuth2AppID> GetBuiltInAppIds() {
    std::vector<TOAuth2AppID> ids;
    for (const TProviderInfo& row : Templates())
        if (row.BuiltIn) ids.push_back(row.ID);
    return ids;
}

TOAuth2AppID NewOAuth2AppID() {
    std::random_device device;
    // Draws unsigned values because the standard does not allow character types for this
    // distribution; each result fits one byte.
    std::uniform_int_distribution<unsigned> byte(0, 255);
    unsigned char b[16];
    for (unsigned char& c : b) c = static_cast<unsigned char>(byte(device));
    // Keeps the low four bits and forces the high ones: 0xAB becomes 0x4B, so the third group of
    // the text starts with 4.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    // Forces the top two bits to 10: 0xFF becomes 0xBF, so the fourth group starts with 8, 9, A or
    // B.
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // variant 1
    // Holds 32 digits, 4 hyphens, 2 braces and the terminating zero.
    char text[39];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

}  // namespace kv::net
