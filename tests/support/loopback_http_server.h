#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv::test {

// A plain HTTP/1.1 server on 127.0.0.1 (a free port), for tests and benchmarks that need a real
// outside peer: it answers the pages it was given (404 for others), keeps connections open, and
// records the request lines it saw.
class TLoopbackHttpServer {
public:
    struct TPage {
        std::string ContentType;
        std::string Body;
    };

    explicit TLoopbackHttpServer(std::map<std::string, TPage> pages);
    ~TLoopbackHttpServer();
    TLoopbackHttpServer(const TLoopbackHttpServer&) = delete;
    TLoopbackHttpServer& operator=(const TLoopbackHttpServer&) = delete;

    int Port() const { return FPort; }
    // "http://127.0.0.1:<port>"
    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(FPort); }
    // The request lines seen so far ("GET /x HTTP/1.1").
    std::vector<std::string> Requests() const;

private:
    void Serve();
    void Answer(int client);

    const std::map<std::string, TPage> FPages;
    int FSocket = -1;
    int FPort = 0;
    std::atomic<bool> FStopping{false};
    mutable std::mutex FLock;
    std::vector<std::string> FRequests;
    std::vector<int> FClients;
    std::vector<std::thread> FWorkers;
    std::thread FThread;
};

}  // namespace kv::test
