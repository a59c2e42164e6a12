#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/ipc/local_message_socket.h"

namespace kv::net {

// Answers one request of the update channel, on the thread that received it. answerBuffer comes
// zero-filled with the capacity the client asked for; answerLen holds that capacity on entry and the
// answer's length on return.
using TIpcThreadSafeCallback = std::function<void(const std::string& name, const std::string& message,
                                                  std::string& answerBuffer, std::uint32_t& answerLen)>;

// Where a channel of that name listens: a socket in the user's private runtime folder.
std::filesystem::path PipePath(const std::string& name);

// One channel socket served by a thread of its own: each connection carries one request frame and
// gets one reply frame (Kind 1), then is closed.
class TPipeServer {
public:
    // Creates the socket (raising "Requested PIPE exists already." or "Could not create PIPE.") and
    // starts serving.
    TPipeServer(const std::string& name, TIpcThreadSafeCallback callback);
    // Stops serving and waits for the thread.
    ~TPipeServer();

private:
    void Execute();
    void Serve(int connection);

    std::string FIPCPipeName;
    TIpcThreadSafeCallback FCallback;
    kv::platform::TLocalMessageServer FServer;
    std::thread FThread;
};

// The process-wide registry of running servers, names compared without regard to case. False when a
// server of that name runs already or cannot be created.
bool StartPipeServer(const std::string& name, TIpcThreadSafeCallback callback);
// Stops the named server and waits for its thread (never call it from that server's own thread);
// false when there is none.
bool StopPipeServer(const std::string& name);

}  // namespace kv::net
