#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace kv::platform {

using json = nlohmann::json;

// Writes one command to the browser's pipe as the protocol frames it (JSON, then NUL); false when
// the browser has gone. TCdpConnection sends through it; a browser started ahead of its connection
// gets its first commands this way.
bool WriteCdpCommand(int commandFd, int id, const std::string& method, const json& params,
                     const std::string& sessionId = {});

// The DevTools protocol over the browser's pipe: NUL-terminated JSON messages. A reader thread
// splits the stream and hands every reply and event to the main thread through the event loop;
// it never waits for the main thread. Replies go to the callback given with their command, events
// to OnEvent; OnClosed runs once when the browser closed its end.
class TCdpConnection {
public:
    // error is empty on success, else the protocol's error message; result is then an empty object,
    // so a handler that reads it before it looks at the error reads nothing and throws nothing.
    using TReplyHandler = std::function<void(const json& result, const std::string& error)>;

    TCdpConnection(int commandFd, int replyFd);
    ~TCdpConnection();
    TCdpConnection(const TCdpConnection&) = delete;
    TCdpConnection& operator=(const TCdpConnection&) = delete;

    // Sends method with params to the browser (empty sessionId) or a page session. A failed write
    // (browser gone) answers onReply with an error on the main thread later.
    void Send(const std::string& method, const json& params, const std::string& sessionId = {},
              TReplyHandler onReply = nullptr);

    std::function<void(const json& event)> OnEvent;
    std::function<void()> OnClosed;

    bool Closed() const { return FShared->Closed; }

private:
    struct TShared {
        std::atomic<bool> Alive{true};
        std::atomic<bool> Closed{false};
        std::mutex Lock;  // guards Pending
        std::map<int, TReplyHandler> Pending;
    };

    void ReadLoop();
    void Deliver(json message);
    void FailPending(int id, const std::string& error);

    std::shared_ptr<TShared> FShared = std::make_shared<TShared>();
    TCdpConnection* FSelf = this;
    int FCommandFd;
    int FReplyFd;
    int FWakeFd[2] = {-1, -1};
    std::mutex FWriteLock;
    int FNextId = 0;
    std::thread FReader;
};

}  // namespace kv::platform
