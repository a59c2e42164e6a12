// One entry of the OAuth2 manager's app list and its JSON form.
#include "oauth_net/oauth2/oauth2_app.h"

#include <nlohmann/json.hpp>

namespace kv::net {

namespace {

using nlohmann::json;

// Converts one app's provider settings to and from a flat JSON object. fromJSON and toJSON share
// the key names, so a key changed on one side must be changed on the other. Reading goes through
// typed lookups that fall back when a value is missing or of the wrong kind, so one bad field does
// not spoil the rest. The names below are indexed by the numeric value of TIdUseTLS, so their
// order has to follow that enum.
const char* const kTLSNames[] = {"utNoTLSSupport", "utUseImplicitTLS", "utUseRequireTLS", "utUseExplicitTLS"};

// The fallback stands in for a missing key or a value of another kind; an empty string in the JSON
// is returned as it is.
std::string StringOf(const json& object, const char* key, std::string fallback = {}) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Numbers are also read from text of decimal digits: the configuration dialog writes ports as text.
std::int64_t NumberOf(const json& object, const char* key, std::int64_t fallback) {
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_string()) {
        const std::string text = it->get<std::string>();
        // Fewer than ten digits keeps the value at 999999999 or below, which fits std::int32_t and
        // cannot make stoll throw. "8080" gives 8080; "80a", "-1" and an empty text give the
        // fallback.
        if (!text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == std::string::npos)
            return std::stoll(text);
    }
    return fallback;
}

// Strict: the text "true" or the number 1 counts as false, like a missing key.
bool BoolOf(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

bool TOAuth2App::fromJSON(const std::string& text) {
    // Starting from a blank ProviderInfo keeps values of an earlier app from surviving where the
    // JSON has no key for them.
    ProviderInfo = TProviderInfo{};
    TProviderInfo& p = ProviderInfo;
    p.AuthenticationType = TAuthType::XOAUTH2;
    p.redirect_url = "http://localhost";
    p.redirect_port = 8888;
    bool parsed = true;
    // The last argument turns exceptions off, so bad text comes back as a discarded value. An
    // empty object then takes its place: the lookups below still run and leave an app of defaults
    // with a new ID, while the result is false.
    json object = json::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
        parsed = false;
        object = json::object();
    }
    p.ID = StringOf(object, "ID");
    p.AppAuthName = StringOf(object, "AppAuthName");
    p.BuiltIn = BoolOf(object, "BuiltIn");
    if (StringOf(object, "AuthenticationType") == "OAUTHBEARER") p.AuthenticationType = TAuthType::OAUTHBEARER;
    p.AuthorizationEndpoint = StringOf(object, "AuthorizationEndpoint");
    p.AccessTokenEndpoint = StringOf(object, "AccessTokenEndpoint");
    p.LogoutEndpoint = StringOf(object, "LogoutEndpoint");
    p.RevokeEndpoint = StringOf(object, "RevokeEndpoint");
    p.GetUserEMailEndPoint = StringOf(object, "GetUserEMailEndPoint");
    p.AppAccessData.Description = StringOf(object, "AppAccessData_Description");
    p.AppAccessData.ClientID = StringOf(object, "AppAccessData_ClientID");
    p.AppAccessData.ClientSecret = StringOf(object, "AppAccessData_ClientSecret");
    p.Scopes = StringOf(object, "Scopes");
    p.defaultSmtpHost = StringOf(object, "defaultSmtpHost");
    p.defaultSmtpPort = static_cast<std::int32_t>(NumberOf(object, "defaultSmtpPort", 0));
    p.defaultPopHost = StringOf(object, "defaultPopHost");
    p.defaultPopPort = static_cast<std::int32_t>(NumberOf(object, "defaultPopPort", 0));
    p.defaultImapHost = StringOf(object, "defaultImapHost");
    p.defaultImapPort = static_cast<std::int32_t>(NumberOf(object, "defaultImapPort", 0));
    // Names are compared exactly; an unknown one leaves the TLS value TProviderInfo starts with.
    const std::string tls = StringOf(object, "TLS");
    for (std::size_t i = 0; i < std::size(kTLSNames); ++i)
        if (tls == kTLSNames[i]) p.TLS = static_cast<TIdUseTLS>(i);
    p.InternalBrowserSupport = BoolOf(object, "InternalBrowserSupport");
    p.redirect_url = StringOf(object, "redirect_url", "http://localhost");
    const std::int64_t port = NumberOf(object, "redirect_port", 8888);
    // The range test comes before the cast, since 65537 cut to 16 bits would become 1.
    p.redirect_port = port > 0 && port <= 65535 ? static_cast<std::uint16_t>(port) : 8888;
    p.AdditionalAuthorizationURLParams = StringOf(object, "AdditionalAuthorizationURLParams");
    p.AdditionalChangeAuthCodeToAccessTokenURLParams = StringOf(object, "AdditionalChangeAuthCodeToAccessTokenURLParams");
    if (p.ID.empty()) p.ID = NewOAuth2AppID();
    return parsed;
}

// Not const: a new ID is stored in ProviderInfo, so a caller that needs the ID must read it after
// this call.
std::string TOAuth2App::toJSON() {
    TProviderInfo& p = ProviderInfo;
    if (p.ID.empty()) p.ID = NewOAuth2AppID();
    // ordered_json keeps the keys in the order they are written.
    nlohmann::ordered_json o;
    o["ID"] = p.ID;
    o["AppAuthName"] = p.AppAuthName;
    o["BuiltIn"] = p.BuiltIn;
    if (p.AuthenticationType == TAuthType::XOAUTH2) o["AuthenticationType"] = "XOAUTH2";
    if (p.AuthenticationType == TAuthType::OAUTHBEARER) o["AuthenticationType"] = "OAUTHBEARER";
    o["AuthorizationEndpoint"] = p.AuthorizationEndpoint;
    o["AccessTokenEndpoint"] = p.AccessTokenEndpoint;
    o["LogoutEndpoint"] = p.LogoutEndpoint;
    o["RevokeEndpoint"] = p.RevokeEndpoint;
    o["GetUserEMailEndPoint"] = p.GetUserEMailEndPoint;
    // ClientAccountEMailAddress, also in AppAccessData, is not written, so it does not survive a
    // round trip.
    o["AppAccessData_Description"] = p.AppAccessData.Description;
    o["AppAccessData_ClientID"] = p.AppAccessData.ClientID;
    o["AppAccessData_ClientSecret"] = p.AppAccessData.ClientSecret;
    o["Scopes"] = p.Scopes;
    o["defaultSmtpHost"] = p.defaultSmtpHost;
    o["defaultSmtpPort"] = p.defaultSmtpPort;
    o["defaultPopHost"] = p.defaultPopHost;
    o["defaultPopPort"] = p.defaultPopPort;
    o["defaultImapHost"] = p.defaultImapHost;
    o["defaultImapPort"] = p.defaultImapPort;
    o["TLS"] = kTLSNames[static_cast<std::size_t>(p.TLS)];
    o["InternalBrowserSupport"] = p.InternalBrowserSupport;
    o["redirect_url"] = p.redirect_url;
    o["redirect_port"] = p.redirect_port;
    o["AdditionalAuthorizationURLParams"] = p.AdditionalAuthorizationURLParams;
    o["AdditionalChangeAuthCodeToAccessTokenURLParams"] = p.AdditionalChangeAuthCodeToAccessTokenURLParams;
    // ensure_ascii writes every character above 127 as \uXXXX; invalid UTF-8 is replaced, not thrown.
    return o.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace kv::net
