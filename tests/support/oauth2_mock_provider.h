#pragma once

#include <sys/types.h>
#include <string>

namespace kv::test {

// The OAuth2 provider of the tests (oauth_net/testdata/oauth2-mock/server.js: oauth2-mock-server
// with what the tests add) on 127.0.0.1, for as long as the object lives. Raises when node or the
// server's packages are missing.
class TOAuth2MockProvider {
public:
    TOAuth2MockProvider();
    ~TOAuth2MockProvider();
    TOAuth2MockProvider(const TOAuth2MockProvider&) = delete;
    TOAuth2MockProvider& operator=(const TOAuth2MockProvider&) = delete;

    std::string URL(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(Port) + path;
    }
    // How often the server answered what ("authorization_code", "refresh_token", "logout", "revoke").
    int Calls(const char* what) const;
    // Ends the pages of GET /held that are still loading and answers those of GET /waiting.
    void ReleaseHeldPages() const;

    int Port = 0;

private:
    pid_t FPid = -1;
    int FInput = -1;
};

}  // namespace kv::test
