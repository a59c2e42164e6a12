// The OAuth2 authorization code flow: sign-in, token exchange and renewal.
#include "oauth_net/oauth2/oauth2_authenticator.h"

#include <nettle/sha2.h>
#include <sys/random.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/message_box.h"
#include "oauth_net/net/http_transfer.h"
#include "oauth_net/oauth2/oauth2_form.h"

namespace kv::net {

namespace {

using nlohmann::json;

// Carries one sign-in from random state to usable tokens and later renews them. StartSignIn makes
// the state and verifier, AuthorizationRequestURI puts them into the browser address, and once the
// caller has set AuthCode, ChangeAuthCodeToAccesToken trades it for tokens. After that
// RefreshAccessTokenIfRequired keeps the access token fresh. The steps share the public fields of
// the object, so their order matters, and no lock guards them here. Date-times count in days, so
// seconds are divided by this constant: 3600 s become about 0.0417.
constexpr double kSecondsPerDay = 86400.0;

// Base64 in the URL alphabet without padding or line breaks, so the text needs no escaping in a
// query. 32 bytes give 43 characters.
std::string Base64URL(std::string_view bytes) {
    std::string text = kv::base::Base64Encode(bytes);
    std::erase_if(text, [](char c) { return c == '=' || c == '\r' || c == '\n'; });
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    return text;
}

std::string RandomToken(std::size_t bytes) {
    std::string random(bytes, '\0');
    // A failure (-1) and a short read both differ from the wanted size, so a partly filled buffer
    // is not used as a token.
    if (getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size()))
        throw EOAuth2Exception("no random numbers for the sign-in");
    return Base64URL(random);
}

// Shared by the code exchange and the refresh. Both judge the outcome by the JSON in the body,
// where a token endpoint also reports its errors.
THttpReply PostForm(const std::string& url, const TFormFields& fields) {
    THttpRequest request;
    request.Method = "POST";
    request.URL = url;
    request.HasBody = true;
    request.Body = JoinFormFields(fields);
    request.Headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
    request.ConnectTimeoutMs = 60000;
    request.TransferTimeoutMs = 90000;
    request.MaxBodyBytes = OAuth2ReplyBodyLimit;
    return PerformHttpTransfer(request);
}

// A value that is no string is returned as its JSON text, so an error code sent as the number 400
// reads "400".
std::string Text(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// expires_in as the program's date-time; -1 when the value is not a number, nothing when absent.
bool ExpiresIn(const json& object, long long& seconds) {
    auto it = object.find("expires_in");
    if (it == object.end()) return false;
    // Set before the kinds are tried, so a value such as "soon" or 3.5 leaves -1 while the result
    // still says the key was there.
    seconds = -1;
    if (it->is_number_integer()) seconds = it->get<long long>();
    if (it->is_string()) {
        const std::string text = it->get<std::string>();
        if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) seconds = std::stoll(text);
    }
    return true;
}

}  // namespace

