// The loopback listener that receives the provider's redirect after a sign-in.
#include "oauth_net/oauth2/oauth2_redirect_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <vector>

#include "base/event_loop.h"

namespace kv::net {

namespace {

constexpr std::size_t kMaxRequestHead = 16384;
constexpr std::size_t kMaxConnections = 8;

int ListenOn(int family, std::uint16_t port) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
    if (result != 0 || ::listen(fd, 8) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

void SendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

void Reply(int fd, const char* status, const std::string& body) {
    SendAll(fd, std::string("HTTP/1.1 ") + status +
                    "\r\nContent-Type: text/html; charset=iso-8859-1\r\nCache-Control: no-store\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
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

// Each connection is answered on a thread of its own, at most kMaxConnections at once: a client
// that sends its request slowly holds only its own thread, and only until its deadline. While all
// are busy, further connections wait in the listening socket's queue.
void TOAuth2RedirectListener::Serve() {
    struct TWorker {
        std::thread Thread;
        std::shared_ptr<std::atomic<bool>> Done;
    };
    std::vector<TWorker> workers;
    int finished[2];
    if (::pipe2(finished, O_CLOEXEC) != 0) return;
    const auto reapFinished = [&workers] {
        for (auto worker = workers.begin(); worker != workers.end();) {
            if (!worker->Done->load()) {
                ++worker;
                continue;
            }
            worker->Thread.join();
            worker = workers.erase(worker);
        }
    };
    while (FAlive->load()) {
        const bool room = workers.size() < kMaxConnections;
        pollfd waits[4] = {{FWakePipe[0], POLLIN, 0},
                           {finished[0], POLLIN, 0},
                           {room ? FSockets[0] : -1, POLLIN, 0},
                           {room ? FSockets[1] : -1, POLLIN, 0}};
        if (::poll(waits, 4, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (waits[0].revents != 0) break;
        if (waits[1].revents != 0) {
            char drained[64];
            (void)!::read(finished[0], drained, sizeof drained);
            reapFinished();
        }
        for (int i = 2; i < 4; ++i) {
            if (waits[i].fd < 0 || (waits[i].revents & POLLIN) == 0 || workers.size() >= kMaxConnections)
                continue;
            const int connection = ::accept4(waits[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            auto done = std::make_shared<std::atomic<bool>>(false);
            workers.push_back({std::thread([this, connection, done, signal = finished[1]] {
                                   Answer(connection);
                                   ::close(connection);
                                   done->store(true);
                                   (void)!::write(signal, "x", 1);
                               }),
                               done});
        }
    }
    // The workers see the wake pipe too and end; their connections get no answer.
    for (TWorker& worker : workers) worker.Thread.join();
    ::close(finished[0]);
    ::close(finished[1]);
}

void TOAuth2RedirectListener::Answer(int connection) {
    std::string head;
    char buffer[2048];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(RequestDeadlineMs);
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestHead) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd waits[2] = {{connection, POLLIN, 0}, {FWakePipe[0], POLLIN, 0}};
        if (::poll(waits, 2, static_cast<int>(left.count())) <= 0 || waits[1].revents != 0) return;
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    // "GET /path?query HTTP/1.1"
    const auto lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const auto firstBlank = line.find(' ');
    const auto lastBlank = line.rfind(' ');
    if (line.compare(0, 4, "GET ") != 0 || lastBlank <= firstBlank) {
        Reply(connection, "405 Method Not Allowed", "");
        return;
    }
    const std::string target = line.substr(firstBlank + 1, lastBlank - firstBlank - 1);
    const auto question = target.find('?');
    const std::string path = target.substr(0, question);
    const std::string query = question == std::string::npos ? std::string() : target.substr(question + 1);
    if (query.empty()) {
        Reply(connection, "404 Not Found", "");
        return;
    }

    // The redirect is handled on the main thread; this thread waits, but gives up when the
    // listener is stopped meanwhile (the main thread may be the one stopping it).
    auto page = std::make_shared<std::promise<std::string>>();
    std::future<std::string> answer = page->get_future();
    kv::base::EventLoop().RunOnMainThread([alive = FAlive, handler = FHandler, page, path, query] {
        if (!alive->load()) return page->set_value({});
        try {
            page->set_value(handler(path, query));
        } catch (...) {
            page->set_exception(std::current_exception());
        }
    });
    pollfd wake{FWakePipe[0], POLLIN, 0};
    while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (::poll(&wake, 1, 0) > 0 || !FAlive->load()) {
            Reply(connection, "503 Service Unavailable", "");
            return;
        }
    }
    try {
        Reply(connection, "200 OK", answer.get());
    } catch (...) {
        Reply(connection, "500 Internal Server Error", "");
    }
}

}  // namespace kv::net
