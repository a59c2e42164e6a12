#pragma once

// Local message channels between processes of one user: our stand-in for named pipes and DDE.
// Sockets are SOCK_SEQPACKET (message boundaries kept) under the user's private runtime folder
// (mode 0700); a server accepts a peer only when the peer runs as the same user or as root (a
// program the user started through pkexec), checked with SO_PEERCRED.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::platform {

class ELocalSocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A socket's path holds at most this many bytes; a runtime folder leaves room below it for the
// longest socket path that goes there: a browser's "/org.chromium.Chromium.XXXXXX/SingletonSocket"
// (45 bytes), the update channel's "/pipe/" with 32 letters (38).
inline constexpr std::size_t MaxSocketPath = 107;
inline constexpr std::size_t RuntimeFolderSocketRoom = 45;

// The user's private folder for sockets: $XDG_RUNTIME_DIR/kalvora when the desktop provides one and
// it leaves room for the sockets, else a folder in /tmp/kalvora-<uid>: "kalvora" without a runtime
// folder, a name that stands for the given runtime folder when that is too deep (every start with
// the same runtime folder finds it again). Created with mode 0700 and refused when another user owns
// it, it is a link or others may enter it.
std::filesystem::path UserRuntimeFolder();

// Which peers a server accepts: by default the process's own user and root. Tests name other ids to
// see a peer refused without a second account; an empty optional restores the default.
void SetAcceptedPeerUids(std::optional<std::vector<uid_t>> uids);
bool IsAcceptedPeerUid(uid_t uid);

// One listening socket. Accept waits for a peer (or Wake); a refused peer is closed unseen.
class TLocalMessageServer {
public:
    // Binds path (replacing a stale socket file); raises ELocalSocketError.
    explicit TLocalMessageServer(std::filesystem::path path);
    ~TLocalMessageServer();
    TLocalMessageServer(const TLocalMessageServer&) = delete;
    TLocalMessageServer& operator=(const TLocalMessageServer&) = delete;

    // The next accepted peer's connection, or -1 once Wake was called.
    int Accept();
    // Makes a waiting Accept return -1; safe from any thread.
    void Wake();
    // Stops listening: later peers fail at once instead of waiting in the queue. Only from the
    // thread that accepts, or once that thread has ended.
    void Close();
    const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
    int FSocket = -1;
    int FWakeRead = -1, FWakeWrite = -1;
};

// True while a server listens at path.
bool LocalServerListens(const std::filesystem::path& path);

// Whole messages on a connected socket; false / empty optional on a closed or failed connection.
bool SendMessage(int connection, const std::string& message);
std::optional<std::string> ReceiveMessage(int connection);

// A connection to the server at path, for a conversation of several messages; -1 when none listens.
int ConnectLocalServer(const std::filesystem::path& path);

// Connects, sends request, and returns the one reply message; raises ELocalSocketError.
std::string CallLocalServer(const std::filesystem::path& path, const std::string& request);

}  // namespace kv::platform
