#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::mail {

// The user name and password that the password mechanisms of one client share.
struct TUserPassProvider {
    std::string Username;
    std::string Password;
};

// One SASL mechanism as the SMTP AUTH command drives it: an optional first response sent with the
// command, then one answer per server challenge (both as raw bytes; the client does the Base64).
class TSASLMechanism {
public:
    virtual ~TSASLMechanism() = default;
    virtual std::string Name() const = 0;
    // True for the mechanisms that log in with user name and password.
    virtual bool IsPasswordMechanism() const { return true; }
    virtual std::optional<std::string> InitialResponse() = 0;
    virtual std::string ChallengeResponse(std::string_view challenge) = 0;

    std::shared_ptr<TUserPassProvider> UserPassProvider;
};

// Where XOAUTH2 gets the access token: called at login, so a token can be refreshed then.
using TAccessTokenSource = std::function<std::string()>;

std::unique_ptr<TSASLMechanism> NewSASLCramMD5();
std::unique_ptr<TSASLMechanism> NewSASLCramSHA1();
std::unique_ptr<TSASLMechanism> NewSASLPlain();
std::unique_ptr<TSASLMechanism> NewSASLLogin();
std::unique_ptr<TSASLMechanism> NewSASLXOAuth2(std::string username, TAccessTokenSource token);

// The client's mechanisms in the order they are tried.
using TSASLMechanisms = std::vector<std::unique_ptr<TSASLMechanism>>;

// When mechanisms is empty: appends CRAM-MD5, CRAM-SHA1, PLAIN and LOGIN, bound to one new
// provider of username and password, and returns it. Otherwise adds nothing and returns the first
// entry's provider.
std::shared_ptr<TUserPassProvider> AddDefaultSASLMechanisms(TSASLMechanisms& mechanisms,
                                                            const std::string& username,
                                                            const std::string& password);

// The CRAM response: user name, a blank and the lower-case hex HMAC of the challenge.
std::string CramResponse(std::string_view username, std::string_view password, std::string_view challenge,
                         bool sha1);

}  // namespace kv::mail
