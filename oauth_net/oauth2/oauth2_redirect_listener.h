#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/exceptions.h"

namespace kv::net {

using kv::base::Exception;
// The listener could not start; the message is the system's ("Address already in use", ...).
KV_DECLARE_EXCEPTION(EOAuth2ListenerError, Exception);

// The local end of an OAuth2 redirect: a small HTTP listener on 127.0.0.1 and ::1 (never on other
// addresses) that answers GET requests. A request with a query is handed to the main thread, whose
// handler gives the HTML page to answer; any other request gets 404. One thread serves every open
// connection side by side, each with its own deadline (RequestDeadlineMs for its request), and a
// new connection always gets in: at MaxOpenConnections the oldest one that has not even sent its
// request line makes room. So no local process can hold the listener for the browser's redirect.
class TOAuth2RedirectListener {
public:
    // Runs on the main thread: the request's path and raw query text; returns the page.
    using THandler = std::function<std::string(const std::string& path, const std::string& query)>;

    explicit TOAuth2RedirectListener(THandler handler) : FHandler(std::move(handler)) {}
    // The time from a connection's start to the end of its request's header.
    int RequestDeadlineMs = 10000;
    // Connections open at once; some hundreds, well below the file limit of the process.
    std::size_t MaxOpenConnections = 512;
    ~TOAuth2RedirectListener() { Deactivate(); }
    TOAuth2RedirectListener(const TOAuth2RedirectListener&) = delete;
    TOAuth2RedirectListener& operator=(const TOAuth2RedirectListener&) = delete;

    // Starts listening on the port (a running listener is stopped first); raises EOAuth2ListenerError.
    void Activate(std::uint16_t port);
    // Stops and waits for the listener thread; a request still waiting for the main thread is dropped.
    void Deactivate();
    bool Active() const { return FThread.joinable(); }

private:
    struct TConnection;
    struct TAnswers;
    void Serve();
    // Reads what the connection brought; once its request's header is whole, answers it or hands
    // it to the main thread.
    void Receive(TConnection& connection, const std::shared_ptr<TAnswers>& answers);

    THandler FHandler;
    int FSockets[2] = {-1, -1};
    int FWakePipe[2] = {-1, -1};
    std::thread FThread;
    // Shared with work posted to the main thread, which must not call the handler after Deactivate.
    std::shared_ptr<std::atomic<bool>> FAlive;
};

}  // namespace kv::net
