// The loopback listener that receives the provider's redirect after a sign-in.
#include "oauth_net/oauth2/oauth2_redirect_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "base/event_loop.h"

namespace kv::net {

namespace {

constexpr std::size_t kMaxRequestHead = 16384;
// Connections the system may have accepted before the listener takes them.
constexpr int kBacklog = 64;

int ListenOn(int family, std::uint16_t port) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) throw EOAuth2ListenerError(std::strerror(errno));
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    int result;
    if (family == AF_INET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        result = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        result = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (result != 0 || ::listen(fd, kBacklog) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::string Reply(const char* status, const std::string& body) {
    return std::string("HTTP/1.1 ") + status +
           "\r\nContent-Type: text/html; charset=iso-8859-1\r\nCache-Control: no-store\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

void TOAuth2RedirectListener::Activate(std::uint16_t port) {
    Deactivate();
    FSockets[0] = ListenOn(AF_INET, port);
    if (FSockets[0] < 0) throw EOAuth2ListenerError(std::strerror(errno));
    FSockets[1] = ListenOn(AF_INET6, port);
    // A machine without IPv6 has no ::1; the IPv4 loopback serves alone then.
    if (FSockets[1] < 0 && errno != EADDRNOTAVAIL && errno != EAFNOSUPPORT) {
        const std::string message = std::strerror(errno);
        ::close(FSockets[0]);
        FSockets[0] = -1;
        throw EOAuth2ListenerError(message);
    }
    if (::pipe2(FWakePipe, O_CLOEXEC) != 0) {
        Deactivate();
        throw EOAuth2ListenerError(std::strerror(errno));
    }
    FAlive = std::make_shared<std::atomic<bool>>(true);
    FThread = std::thread([this] { Serve(); });
}

void TOAuth2RedirectListener::Deactivate() {
    if (FAlive) FAlive->store(false);
    if (FThread.joinable()) {
        (void)!::write(FWakePipe[1], "x", 1);
        FThread.join();
    }
    for (int* fd : {&FSockets[0], &FSockets[1], &FWakePipe[0], &FWakePipe[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

using TClock = std::chrono::steady_clock;

struct TOAuth2RedirectListener::TConnection {
    int Socket = -1;
    std::uint64_t Number = 0;  // in the order of their coming
    TClock::time_point Deadline;
    std::string Head;           // the request so far
    std::string Out;            // the answer still to send
    bool WaitsForPage = false;  // handed to the main thread, whose answer has no deadline
    bool Polled = false;        // has had a round to bring what it sent
    bool HasRequestLine() const { return WaitsForPage || !Out.empty() || Head.find("\r\n") != std::string::npos; }
    bool HasHead() const { return WaitsForPage || !Out.empty(); }
};

// The pages the main thread has made, for the listener thread to send. The main thread may run
// its part after the listener has stopped, so this lives as long as either holds it.
struct TOAuth2RedirectListener::TAnswers {
    TAnswers() {
        if (::pipe2(Signal, O_CLOEXEC | O_NONBLOCK) != 0) throw EOAuth2ListenerError(std::strerror(errno));
    }
    ~TAnswers() {
        ::close(Signal[0]);
        ::close(Signal[1]);
    }
    void Put(std::uint64_t number, std::string answer) {
        {
            std::lock_guard lock(Mutex);
            Ready.emplace_back(number, std::move(answer));
        }
        (void)!::write(Signal[1], "x", 1);
    }
    std::vector<std::pair<std::uint64_t, std::string>> Take() {
        char drained[64];
        while (::read(Signal[0], drained, sizeof drained) > 0) {
        }
        std::lock_guard lock(Mutex);
        return std::exchange(Ready, {});
    }
    int Signal[2] = {-1, -1};
    std::mutex Mutex;
    std::vector<std::pair<std::uint64_t, std::string>> Ready;
};

// One thread polls the listening sockets and every open connection. A connection that sends its
// request slowly holds nothing but its own place, until its deadline; when the places run out, the
// oldest connection without a request line goes (the browser sends its request at once), so the
// count stays bounded and the redirect always gets in.
void TOAuth2RedirectListener::Serve() {
    const auto answers = std::make_shared<TAnswers>();
    std::vector<TConnection> connections;
    std::uint64_t nextNumber = 0;
    // No place can be made, or the process has no file left: the listener waits until a connection ends.
    bool acceptBlocked = false;
    const auto close = [&](std::size_t index) {
        if (connections[index].Socket >= 0) ::close(connections[index].Socket);
        connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(index));
        acceptBlocked = false;
    };
    // Closes the oldest connection that may go to make room: first one without its request line,
    // else one without its whole header; one whose request is answered is never dropped. Each
    // has had a round to bring what it sent first (a browser sends its request at once): while
    // new ones wait for theirs, none with a request line goes.
    const auto closeOldest = [&](auto&& mayGo) {
        for (std::size_t i = 0; i < connections.size(); ++i) {
            if (connections[i].Polled && mayGo(connections[i])) {
                close(i);
                return true;
            }
        }
        return false;
    };
    const auto makeRoom = [&] {
        if (closeOldest([](const TConnection& c) { return !c.HasRequestLine(); })) return true;
        if (std::ranges::any_of(connections, [](const TConnection& c) { return !c.Polled; })) return false;
        return closeOldest([](const TConnection& c) { return !c.HasHead(); });
    };
    const auto accept = [&](int listening) {
        for (int taken = 0; taken < 64; ++taken) {
            if (connections.size() >= MaxOpenConnections && !makeRoom()) {
                // (new ones make a place in the next round, once they have had theirs)
                acceptBlocked = std::ranges::all_of(connections, [](const TConnection& c) { return c.Polled; });
                return;
            }
            const int socket = ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (socket < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                // Out of files: a place is freed, or the listener waits until a connection ends.
                const bool outOfFiles = errno == EMFILE || errno == ENFILE;
                if (outOfFiles && makeRoom()) continue;
                acceptBlocked = outOfFiles;
                return;
            }
            TConnection connection;
            connection.Socket = socket;
            connection.Number = nextNumber++;
            connection.Deadline = TClock::now() + std::chrono::milliseconds(RequestDeadlineMs);
            connections.push_back(std::move(connection));
        }
    };

    const auto takeAnswers = [&] {
        for (auto& [number, answer] : answers->Take()) {
            for (TConnection& c : connections) {
                if (c.Number != number) continue;
                c.WaitsForPage = false;
                c.Out = std::move(answer);
                c.Deadline = TClock::now() + std::chrono::milliseconds(RequestDeadlineMs);
            }
        }
    };

    std::vector<pollfd> waits;
    while (FAlive->load()) {
        const bool room = !acceptBlocked;
        waits.assign({{FWakePipe[0], POLLIN, 0},
                      {answers->Signal[0], POLLIN, 0},
                      {room ? FSockets[0] : -1, POLLIN, 0},
                      {room ? FSockets[1] : -1, POLLIN, 0}});
        auto soonest = TClock::time_point::max();
        for (const TConnection& c : connections) {
            if (c.WaitsForPage) {
                waits.push_back({-1, 0, 0});
                continue;
            }
            waits.push_back({c.Socket, static_cast<short>(c.Out.empty() ? POLLIN : POLLOUT), 0});
            soonest = std::min(soonest, c.Deadline);
        }
        int timeout = -1;
        if (soonest != TClock::time_point::max()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(soonest - TClock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(left + 1, 0, 60000));
        }
        if (::poll(waits.data(), waits.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (waits[0].revents != 0) break;

        // The connections first (their indexes are those of this round), then the new ones.
        for (std::size_t i = connections.size(); i-- > 0;) {
            TConnection& c = connections[i];
            c.Polled = true;
            const short events = waits[4 + i].revents;
            if (events != 0 && c.Out.empty()) Receive(c, answers);
            if (!c.Out.empty() && (events & (POLLOUT | POLLERR | POLLHUP)) != 0) {
                const ssize_t n = ::send(c.Socket, c.Out.data(), c.Out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) c.Out.erase(0, static_cast<std::size_t>(n));
                if (c.Out.empty() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    close(i);
                    continue;
                }
            }
            if (c.Socket < 0 || (!c.WaitsForPage && TClock::now() >= c.Deadline)) close(i);
        }
        if (waits[1].revents != 0) takeAnswers();
        for (int i = 2; i < 4; ++i)
            if (waits[i].fd >= 0 && (waits[i].revents & POLLIN) != 0) accept(waits[i].fd);
    }
    // Stopped, perhaps by the main thread right after it made a page: the pages made go out as far
    // as the connection takes them at once, a request still handed on learns that it will not be
    // answered, the others get nothing.
    takeAnswers();
    for (TConnection& c : connections) {
        if (c.Socket < 0) continue;
        if (c.WaitsForPage) c.Out = Reply("503 Service Unavailable", "");
        if (!c.Out.empty()) (void)!::send(c.Socket, c.Out.data(), c.Out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(c.Socket);
    }
}

void TOAuth2RedirectListener::Receive(TConnection& connection, const std::shared_ptr<TAnswers>& answers) {
    char buffer[2048];
    const ssize_t n = ::recv(connection.Socket, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {  // the client went away, or failed
        ::close(connection.Socket);
        connection.Socket = -1;
        return;
    }
    std::string& head = connection.Head;
    head.append(buffer, static_cast<std::size_t>(n));
    if (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestHead) return;

    // "GET /path?query HTTP/1.1"
    const std::string line = head.substr(0, head.find("\r\n"));
    head.clear();
    const auto firstBlank = line.find(' ');
    const auto lastBlank = line.rfind(' ');
    if (line.compare(0, 4, "GET ") != 0 || lastBlank <= firstBlank) {
        connection.Out = Reply("405 Method Not Allowed", "");
        return;
    }
    const std::string target = line.substr(firstBlank + 1, lastBlank - firstBlank - 1);
    const auto question = target.find('?');
    const std::string path = target.substr(0, question);
    const std::string query = question == std::string::npos ? std::string() : target.substr(question + 1);
    if (query.empty()) {
        connection.Out = Reply("404 Not Found", "");
        return;
    }
    // The redirect is handled on the main thread; the answer comes back through answers.
    connection.WaitsForPage = true;
    kv::base::EventLoop().RunOnMainThread([alive = FAlive, handler = FHandler,
                                           answers, number = connection.Number,
                                           path, query] {
        if (!alive->load()) return;
        std::string answer;
        try {
            answer = Reply("200 OK", handler(path, query));
        } catch (...) {
            answer = Reply("500 Internal Server Error", "");
        }
        answers->Put(number, std::move(answer));
    });
}

}  // namespace kv::net
