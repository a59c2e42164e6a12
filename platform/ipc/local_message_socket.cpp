// Local message channels between processes of one user: our stand-in for named pipes.
#include "platform/ipc/local_message_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace kv::platform {

namespace fs = std::filesystem;

namespace {

// Carries whole messages over Unix domain sockets and settles where the socket files live and
// which peers are served. A server object binds a path and its Accept hands out plain descriptors
// that the caller must close; a client gets one from ConnectLocalServer, or leaves a single
// exchange to CallLocalServer. Both ends then use SendMessage and ReceiveMessage. The list of
// accepted peers is shared by the whole process under peerMutex and consulted at each accepted
// connection, so a change affects later peers only.
std::mutex peerMutex;
// No value means the default rule; an empty list is different and accepts nobody.
std::optional<std::vector<uid_t>> acceptedPeerUids;

// The user's login name, or the number when the system knows no name for it.
std::string UserName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r also returns 0 when there is no entry and then leaves found null, so both are
    // tested.
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name[0] != '\0')
        return found->pw_name;
    return std::to_string(uid);
}

// Creates folder with mode 0700, or checks that an existing one is ours, private and no link.
void EnsurePrivateFolder(const fs::path& folder) {
    // Creating first and tolerating EEXIST leaves no gap between a check and the creation;
    // whatever was there already is judged below.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw ELocalSocketError("Der Ordner " + folder.string() + " kann nicht angelegt werden: " + std::strerror(errno));
    struct stat info {};
    // This test only gives the more telling message for a foreign owner; the next one decides.
    // lstat looks at a link itself, not at its target, so a link fails S_ISDIR.
    if (lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid != geteuid())
        throw ELocalSocketError("Der Ordner " + folder.string() + " gehört dem Benutzer " + UserName(info.st_uid) +
                                ", nicht dem Benutzer " + UserName(geteuid()) + ".");
    // 077 covers all rights of group and others: mode 0755 leaves 055 and is refused, 0700 leaves
    // 0.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 077) != 0)
        throw ELocalSocketError("Der Ordner " + folder.string() + " gehört nicht allein diesem Benutzer.");
}

sockaddr_un AddressOf(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // The terminating zero must fit too: with Linux's 108 bytes, a path of 107 passes and one of
    // 108 raises.
    if (text.size() >= sizeof address.sun_path) throw ELocalSocketError("Der Socket-Pfad ist zu lang: " + text);
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

int NewSocket() {
    // SOCK_CLOEXEC keeps a program started later from inheriting the socket and holding the
    // connection open after we close it.
    const int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (s < 0) throw ELocalSocketError(std::string("socket: ") + std::strerror(errno));
    return s;
}

// The kernel supplies the peer's ids, not the peer's messages. If they cannot be read, the peer is
// refused.
bool PeerAccepted(int connection) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           IsAcceptedPeerUid(credentials.uid);
}

// A name that stands for the text: the same text gives the same name in every run (FNV-1a, 64 bits).
std::string ShortNameOf(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    // unsigned char matters: a signed one would extend bytes above 127 and flip the upper bits of
    // the hash, giving other names.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name;
    // Takes four bits at a time from the top, so leading zeros stay and the name always has 16
    // digits.
    for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 15];
    return name;
}

}  // namespace

fs::path UserRuntimeFolder() {
    const fs::path ownFolder = "/tmp/kalvora-" + std::to_string(geteuid());
    fs::path folder = ownFolder / "kalvora";
    // An empty or relative value is treated like a missing one.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        // The limit is 107 - 45 = 62 bytes including "/kalvora": a path of 62 is used as given,
        // one of 63 is replaced.
        const fs::path given = fs::path(runtime) / "kalvora";
        // Too deep for the sockets: a folder of the program's own that stands for the given one,
        // so every start of this session meets the others there and other sessions stay apart.
        folder = given.string().size() + RuntimeFolderSocketRoom <= MaxSocketPath
                     ? given
                     : ownFolder / ShortNameOf(given.string());
    }
    // /tmp is shared: the user's folder there may be removed (when empty) between the two steps.
    for (int attempt = 0;; ++attempt) {
        try {
            // mkdir creates one level only, so the parent comes first; it must pass the same
            // checks as the folder in it.
            if (folder.parent_path() == ownFolder) EnsurePrivateFolder(ownFolder);
            EnsurePrivateFolder(folder);
            return folder;
        } catch (const ELocalSocketError&) {
            // Tries again once, and only when the user's folder in /tmp has vanished; if it still
            // exists, the refusal is final.
            if (attempt > 0 || folder.parent_path() != ownFolder || fs::exists(ownFolder)) throw;
        }
    }
}

void SetAcceptedPeerUids(std::optional<std::vector<uid_t>> uids) {
    std::lock_guard lock(peerMutex);
    acceptedPeerUids = std::move(uids);
}