// The hash runs over the characters of the verifier as sent, not over the random bytes behind
// them, because the server hashes the text it receives.
std::string PKCEChallenge(const std::string& codeVerifier) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, codeVerifier.size(), reinterpret_cast<const std::uint8_t*>(codeVerifier.data()));
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    return Base64URL(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string RedactedResponse(const std::string& responseBody) {
    json object = json::parse(responseBody, nullptr, false);
    // Tokens in any other form (form-encoded, as some providers answer, or in a text) cannot be told
    // from the rest: such an answer is described, never quoted.
    if (!object.is_object()) return "(no JSON object, " + std::to_string(responseBody.size()) + " bytes)";
    // The key stays and its value goes, so an error text still shows which tokens the provider
    // sent.
    for (const char* key : {"access_token", "refresh_token", "id_token", "code"})
        if (object.contains(key)) object[key] = "***";
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Call this before AuthorizationRequestURI, and not again until the code has been exchanged: a new
// verifier would no longer match the challenge already sent. 24 bytes give 32 characters; 48 give
// 64, within the 43 to 128 that PKCE allows.
void TEnhancedOAuth2Authenticator::StartSignIn() {
    LocalState = RandomToken(24);
    CodeVerifier = RandomToken(48);
}

std::string TEnhancedOAuth2Authenticator::AuthorizationRequestURI() const {
    TFormFields fields{{"response_type", "code"}, {"client_id", ClientID}, {"redirect_uri", RedirectionEndpoint}};
    if (!Scope.empty()) fields.emplace_back("scope", Scope);
    fields.emplace_back("state", LocalState);
    // The challenge goes out now and the verifier only with the code, which ties the exchange to
    // the program that began the sign-in.
    if (!CodeVerifier.empty()) {
        fields.emplace_back("code_challenge", PKCEChallenge(CodeVerifier));
        fields.emplace_back("code_challenge_method", "S256");
    }
    return AddQueryFields(AuthorizationEndpoint, fields);
}

// Needs AuthCode, and RedirectionEndpoint unchanged since the authorization request, because the
// server compares the two redirect addresses. If it throws, AuthCode and CodeVerifier keep their
// values; they are cleared at the end of a successful exchange.
void TEnhancedOAuth2Authenticator::ChangeAuthCodeToAccesToken() {
    if (AuthCode.empty())
        throw EOAuth2Exception("OAuth2-Autorisierungscode wird vor dem Ändern in ein Zugriffs-Token benötigt.");
    LastError.clear();
    LastError_description.clear();
    // The app's extra parameters go into the query of the address, not into the form body.
    const std::string url =
        AddQueryFields(AccessTokenEndpoint, ExtraURLParams(AdditionalChangeAuthCodeToAccessTokenURLParams));
    TFormFields fields{{"grant_type", "authorization_code"},
                       {"code", AuthCode},
                       {"client_id", ClientID},
                       {"client_secret", ClientSecret},
                       {"redirect_uri", RedirectionEndpoint}};
    if (!CodeVerifier.empty()) fields.emplace_back("code_verifier", CodeVerifier);
    const THttpReply reply = PostForm(url, fields);
    // Parsing does not throw; a body that is no JSON object, such as an HTML error page, counts as
    // an empty object, so no field is taken from it.
    const json object = json::parse(reply.Body, nullptr, false);
    const json response = object.is_object() ? object : json::object();

    // Both error fields are stored before the throw, so the caller can still read them afterwards.
    LastError = Text(response, "error");
    if (response.contains("error_description")) {
        LastError_description = Text(response, "error_description");
        throw EOAuth2Exception("error_description: " + LastError_description + "; error: " + LastError);
    }
    if (response.contains("access_token")) AccessToken = Text(response, "access_token");
    if (response.contains("refresh_token")) RefreshToken = Text(response, "refresh_token");
    if (response.contains("id_token")) IDToken = Text(response, "id_token");
    // A server may leave out the scope when it granted what was asked; the requested one then
    // stays.
    if (response.contains("scope")) Scope = Text(response, "scope");
    if (AccessToken.empty())
        throw EOAuth2Exception("ChangeAuthCodeToAccessToken: access_token empty, response " + RedactedResponse(reply.Body));
    if (response.contains("token_type")) TokenType = Text(response, "token_type");

    // Without a usable expires_in the expiry stays 0, which IsCurrentAccessTokenExpired counts as
    // expired.
    AccessTokenExpiry = 0;
    long long seconds = 0;
    if (ExpiresIn(response, seconds) && seconds >= 0) AccessTokenExpiry = kv::base::Now() + seconds / kSecondsPerDay;
    if (AccessTokenExpiry != 0 && RefreshToken.empty())
        kv::base::ShowMsgBox("OAUTH2 warning: refresh_token is empty, access_token will expire in " +
                                 std::to_string(seconds) + " seconds, can't be refreshed.",
                             {}, kv::base::mtError);
    // An authorization code can be used once, and the verifier belongs to that code, so neither is
    // kept.
    AuthCode.clear();
    CodeVerifier.clear();
}

bool TEnhancedOAuth2Authenticator::IsCurrentAccessTokenExpired(int EarlierTokenRefresh) const {
    if (AccessTokenExpiry == 0) return true;
    // The larger margin wins: with EarlierTokenRefresh 10, a token with 50 s left counts as
    // expired because 60 applies; with 300, one with 200 s left does too.
    const int margin = std::max(EarlierTokenRefresh, kMinimumEarlierTokenRefresh);
    return kv::base::Now() + margin / kSecondsPerDay >= AccessTokenExpiry;
}

// False does not mean failure: it is also the answer when the token is still good or there is no
// refresh token. The request itself may throw.
bool TEnhancedOAuth2Authenticator::RefreshAccessTokenIfRequired(int EarlierTokenRefresh) {
    if (!IsCurrentAccessTokenExpired(EarlierTokenRefresh) || RefreshToken.empty()) return false;
    RefreshAccessToken();
    return !AccessToken.empty() && !RefreshToken.empty();
}

void TEnhancedOAuth2Authenticator::RefreshAccessToken() {
    if (ClientID.empty()) throw EOAuth2Exception("A ClientID is needed before a token can be requested");
    if (RefreshToken.empty()) throw EOAuth2Exception("A refresh token is needed before an access token can be requested");
    LastError.clear();
    LastError_description.clear();
    const THttpReply reply = PostForm(AccessTokenEndpoint, {{"refresh_token", RefreshToken},
                                                            {"client_id", ClientID},
                                                            {"client_secret", ClientSecret},
                                                            {"grant_type", "refresh_token"}});
    const json object = json::parse(reply.Body, nullptr, false);
    const json response = object.is_object() ? object : json::object();
    // The access token is replaced even by nothing, so an old one is not taken for renewed. The
    // refresh token changes only when the server sends a new one, since many servers let the old
    // one go on.
    AccessToken = Text(response, "access_token");
    if (response.contains("refresh_token")) RefreshToken = Text(response, "refresh_token");
    if (response.contains("id_token")) IDToken = Text(response, "id_token");
    if (response.contains("scope")) Scope = Text(response, "scope");
    if (response.contains("token_type")) TokenType = Text(response, "token_type");
    LastError = Text(response, "error");
    // After an error both tokens are dropped, which makes RefreshAccessTokenIfRequired return
    // false; a new sign-in is then needed.
    if (!LastError.empty()) {
        AccessToken.clear();
        RefreshToken.clear();
        LastError_description = Text(response, "error_description") + " " + RedactedResponse(reply.Body);
    }
    long long seconds = 0;
    // A value that is not a number arrives as -1 and sets 0, no known expiry.
    if (ExpiresIn(response, seconds)) AccessTokenExpiry = seconds >= 0 ? kv::base::Now() + seconds / kSecondsPerDay : 0;
    if (!AccessToken.empty()) AuthCode.clear();
}

bool TEnhancedOAuth2Authenticator::SettingsComplete() const {
    return !ClientID.empty() && !ClientSecret.empty() && !AuthorizationEndpoint.empty() && !AccessTokenEndpoint.empty();
}

// Clearing the state and verifier also ends a sign-in under way; StartSignIn must run before the
// next one.
void TEnhancedOAuth2Authenticator::ResetTokens() {
    AuthCode.clear();
    AccessToken.clear();
    RefreshToken.clear();
    TokenType.clear();
    IDToken.clear();
    AccessTokenExpiry = 0;
    LocalState.clear();
    CodeVerifier.clear();
    LastError.clear();
    LastError_description.clear();
}

}  // namespace kv::net
