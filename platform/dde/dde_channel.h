#pragma once

// Our stand-in for DDE between processes of one user: a server registers a service name and serves
// conversations on one topic; a client connects to service and topic and pokes, requests and starts
// advise loops on items. Each conversation is one connection of a private local message socket
// (platform/ipc); only peers of the same user (or root) are served.
//
// The server's handler runs wherever the server's dispatcher puts it: the program hands in a
// dispatcher that runs it on the main thread, as the message loop ran DDE callbacks.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc/local_message_socket.h"

namespace kv::platform {

inline constexpr std::uint16_t CF_TEXT = 1;
inline constexpr std::uint16_t CF_UNICODETEXT = 13;
inline constexpr std::uint32_t DDE_FACK = 0x8000;

enum class TDdeTransaction : std::uint8_t {
    Connect = 1,
    AdviseStart,
    AdviseStop,
    Request,
    Poke,
    AdviseData,  // server to client: an item that the client advises has new data
    Disconnect,
};

// One transaction as it travels, and the server's answer to it.
struct TDdeFrame {
    TDdeTransaction Type = TDdeTransaction::Connect;
    std::uint32_t Result = 0;  // answers: DDE_FACK or 1 when accepted, 0 when refused
    std::uint16_t Format = 0;
    std::string Topic;
    std::string Item;
    std::string Data;

    std::string Encode() const;
    static std::optional<TDdeFrame> Decode(const std::string& bytes);
};

// What the server's owner decides per transaction: accept a connect, an advise start or stop (true),
// the data for a request (empty optional: none), a poke's answer (DDE_FACK or 0).
struct TDdeServerHandler {
    std::function<bool(const std::string& topic)> Connect;
    std::function<bool(const std::string& topic, const std::string& item)> AdviseStart;
    std::function<bool(const std::string& topic, const std::string& item)> AdviseStop;
    std::function<std::optional<std::string>(const std::string& topic, const std::string& item, std::uint16_t format)>
        Request;
    std::function<std::uint32_t(const std::string& topic, const std::string& item, std::uint16_t format,
                                const std::string& data)>
        Poke;
};

// Runs one handler call; the program passes one that runs it on its main thread and waits.
using TDdeDispatcher = std::function<void(const std::function<void()>& call)>;

class TDdeServer {
public:
    // Registers service; raises ELocalSocketError when another server holds it.
    TDdeServer(const std::string& service, TDdeServerHandler handler, TDdeDispatcher dispatcher = {});
    ~TDdeServer();
    TDdeServer(const TDdeServer&) = delete;
    TDdeServer& operator=(const TDdeServer&) = delete;

    // Tells every conversation that advises item on topic that it has new data.
    void PostAdvise(const std::string& topic, const std::string& item);

private:
    struct TConversation;
    void AcceptLoop();
    void Serve(std::shared_ptr<TConversation> conversation);
    TDdeFrame Answer(TConversation& conversation, const TDdeFrame& request);

    TDdeServerHandler FHandler;
    TDdeDispatcher FDispatcher;
    TLocalMessageServer FServer;
    std::mutex FMutex;
    std::vector<std::shared_ptr<TConversation>> FConversations;
    std::vector<std::thread> FThreads;
    std::thread FAcceptThread;
};

// One conversation with a service's topic, on the calling thread.
class TDdeClient {
public:
    // Empty when no server holds the service, it refused the topic or the user's runtime folder
    // cannot be had.
    static std::unique_ptr<TDdeClient> Connect(const std::string& service, const std::string& topic);
    ~TDdeClient();
    TDdeClient(const TDdeClient&) = delete;
    TDdeClient& operator=(const TDdeClient&) = delete;

    bool AdviseStart(const std::string& item, std::uint16_t format);
    bool AdviseStop(const std::string& item, std::uint16_t format);
    std::optional<std::string> Request(const std::string& item, std::uint16_t format);
    // The server's answer: DDE_FACK when it took the data; 0 when refused or not delivered.
    std::uint32_t Poke(const std::string& item, std::uint16_t format, const std::string& data);
    // Pokes and tells only whether the poke reached the server, whatever it answered.
    bool Deliver(const std::string& item, std::uint16_t format, const std::string& data);
    // Items the server reported new data for since the last call.
    std::vector<std::string> TakeAdvisedItems();

private:
    TDdeClient(int connection, std::string topic) : FConnection(connection), FTopic(std::move(topic)) {}
    std::optional<TDdeFrame> Transact(TDdeFrame request);

    int FConnection;
    std::string FTopic;
    std::vector<std::string> FAdvised;
};

// The socket of a service in the user's private runtime folder.
std::filesystem::path DdeServicePath(const std::string& service);

}  // namespace kv::platform