bool IsAcceptedPeerUid(uid_t uid) {
    std::lock_guard lock(peerMutex);
    if (!acceptedPeerUids) return uid == 0 || uid == geteuid();
    // A set list stands alone: root and the own user are accepted only if it names them.
    return std::find(acceptedPeerUids->begin(), acceptedPeerUids->end(), uid) != acceptedPeerUids->end();
}

TLocalMessageServer::TLocalMessageServer(fs::path path) : FPath(std::move(path)) {
    // Done before a descriptor exists, since a path that is too long raises here. A constructor
    // that throws gets no destructor call, hence the closes by hand below.
    const sockaddr_un address = AddressOf(FPath);
    FSocket = NewSocket();
    // Must come before unlink, which would otherwise take the name from a running server and leave
    // it unreachable.
    if (LocalServerListens(FPath)) {
        close(FSocket);
        throw ELocalSocketError("Requested PIPE exists already.");
    }
    unlink(FPath.c_str());  // a socket file whose server is gone
    // Nobody can connect before listen, so the mode is already narrowed when the first peer
    // arrives.
    if (bind(FSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(FPath.c_str(), 0600) != 0 || listen(FSocket, 16) != 0) {
        close(FSocket);
        throw ELocalSocketError("Could not create PIPE.");
    }
    int wake[2];
    // Non-blocking, so that Wake cannot hang on a full pipe.
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(FSocket);
        throw ELocalSocketError("Could not create PIPE.");
    }
    FWakeRead = wake[0];
    FWakeWrite = wake[1];
}

TLocalMessageServer::~TLocalMessageServer() {
    Close();
    close(FWakeRead);
    close(FWakeWrite);
}

void TLocalMessageServer::Close() {
    // Makes a second call harmless, such as the destructor's after an explicit Close; another
    // unlink could remove the file of a successor at the same path.
    if (FSocket < 0) return;
    close(FSocket);
    FSocket = -1;
    unlink(FPath.c_str());
}

int TLocalMessageServer::Accept() {
    if (FSocket < 0) return -1;
    for (;;) {
        pollfd waits[2] = {{FSocket, POLLIN, 0}, {FWakeRead, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        // Checked before the socket, so waking wins over a waiting peer. The byte is never read: a
        // Wake before Accept is not lost, and every later Accept returns -1 too.
        if (waits[1].revents != 0) return -1;
        const int connection = accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        if (PeerAccepted(connection)) return connection;
        close(connection);
    }
}

void TLocalMessageServer::Wake() {
    // The result of the write can be ignored: if the pipe is full, it is readable already and
    // Accept wakes anyway.
    const char byte = 1;
    (void)!write(FWakeWrite, &byte, 1);
}

bool LocalServerListens(const fs::path& path) {
    const sockaddr_un address = AddressOf(path);
    const int s = NewSocket();
    // The probe is a real connection: the server may accept it and find it closed without a
    // message.
    const bool listens = connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return listens;
}

bool SendMessage(int connection, const std::string& message) {
    // MSG_NOSIGNAL turns a vanished peer into a false result; without it SIGPIPE would by default
    // end the process.
    return send(connection, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
}

std::optional<std::string> ReceiveMessage(int connection) {
    for (;;) {
        // the whole message's size first, then the message itself
        const ssize_t size = recv(connection, nullptr, 0, MSG_PEEK | MSG_TRUNC);
        if (size < 0 && errno == EINTR) continue;
        // 0 means the peer closed. An empty message looks the same, so it cannot be told from the
        // end of the conversation.
        if (size <= 0) return std::nullopt;
        std::string message(static_cast<std::size_t>(size), '\0');
        // Relies on one reader per connection; a second could take the measured message between
        // the two calls.
        if (recv(connection, message.data(), message.size(), 0) != size) return std::nullopt;
        return message;
    }
}

int ConnectLocalServer(const fs::path& path) {
    const sockaddr_un address = AddressOf(path);
    const int s = NewSocket();
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return s;
    // close may overwrite errno, which CallLocalServer puts into its error text.
    const int error = errno;
    close(s);
    errno = error;
    return -1;
}

std::string CallLocalServer(const fs::path& path, const std::string& request) {
    const int s = ConnectLocalServer(path);
    if (s < 0) throw ELocalSocketError("Keine Verbindung zu " + path.string() + ": " + std::strerror(errno));
    // Closes the connection on the return and on both throws below.
    struct TCloser {
        int fd;
        ~TCloser() { close(fd); }
    } closer{s};
    if (!SendMessage(s, request)) throw ELocalSocketError("Senden an " + path.string() + " fehlgeschlagen.");
    std::optional<std::string> reply = ReceiveMessage(s);
    if (!reply) throw ELocalSocketError("Keine Antwort von " + path.string() + ".");
    return *reply;
}

}  // namespace kv::platform
