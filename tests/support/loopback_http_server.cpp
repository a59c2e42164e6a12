// A plain HTTP/1.1 server on loopback for tests and benchmarks.
#include "tests/support/loopback_http_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstdlib>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kv::test {

namespace {

// The value of the Content-Length header in a request's head; 0 without one.
std::size_t ContentLength(const std::string& head) {
    // Header names may come in any case, so the search runs on a lower-cased copy. The unsigned
    // char parameter keeps std::tolower defined for bytes above 127.
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto field = lower.find("\r\ncontent-length:");
    // 17 is the length of the searched text: 2 for the line break and 15 for "content-length:".
    // strtoul skips the blank after the colon and stops at the first non-digit, so
    // "Content-Length: 12" gives 12.
    return field == std::string::npos ? 0 : std::strtoul(lower.c_str() + field + 17, nullptr, 10);
}

}  // namespace

TLoopbackHttpServer::TLoopbackHttpServer(std::map<std::string, TPage> pages) : FPages(std::move(pages)) {
    FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, which makes bind choose a free one; getsockname then writes the chosen
    // port back into address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FSocket < 0 || ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(FSocket, 64) != 0 || ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("loopback HTTP server: cannot listen");
    FPort = ntohs(address.sin_port);
    // The thread starts last because Serve uses FSocket at once, and because a throw above must
    // not meet a running thread.
    FThread = std::thread([this] { Serve(); });
}

TLoopbackHttpServer::~TLoopbackHttpServer() {
    // The flag and the shutdown end Serve. Joining it first means that FClients and FWorkers no
    // longer grow when they are walked below.
    FStopping = true;
    ::shutdown(FSocket, SHUT_RDWR);
    FThread.join();
    ::close(FSocket);
    {
        // The shutdown ends a worker's blocked read. The lock is released before the joins, since
        // a worker needs it to take its client off the list on its way out.
        std::lock_guard guard(FLock);
        for (int client : FClients) ::shutdown(client, SHUT_RDWR);
    }
    for (auto& worker : FWorkers) worker.join();
}

std::vector<std::string> TLoopbackHttpServer::Requests() const {
    std::lock_guard guard(FLock);
    return FRequests;
}

void TLoopbackHttpServer::Serve() {
    while (!FStopping) {
        int client = ::accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        // A worker that finishes at once waits here for the lock, so its client is listed before
        // it is removed.
        std::lock_guard guard(FLock);
        FClients.push_back(client);
        FWorkers.emplace_back([this, client] { Answer(client); });
    }
}

// Bytes read beyond the current request stay in buffer, so requests sent back to back on one
// connection are answered in order.
void TLoopbackHttpServer::Answer(int client) {
    std::string buffer;
    char chunk[4096];
    for (;;) {
        auto end = buffer.find("\r\n\r\n");
        if (end == std::string::npos) {
            ssize_t n = ::read(client, chunk, sizeof chunk);
            if (n <= 0) break;
            buffer.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        std::string requestLine = buffer.substr(0, buffer.find("\r\n"));
        // A request's body (a page's POST) is read and passed over; the answer depends on the path only.
        const std::size_t bodyLength = ContentLength(buffer.substr(0, end));
        buffer.erase(0, end + 4);
        while (buffer.size() < bodyLength) {
            ssize_t n = ::read(client, chunk, sizeof chunk);
            if (n <= 0) break;
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        buffer.erase(0, std::min(bodyLength, buffer.size()));
        {
            std::lock_guard guard(FLock);
            FRequests.push_back(requestLine);
        }
        // "GET /x?a=1 HTTP/1.1" shrinks to "/x?a=1 HTTP/1.1", then "/x?a=1", then "/x". The
        // recorded request line keeps the query.
        std::string target = requestLine.substr(requestLine.find(' ') + 1);
        target = target.substr(0, target.find(' '));
        target = target.substr(0, target.find('?'));
        // FPages is const, so workers look pages up without the lock.
        auto page = FPages.find(target);
        std::string status = page == FPages.end() ? "404 Not Found" : "200 OK";
        std::string type = page == FPages.end() ? "text/plain" : page->second.ContentType;
        std::string body = page == FPages.end() ? std::string() : page->second.Body;
        std::string reply = "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
                            "\r\nCache-Control: no-store\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\n\r\n" + body;
        if (::write(client, reply.data(), reply.size()) < 0) break;
    }
    // The lock covers both the removal and the close, so the destructor cannot shut down a
    // descriptor number that has already been closed and reused.
    std::lock_guard guard(FLock);
    std::erase(FClients, client);
    ::close(client);
}

}  // namespace kv::test
