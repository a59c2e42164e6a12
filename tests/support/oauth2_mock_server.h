#pragma once

#include <sys/types.h>

#include <string>

namespace kv::test {

// The OAuth2 provider of the tests (oauth_net/testdata/oauth2-mock/server.js, on node) on
// 127.0.0.1, for as long as the object lives. Raises when the mock's packages are not installed.
class TOAuth2MockServer {
public:
    TOAuth2MockServer();
    ~TOAuth2MockServer();
    TOAuth2MockServer(const TOAuth2MockServer&) = delete;
    TOAuth2MockServer& operator=(const TOAuth2MockServer&) = delete;

    int Port() const { return FPort; }
    // The issuer address (also what its tokens name as "iss"), and its endpoints below it.
    std::string URL(const std::string& path = {}) const;

private:
    pid_t FPid = -1;
    int FInput = -1;
    int FPort = 0;
};

}  // namespace kv::test
