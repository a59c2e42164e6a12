#pragma once

#include <string>

#include "base/date_time.h"
#include "base/exceptions.h"

namespace kv::net {

using kv::base::Exception;
KV_DECLARE_EXCEPTION(EOAuth2Exception, Exception);

// Tokens are renewed this many seconds before they expire at the least, so a token that runs out
// during a mail transfer is never sent.
constexpr int kMinimumEarlierTokenRefresh = 60;

// The client side of one app's authorization-code grant with PKCE: the sign-in address, the code
// exchange, the refresh grant and the expiry test. Requests go out over PerformHttpTransfer.
class TEnhancedOAuth2Authenticator {
public:
    std::string ClientID, ClientSecret, Scope, RedirectionEndpoint, AuthorizationEndpoint, AccessTokenEndpoint;
    std::string AuthCode, AccessToken, RefreshToken, TokenType, IDToken;
    kv::base::TDateTime AccessTokenExpiry = 0;  // local time; 0 = none
    // The state and the PKCE verifier of the sign-in under way.
    std::string LocalState, CodeVerifier;
    std::string LastError, LastError_description;
    std::string AdditionalChangeAuthCodeToAccessTokenURLParams;

    // New random state and code verifier for a sign-in.
    void StartSignIn();
    // The authorization endpoint with response type, client id, redirect URI, scope, state and the
    // PKCE challenge (S256).
    std::string AuthorizationRequestURI() const;

    // Exchanges AuthCode for tokens; raises EOAuth2Exception with the provider's error.
    void ChangeAuthCodeToAccesToken();
    // Runs the refresh grant when the token is expired and a refresh token exists; true when both
    // tokens are there afterwards.
    bool RefreshAccessTokenIfRequired(int EarlierTokenRefresh);
    // Expired when the expiry lies less than max(EarlierTokenRefresh, 60) seconds ahead; a token
    // without expiry is always expired.
    bool IsCurrentAccessTokenExpired(int EarlierTokenRefresh) const;
    bool SettingsComplete() const;
    // Forgets tokens, code and errors; the app's settings stay.
    void ResetTokens();

private:
    void RefreshAccessToken();
};

// The S256 challenge of a PKCE code verifier.
std::string PKCEChallenge(const std::string& codeVerifier);
// A response with the values of every token it carries replaced by "***", for error texts; a
// response that is not a JSON object only by its size ("(no JSON object, N bytes)").
std::string RedactedResponse(const std::string& responseBody);

}  // namespace kv::net
