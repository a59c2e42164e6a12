// The server side of the update channel and the answers to its requests.
#include "oauth_net/update/pipe_server.h"

#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>

#include "base/case_mapping.h"
#include "oauth_net/update/ipc_message.h"

namespace kv::net {

namespace {

// The capacity a handler gets when the client asked for no answer data.
constexpr std::uint32_t DefaultCapacity = 4097;

std::mutex registryMutex;
std::map<std::string, std::unique_ptr<TPipeServer>>& Registry() {
    static std::map<std::string, std::unique_ptr<TPipeServer>> servers;
    return servers;
}

std::string RegistryKey(const std::string& name) { return kv::base::UpperCaseText(name); }

}  // namespace

std::filesystem::path PipePath(const std::string& name) {
    const std::filesystem::path folder = kv::platform::UserRuntimeFolder() / "pipe";
    std::error_code ignored;
    std::filesystem::create_directory(folder, ignored);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
    return folder / name;
}

TPipeServer::TPipeServer(const std::string& name, TIpcThreadSafeCallback callback)
    : FIPCPipeName(name), FCallback(std::move(callback)), FServer(PipePath(name)), FThread([this] { Execute(); }) {}

TPipeServer::~TPipeServer() {
    FServer.Wake();
    if (FThread.joinable()) FThread.join();
}

void TPipeServer::Execute() {
    // However serving ends, nobody may be left waiting for an answer that never comes.
    struct TStopListening {
        kv::platform::TLocalMessageServer& server;
        ~TStopListening() { server.Close(); }
    } stopListening{FServer};
    try {
        for (int connection; (connection = FServer.Accept()) >= 0;) {
            struct TCloser {
                int fd;
                ~TCloser() { close(fd); }
            } closer{connection};
            const auto request = kv::platform::ReceiveMessage(connection);
            if (!request) continue;
            const auto frame = TIPCMessage::Decode(*request);
            if (!frame) continue;
            if (frame->Kind == TIPCMessage::StopKind) return;
            const std::uint32_t capacity = frame->answerLen != 0 ? frame->answerLen : DefaultCapacity;
            std::string answer(capacity, '\0');
            std::uint32_t answerLen = capacity;
            FCallback(FIPCPipeName, frame->Data, answer, answerLen);
            TIPCMessage reply{TIPCMessage::ReplyKind, 0, {}};
            if (frame->answerLen != 0) {
                if (answerLen > capacity) throw std::length_error("cbBytesCallback must be lower than cbBytes");
                reply.answerLen = answerLen;
                reply.Data = answer.substr(0, answerLen);
            }
            kv::platform::SendMessage(connection, reply.Encode());
        }
    } catch (const std::exception& e) {
        // A fault of this channel ends its thread only; the update run reports what it got.
        std::fprintf(stderr, "IPCPipeServerThread %s: %s\n", FIPCPipeName.c_str(), e.what());
    }
}

bool StartPipeServer(const std::string& name, TIpcThreadSafeCallback callback) {
    std::lock_guard lock(registryMutex);
    auto& servers = Registry();
    const std::string key = RegistryKey(name);
    if (servers.count(key) != 0) return false;
    try {
        servers.emplace(key, std::make_unique<TPipeServer>(name, std::move(callback)));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool StopPipeServer(const std::string& name) {
    std::unique_ptr<TPipeServer> server;
    {
        std::lock_guard lock(registryMutex);
        auto found = Registry().find(RegistryKey(name));
        if (found == Registry().end()) return false;
        server = std::move(found->second);
        Registry().erase(found);
    }
    // Joined outside the lock: the server's own handler may be stopping another server meanwhile.
    server.reset();
    return true;
}

}  // namespace kv::net
