#include "oauth_net/oauth2/oauth2_provider_info.h"

#include <array>
#include <cstdio>
#include <random>

namespace kv::net {

namespace {

constexpr auto kTemplateCount = static_cast<std::size_t>(TOAuth2ProviderType::oauth2ptUserdefined);

const std::string kMicrosoftScopes =
    "https://outlook.office.com/IMAP.AccessAsUser.All https://outlook.office.com/POP.AccessAsUser.All "
    "https://outlook.office.com/SMTP.Send offline_access";

TProviderInfo GMailRow() {
    TProviderInfo p;
    p.ID = "{E3D895B1-2204-4AA1-8A5B-2DD5515AA873}";
    p.AppAuthName = "Google";
    p.AuthenticationType = TAuthType::XOAUTH2;
    p.AuthorizationEndpoint = "https://accounts.google.com/o/oauth2/auth";
    p.AccessTokenEndpoint = "https://accounts.google.com/o/oauth2/token";
    p.LogoutEndpoint = "https://www.google.com/accounts/Logout";
    p.RevokeEndpoint = "https://oauth2.googleapis.com/revoke";
    p.GetUserEMailEndPoint = "https://www.googleapis.com/oauth2/v2/userinfo";
    p.Scopes = "https://mail.google.com/ openid";
    p.defaultSmtpHost = "smtp.gmail.com";
    p.defaultSmtpPort = 465;
    p.defaultPopHost = "pop.gmail.com";
    p.defaultPopPort = 995;
    p.defaultImapHost = "imap.gmail.com";
    p.defaultImapPort = 993;
    p.TLS = TIdUseTLS::utUseImplicitTLS;
    p.redirect_url = "http://127.0.0.1";
    p.redirect_port = 8888;
    p.AdditionalAuthorizationURLParams = "access_type=offline&prompt=consent";
    return p;
}

TProviderInfo MicrosoftRow(bool v2) {
    TProviderInfo p;
    p.BuiltIn = true;
    p.AuthenticationType = TAuthType::XOAUTH2;
    if (v2) {
        p.ID = "{AB126FB7-4131-42D6-93C6-F949D7B8712A}";
        p.AppAuthName = "Microsoft Azure ADv2 - Geschäfts- oder Schulkonten";
        p.AuthorizationEndpoint = "https://login.microsoftonline.com/common/oauth2/v2.0/authorize";
        p.AccessTokenEndpoint = "https://login.microsoftonline.com/common/oauth2/v2.0/token";
        p.LogoutEndpoint = "https://login.microsoftonline.com/common/oauth2/v2.0/logout";
        p.Scopes = kMicrosoftScopes;
    } else {
        p.ID = "{E17E4802-D216-4BCE-89B0-70844696C879}";
        p.AppAuthName = "Microsoft Azure AD/Livemail - Persönliche Konten";
        p.AuthorizationEndpoint = "https://login.live.com/oauth20_authorize.srf";
        p.AccessTokenEndpoint = "https://login.live.com/oauth20_token.srf";
        p.LogoutEndpoint = "https://login.live.com/logout.srf";
        p.Scopes = "wl.imap wl.offline_access";
    }
    p.GetUserEMailEndPoint = "https://outlook.office.com/api/v2.0/me/";
    p.defaultSmtpHost = "smtp.office365.com";
    p.defaultSmtpPort = 587;
    p.defaultPopHost = "outlook.office365.com";
    p.defaultPopPort = 995;
    p.defaultImapHost = "outlook.office365.com";
    p.defaultImapPort = 993;
    p.TLS = TIdUseTLS::utUseExplicitTLS;
    p.InternalBrowserSupport = true;
    p.redirect_url = "http://localhost";
    p.redirect_port = 8888;
    p.AdditionalAuthorizationURLParams = "prompt=login";
    return p;
}

TProviderInfo TarnvaleRow() {
    TProviderInfo p;
    p.ID = "{DD7FA978-1B56-41EF-B3B6-2000A652DD6F}";
    p.AppAuthName = "Tarnvale";
    p.AuthenticationType = TAuthType::XOAUTH2;
    p.AuthorizationEndpoint = "http://localhost:6080/oauth2/auth";
    p.AccessTokenEndpoint = "http://localhost:6080/oauth2/token";
    p.LogoutEndpoint = "http://localhost:6080/oauth2/logout";
    p.Scopes = "IMAP.AccessAsUser.All POP.AccessAsUser.All SMTP.Send offline_access";
    p.defaultSmtpHost = p.defaultPopHost = p.defaultImapHost = "localhost";
    p.defaultSmtpPort = 25;
    p.defaultPopPort = 110;
    p.defaultImapPort = 143;
    p.TLS = TIdUseTLS::utUseExplicitTLS;
    p.InternalBrowserSupport = true;
    p.redirect_url = "http://localhost";
    p.redirect_port = 8888;
    p.AdditionalAuthorizationURLParams = "access_type=offline";
    return p;
}

const std::array<TProviderInfo, kTemplateCount>& Templates() {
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
    return {};
}

TServerType ServerTypeFromText(const std::string& text) {
    if (text == "IMAP4") return TServerType::stIMAP4;
    if (text == "POP3") return TServerType::stPOP3;
    return TServerType::stSMTP;
}

const TProviderInfo& ProviderTemplate(TOAuth2ProviderType type) {
    return Templates().at(static_cast<std::size_t>(type));
}

TAppAccessData BuiltInAppAccessData() { return TAppAccessData{"Microsoft", {}, {}, {}}; }

void GetOAuth2ProviderInfo(bool OnlyBuiltIn, TOAuth2ProviderType ProviderType, TProviderInfo& ProviderInfo) {
    ProviderInfo = TProviderInfo{};
    if (ProviderType != TOAuth2ProviderType::oauth2ptUserdefined) {
        const TProviderInfo& row = ProviderTemplate(ProviderType);
        if (!OnlyBuiltIn || row.BuiltIn) {
            ProviderInfo = row;
            if (ProviderInfo.redirect_url.empty()) {
                ProviderInfo.redirect_url = "http://localhost";
                ProviderInfo.redirect_port = 8888;
            }
            return;
        }
    }
    ProviderInfo.defaultSmtpPort = 25;
    ProviderInfo.defaultPopPort = 110;
    ProviderInfo.defaultImapPort = 143;
    ProviderInfo.redirect_url = "http://localhost";
    ProviderInfo.redirect_port = 8888;
}

std::vector<TOAuth2AppID> GetBuiltInAppIds() {
    std::vector<TOAuth2AppID> ids;
    for (const TProviderInfo& row : Templates())
        if (row.BuiltIn) ids.push_back(row.ID);
    return ids;
}

TOAuth2AppID NewOAuth2AppID() {
    std::random_device device;
    std::uniform_int_distribution<unsigned> byte(0, 255);
    unsigned char b[16];
    for (unsigned char& c : b) c = static_cast<unsigned char>(byte(device));
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // variant 1
    char text[39];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

}  // namespace kv::net
