#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/oauth2_types.h"

namespace kv::net {

using kv::base::TOAuth2AppID;

// The SASL mechanism a mail client logs in with.
enum class TAuthType : std::uint8_t { None, XOAUTH2, OAUTHBEARER };

// The provider templates; the first four index the template table.
enum class TOAuth2ProviderType : std::uint8_t {
    oauth2ptGMail,
    oauth2ptMicrosoftAzureADv2,
    oauth2ptMicrosoftAzureAD,
    oauth2ptTarnvale,
    oauth2ptUserdefined
};

enum class TServerType : std::uint8_t { stSMTP, stPOP3, stIMAP4 };
std::string ServerTypeToText(TServerType type);
TServerType ServerTypeFromText(const std::string& text);

// TLS mode of an app's default mail servers.
enum class TIdUseTLS : std::uint8_t { utNoTLSSupport, utUseImplicitTLS, utUseRequireTLS, utUseExplicitTLS };

struct TAppAccessData {
    std::string Description;
    std::string ClientID;
    std::string ClientSecret;
    std::string ClientAccountEMailAddress;  // the account being served; never stored with the app

    bool operator==(const TAppAccessData&) const = default;
};

// One OAuth2 app: a provider's endpoints, the client registered there, and default mail servers.
struct TProviderInfo {
    TOAuth2AppID ID;
    std::string AppAuthName;
    bool BuiltIn = false;
    TAuthType AuthenticationType = TAuthType::None;
    std::string AuthorizationEndpoint;
    std::string AccessTokenEndpoint;
    std::string LogoutEndpoint;
    std::string RevokeEndpoint;
    std::string GetUserEMailEndPoint;
    TAppAccessData AppAccessData;
    std::string Scopes;
    std::string defaultSmtpHost;
    std::int32_t defaultSmtpPort = 0;
    std::string defaultPopHost;
    std::int32_t defaultPopPort = 0;
    std::string defaultImapHost;
    std::int32_t defaultImapPort = 0;
    TIdUseTLS TLS = TIdUseTLS::utNoTLSSupport;
    bool InternalBrowserSupport = false;
    std::string redirect_url;
    std::uint16_t redirect_port = 0;
    std::string AdditionalAuthorizationURLParams;
    std::string AdditionalChangeAuthCodeToAccessTokenURLParams;

    bool operator==(const TProviderInfo&) const = default;
};

// The fixed template row of a provider type; oauth2ptUserdefined has none.
const TProviderInfo& ProviderTemplate(TOAuth2ProviderType type);

// The client data of the built-in apps. The program is registered with no provider, so the client id
// is empty until one is entered; no client secret ships with the program.
TAppAccessData BuiltInAppAccessData();

// Clears ProviderInfo and fills it from the template of ProviderType (the user-defined defaults for
// oauth2ptUserdefined, and for a row that is not built in when OnlyBuiltIn).
void GetOAuth2ProviderInfo(bool OnlyBuiltIn, TOAuth2ProviderType ProviderType, TProviderInfo& ProviderInfo);

// The ids of the built-in template rows in table order.
std::vector<TOAuth2AppID> GetBuiltInAppIds();

// A fresh app id: a random GUID in braces with upper-case digits.
TOAuth2AppID NewOAuth2AppID();

}  // namespace kv::net
