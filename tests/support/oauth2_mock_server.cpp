/*
 * Runs a node server as a child process for the lifetime of one object, tied to it by two pipes.
 * The constructor reads the port as the first line of the child's standard output, and holds the
 * write end of the child's standard input for as long as the server should run. The destructor
 * closes that end first and then reaps the child.
 */
#include "tests/support/oauth2_mock_server.h"

#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace kv::test {

TOAuth2MockServer::TOAuth2MockServer() {
    const std::string folder = SourcePath("oauth_net/testdata/oauth2-mock").string();
    if (::access((folder + "/node_modules/oauth2-mock-server").c_str(), F_OK) != 0)
        throw std::runtime_error("oauth2-mock-server is not installed: run scripts/setup-debian.sh");
    int toChild[2], fromChild[2];
    // Close-on-exec, so no program the test starts later holds the server's input open.
    if (::pipe2(toChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 lose the close-on-exec flag, so descriptors 0 and 1 stay open in
    // node.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    const std::string script = folder + "/server.js";
    char* argv[] = {const_cast<char*>("node"), const_cast<char*>(script.c_str()), nullptr};
    const int spawned = posix_spawnp(&FPid, "node", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    FInput = toChild[1];
    // The read ends at the newline, or at end of file when the child exits early; that end is seen
    // because the parent's write end is already closed.
    std::string line;
    char c;
    while (spawned == 0 && ::read(fromChild[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(fromChild[0]);
    // posix_spawnp returns an error number, and FPid names a child to reap only when it is 0.
    if (spawned != 0 || line.empty()) {
        ::close(FInput);
        if (spawned == 0) ::waitpid(FPid, nullptr, 0);
        throw std::runtime_error("the OAuth2 mock server did not start");
    }
    FPort = std::stoi(line);
}

TOAuth2MockServer::~TOAuth2MockServer() {
    ::close(FInput);  // the server ends when its input closes
    ::waitpid(FPid, nullptr, 0);
}

std::string TOAuth2MockServer::URL(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(FPort) + path;
}

}  // namespace kv::test
