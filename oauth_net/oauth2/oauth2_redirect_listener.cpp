// The loopback listener that receives the provider's redirect after a sign-in.
#include "oauth_net/oauth2/oauth2_redirect_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>

#include "base/event_loop.h"

namespace kv::net {

namespace {

constexpr std::size_t kMaxRequestHead = 16384;
constexpr int kReadTimeoutMs = 10000;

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

void TOAuth2RedirectListener::Serve() {
    while (FAlive->load()) {
        pollfd waits[3] = {{FWakePipe[0], POLLIN, 0}, {FSockets[0], POLLIN, 0}, {FSockets[1], POLLIN, 0}};
        if (::poll(waits, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (waits[0].revents != 0) return;
        for (int i = 1; i < 3; ++i) {
            if (waits[i].fd < 0 || (waits[i].revents & POLLIN) == 0) continue;
            const int connection = ::accept4(waits[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            Answer(connection);
            ::close(connection);
        }
    }
}

void TOAuth2RedirectListener::Answer(int connection) {
    std::string head;
    char buffer[2048];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestHead) {
        pollfd wait{connection, POLLIN, 0};
        if (::poll(&wait, 1, kReadTimeoutMs) <= 0) return;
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
