// The tests' OAuth2 provider on loopback.
#include "tests/support/oauth2_mock_provider.h"

#include "tests/support/temp_dir.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

// POSIX leaves this declaration to the program; the child gets its environment through it.
extern char** environ;

namespace kv::test {

namespace {

// The body of a plain HTTP/1.0 GET to 127.0.0.1.
std::string Get(int port, const std::string& path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // HTTP/1.0 without keep-alive lets the server close the connection after the reply, so
        // reading to the end of the stream gives the whole of it.
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                reply.append(buffer, static_cast<std::size_t>(n));
        }
    }
    if (fd >= 0) ::close(fd);
    // A failed connection leaves reply empty, so the caller gets an empty string, the same as for
    // an empty body.
    const auto body = reply.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : reply.substr(body + 4);
}

}  // namespace

TOAuth2MockProvider::TOAuth2MockProvider() {
    const std::string folder = SourcePath("oauth_net/testdata/oauth2-mock").string();
    if (::access((folder + "/node_modules/oauth2-mock-server").c_str(), F_OK) != 0)
        throw std::runtime_error("oauth2-mock-server is not installed: run scripts/setup-debian.sh");
    int toChild[2], fromChild[2];
    // Close-on-exec keeps these descriptors out of other programs the test starts. A stray copy of
    // the write end of toChild would keep the server's input open after the destructor closed it.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates on 0 and 1 do not inherit the close-on-exec flag, so only these two pipe ends
    // stay open in node.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    const std::string script = folder + "/server.js";
    char* argv[] = {const_cast<char*>("node"), const_cast<char*>(script.c_str()), nullptr};
    const int spawned = posix_spawnp(&FPid, "node", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    FInput = toChild[1];
    // The server reports its port as the first line of its output. The parent's write end is
    // closed by now, so a node that exits early gives end of file instead of a read that blocks.
    std::string line;
    char c;
    while (spawned == 0 && ::read(fromChild[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(fromChild[0]);
    // Only a line of digits counts as a port: "41873" passes, while an empty line or an error text
    // does not.
    if (spawned != 0 || line.empty() || line.find_first_not_of("0123456789") != std::string::npos) {
        ::close(FInput);
        // The input is closed before the wait because that is what ends the server. Without a
        // successful spawn there is no child to wait for.
        if (spawned == 0) ::waitpid(FPid, nullptr, 0);
        throw std::runtime_error("the OAuth2 mock server did not start");
    }
    Port = std::stoi(line);
}

TOAuth2MockProvider::~TOAuth2MockProvider() {
    ::close(FInput);  // the server ends when its input closes
    ::waitpid(FPid, nullptr, 0);
}

// The counters are fetched anew on each call. An empty reply raises in parse, and a name the
// server does not list raises in at.
int TOAuth2MockProvider::Calls(const char* what) const {
    return nlohmann::json::parse(Get(Port, "/stats")).at(what).get<int>();
}

void TOAuth2MockProvider::ReleaseHeldPages() const {
    // The reply's text is not used, but Get returns only after the connection has ended or failed.
    Get(Port, "/release");
}

}  // namespace kv::test
