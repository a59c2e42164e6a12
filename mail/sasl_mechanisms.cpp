// The SASL mechanisms the SMTP client logs in with: CRAM, PLAIN, LOGIN and XOAUTH2.
#include "mail/sasl_mechanisms.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace kv::mail {

namespace {

// Turns a user name with a password or an access token into the raw answers of each login
// mechanism. The factories hand the classes out as TSASLMechanism; a login asks for
// InitialResponse first and then for one ChallengeResponse per challenge. The password mechanisms
// read UserPassProvider at the moment they answer, so it must be set before that, and a change to
// the shared provider reaches all mechanisms bound to it. TXOAuth2 keeps its own user name and
// token source instead.
class TCram : public TSASLMechanism {
public:
    explicit TCram(bool sha1) : FSHA1(sha1) {}
    std::string Name() const override { return FSHA1 ? "CRAM-SHA1" : "CRAM-MD5"; }
    // No value, as opposed to an empty response: the digest needs the server's challenge first.
    std::optional<std::string> InitialResponse() override { return std::nullopt; }
    std::string ChallengeResponse(std::string_view challenge) override {
        return CramResponse(UserPassProvider->Username, UserPassProvider->Password, challenge, FSHA1);
    }

private:
    bool FSHA1;
};

class TPlain : public TSASLMechanism {
public:
    std::string Name() const override { return "PLAIN"; }
    std::optional<std::string> InitialResponse() override {
        // An empty first field, then user name and password, each after a NUL. The first NUL is
        // built by count because a "\0" literal would convert to an empty string. "anna" and
        // "geheim" give 1 + 4 + 1 + 6 = 12 bytes.
        return std::string(1, '\0') + UserPassProvider->Username + '\0' + UserPassProvider->Password;
    }
    std::string ChallengeResponse(std::string_view) override { return *InitialResponse(); }
};

class TLogin : public TSASLMechanism {
public:
    std::string Name() const override { return "LOGIN"; }
    std::optional<std::string> InitialResponse() override {
        // Starts the sequence over, so an object used for a second login sends the user name first
        // again.
        FStep = 0;
        return std::nullopt;
    }
    // The server asks for the user name first, then for the password.
    std::string ChallengeResponse(std::string_view) override {
        // The challenge's text is not looked at, only its position counts: the first gets the user
        // name, every later one the password.
        return FStep++ == 0 ? UserPassProvider->Username : UserPassProvider->Password;
    }

private:
    int FStep = 0;
};

class TXOAuth2 : public TSASLMechanism {
public:
    TXOAuth2(std::string username, TAccessTokenSource token)
        : FUsername(std::move(username)), FToken(std::move(token)) {}
    std::string Name() const override { return "XOAUTH2"; }
    bool IsPasswordMechanism() const override { return false; }
    std::optional<std::string> InitialResponse() override {
        // FToken runs on each call, so the token is as fresh as its source makes it. The literal
        // is split after "\x01" because the "a" of "auth" would otherwise be read as another hex
        // digit.
        return "user=" + FUsername + "\x01" + "auth=Bearer " + FToken() + "\x01\x01";
    }
    // A challenge carries the server's error document; the empty answer lets it send the failure.
    std::string ChallengeResponse(std::string_view) override { return {}; }

private:
    std::string FUsername;
    TAccessTokenSource FToken;
};

}  // namespace

std::unique_ptr<TSASLMechanism> NewSASLCramMD5() {
    return std::make_unique<TCram>(false);
}
std::unique_ptr<TSASLMechanism> NewSASLCramSHA1() {
    return std::make_unique<TCram>(true);
}
std::unique_ptr<TSASLMechanism> NewSASLPlain() {
    return std::make_unique<TPlain>();
}
std::unique_ptr<TSASLMechanism> NewSASLLogin() {
    return std::make_unique<TLogin>();
}
std::unique_ptr<TSASLMechanism> NewSASLXOAuth2(std::string username, TAccessTokenSource token) {
    return std::make_unique<TXOAuth2>(std::move(username), std::move(token));
}

std::shared_ptr<TUserPassProvider> AddDefaultSASLMechanisms(TSASLMechanisms& mechanisms,
                                                            const std::string& username,
                                                            const std::string& password) {
    // The given user name and password are ignored here, and the result is null when the first
    // entry has no provider, as with one fresh from NewSASLXOAuth2.
    if (!mechanisms.empty()) return mechanisms.front()->UserPassProvider;
    auto provider = std::make_shared<TUserPassProvider>(TUserPassProvider{username, password});
    for (auto make : {NewSASLCramMD5, NewSASLCramSHA1, NewSASLPlain, NewSASLLogin}) {
        mechanisms.push_back(make());
        mechanisms.back()->UserPassProvider = provider;
    }
    return provider;
}

std::string CramResponse(std::string_view username, std::string_view password, std::string_view challenge,
                         bool sha1) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The password is the key and the challenge the message; length becomes 16 for MD5 and 20 for
    // SHA-1.
    HMAC(sha1 ? EVP_sha1() : EVP_md5(), password.data(), static_cast<int>(password.size()),
         reinterpret_cast<const unsigned char*>(challenge.data()), challenge.size(), digest, &length);
    static const char* hex = "0123456789abcdef";
    std::string response(username);
    response += ' ';
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xb9 gives 11 and 9, written "b9".
        response += hex[digest[i] >> 4];
        response += hex[digest[i] & 15];
    }
    return response;
}

}  // namespace kv::mail
