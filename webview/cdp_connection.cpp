// The DevTools protocol over the browser's pipe.
#include "webview/cdp_connection.h"

#include "base/event_loop.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace kv::platform {

// Sends numbered JSON commands down one pipe and reads replies and events from another on a reader
// thread. Send files the callback under its id in Pending; ReadLoop cuts the stream into messages,
// and Deliver takes the callback out again and posts it to the main thread. Posted closures share
// ownership of the state block and test Alive before they touch the connection or a callback. The
// thread starts last because it reads the descriptors set up here, and it must be joined before
// they are closed.
TCdpConnection::TCdpConnection(int commandFd, int replyFd) : FCommandFd(commandFd), FReplyFd(replyFd) {
    if (::pipe2(FWakeFd, O_CLOEXEC) != 0) FWakeFd[0] = FWakeFd[1] = -1;
    FReader = std::thread([this] { ReadLoop(); });
}

// Alive falls first, so closures already queued do nothing when they run later. The byte ends the
// reader's endless poll, and the join comes before the closes because the reader still uses those
// descriptors.
TCdpConnection::~TCdpConnection() {
    FShared->Alive = false;
    if (FWakeFd[1] >= 0) {
        char c = 0;
        [[maybe_unused]] auto n = ::write(FWakeFd[1], &c, 1);
    }
    if (FReader.joinable()) FReader.join();
    ::close(FCommandFd);
    ::close(FReplyFd);
    if (FWakeFd[0] >= 0) ::close(FWakeFd[0]);
    if (FWakeFd[1] >= 0) ::close(FWakeFd[1]);
}

bool WriteCdpCommand(int commandFd, int id, const std::string& method, const json& params,
                     const std::string& sessionId) {
    json message{{"id", id}, {"method", method}, {"params", params.is_null() ? json::object() : params}};
    if (!sessionId.empty()) message["sessionId"] = sessionId;
    // Page texts may hold broken UTF-8; they must not make the whole command fail.
    std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
    text.push_back('\0');
    // A pipe may take only part of a long message, so the loop goes on from done. A false result
    // can leave a partial message in the pipe.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(commandFd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void TCdpConnection::Send(const std::string& method, const json& params, const std::string& sessionId,
                          TReplyHandler onReply) {
    // Held over numbering and writing, so commands from several threads leave in id order and
    // their bytes do not mix, even when one message takes several writes.
    std::unique_lock lock(FWriteLock);
    int id = ++FNextId;
    if (onReply) {
        // Filed before the write: the reply can reach the reader thread before write returns, and
        // Deliver drops a reply whose id it does not find.
        std::lock_guard pendingLock(FShared->Lock);
        FShared->Pending[id] = std::move(onReply);
    }
    const bool written = !FShared->Closed && WriteCdpCommand(FCommandFd, id, method, params, sessionId);
    lock.unlock();
    if (!written) FailPending(id, "The browser process is gone.");
}

// Whoever takes the entry out of Pending answers it, so a callback is not run twice. Finding none
// means that the command had no callback or that ReadLoop or Deliver already took it.
void TCdpConnection::FailPending(int id, const std::string& error) {
    TReplyHandler handler;
    {
        std::lock_guard lock(FShared->Lock);
        auto it = FShared->Pending.find(id);
        if (it == FShared->Pending.end()) return;
        handler = std::move(it->second);
        FShared->Pending.erase(it);
    }
    auto shared = FShared;
    kv::base::EventLoop().RunOnMainThread([shared, handler = std::move(handler), error] {
        if (shared->Alive) handler(json::object(), error);
    });
}

void TCdpConnection::ReadLoop() {
    std::string buffer;
    char chunk[65536];
    for (;;) {
        pollfd fds[2] = {{FReplyFd, POLLIN, 0}, {FWakeFd[0], POLLIN, 0}};
        int ready = ::poll(fds, FWakeFd[0] >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        // Without a wake pipe poll sees one entry only, and fds[1].revents keeps its initial 0.
        if (!FShared->Alive || (fds[1].revents & POLLIN)) return;
        ssize_t n = ::read(FReplyFd, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(n));
        std::size_t start = 0;
        // Bytes after the last NUL stay for the next read. If the buffer holds A, NUL, B, NUL, C,
        // then A and B are delivered, start ends at 4 and C remains.
        for (std::size_t end; (end = buffer.find('\0', start)) != std::string::npos; start = end + 1) {
            json message = json::parse(buffer.begin() + static_cast<std::ptrdiff_t>(start),
                                       buffer.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
            if (!message.is_discarded()) Deliver(std::move(message));
        }
        buffer.erase(0, start);
    }
    // The browser closed the pipe: every open command fails, then the owner hears of it once.
    FShared->Closed = true;
    // Closed is set before this sweep, while Send files its callback before it tests Closed. A
    // callback filed before the swap is therefore answered from here or by Send, and one filed
    // after it finds Closed set and fails in Send.
    std::map<int, TReplyHandler> pending;
    {
        std::lock_guard lock(FShared->Lock);
        pending.swap(FShared->Pending);
    }
    auto shared = FShared;
    auto self = FSelf;
    kv::base::EventLoop().RunOnMainThread([shared, self, pending = std::move(pending)] {
        for (auto& entry : pending) {
            // Tested again on each round, because a callback may destroy the connection.
            if (!shared->Alive) return;
            entry.second(json::object(), "The browser process is gone.");
        }
        if (!shared->Alive || !self->OnClosed) return;
        // Copied because the handler may destroy the connection, and OnClosed with it, while it
        // runs.
        auto handler = self->OnClosed;
        handler();
    });
}

void TCdpConnection::Deliver(json message) {
    auto shared = FShared;
    auto idField = message.find("id");
    if (idField != message.end() && idField->is_number_integer()) {
        int id = idField->get<int>();  // taken before the message is moved below
        TReplyHandler handler;
        {
            std::lock_guard lock(shared->Lock);
            auto it = shared->Pending.find(id);
            if (it == shared->Pending.end()) return;
            handler = std::move(it->second);
            shared->Pending.erase(it);
        }
        kv::base::EventLoop().RunOnMainThread([shared, handler = std::move(handler), message = std::move(message)] {
            if (!shared->Alive) return;
            auto error = message.find("error");
            if (error != message.end())
                handler(json::object(), error->value("message", std::string("DevTools protocol error")));
            else
                handler(message.value("result", json::object()), std::string());
        });
        return;
    }
    auto self = FSelf;
    kv::base::EventLoop().RunOnMainThread([shared, self, message = std::move(message)] {
        if (!shared->Alive || !self->OnEvent) return;
        auto handler = self->OnEvent;  // the handler may end the connection's owner
        handler(message);
    });
}

}  // namespace kv::platform
