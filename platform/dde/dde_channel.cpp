// Our stand-in for DDE between processes of one user.
#include "platform/dde/dde_channel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace kv::platform {

namespace fs = std::filesystem;

namespace {

// Carries DDE-like transactions between processes as messages over a local socket, each one a
// TDdeFrame turned into bytes. The server has one thread that accepts connections and one for each
// conversation; Serve reads a request, Answer passes it through the dispatcher to the handler, and
// the reply goes back on the same socket. A conversation has to start with Connect, which fixes
// its topic. The client waits in Transact for each reply and sets aside the change notices that
// arrive meanwhile. FMutex guards what the server's threads share, above all the conversation list
// and the advised items.
void AppendNumber(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads the lowest byte first, as AppendNumber writes it: 34 12 gives 0x1234. The loop starts at
// the highest byte and shifts; the unsigned cast keeps bytes from 80 up from being extended with
// sign bits. With too few bytes, at stays where it was.
bool ReadNumber(const std::string& bytes, std::size_t& at, int count, std::uint64_t& value) {
    if (bytes.size() < at + static_cast<std::size_t>(count)) return false;
    value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    at += static_cast<std::size_t>(count);
    return true;
}

bool ReadText(const std::string& bytes, std::size_t& at, std::string& text) {
    std::uint64_t length = 0;
    // The length is compared with what is left, not added to at, so a huge length cannot overflow.
    // Length 0 is valid and gives an empty text.
    if (!ReadNumber(bytes, at, 4, length) || bytes.size() - at < length) return false;
    text = bytes.substr(at, length);
    at += length;
    return true;
}

}  // namespace

// The order must match Decode. Type, Result and Format take 1 + 4 + 2 = 7 bytes; Topic and Item
// follow, each after a 4-byte length, and Data fills the rest without one. Topic "a" with no item
// and no data makes 7 + 5 + 4 = 16 bytes.
std::string TDdeFrame::Encode() const {
    std::string bytes;
    AppendNumber(bytes, static_cast<std::uint8_t>(Type), 1);
    AppendNumber(bytes, Result, 4);
    AppendNumber(bytes, Format, 2);
    AppendNumber(bytes, Topic.size(), 4);
    bytes += Topic;
    AppendNumber(bytes, Item.size(), 4);
    bytes += Item;
    return bytes + Data;
}

std::optional<TDdeFrame> TDdeFrame::Decode(const std::string& bytes) {
    TDdeFrame frame;
    std::size_t at = 0;
    std::uint64_t type = 0, result = 0, format = 0;
    if (!ReadNumber(bytes, at, 1, type) || !ReadNumber(bytes, at, 4, result) || !ReadNumber(bytes, at, 2, format) ||
        !ReadText(bytes, at, frame.Topic) || !ReadText(bytes, at, frame.Item))
        return std::nullopt;
    // Checked before the cast, so an unknown number does not become a transaction. This relies on
    // Connect and Disconnect being the lowest and highest values of the enum.
    if (type < static_cast<std::uint8_t>(TDdeTransaction::Connect) || type > static_cast<std::uint8_t>(TDdeTransaction::Disconnect))
        return std::nullopt;
    frame.Type = static_cast<TDdeTransaction>(type);
    frame.Result = static_cast<std::uint32_t>(result);
    frame.Format = static_cast<std::uint16_t>(format);
    // With nothing left, at equals the size and substr gives an empty string.
    frame.Data = bytes.substr(at);
    return frame;
}

fs::path DdeServicePath(const std::string& service) {
    const fs::path folder = UserRuntimeFolder() / "dde";
    std::error_code ignored;
    // An existing folder is no error here. Only the last level is created, so the runtime folder
    // itself must be there. The permissions are set each time, which also narrows a folder that
    // existed before.
    fs::create_directory(folder, ignored);
    fs::permissions(folder, fs::perms::owner_all, ignored);
    return folder / service;
}

struct TDdeServer::TConversation {
    int Connection = -1;
    // Empty until a Connect is accepted; Serve uses that to tell whether the conversation is open.
    std::string Topic;
    // A reply and a notice from PostAdvise can be sent by two threads at once; the lock keeps
    // their bytes apart.
    std::mutex SendMutex;
    std::set<std::string> AdvisedItems;  // guarded by the server's mutex

    bool Send(const TDdeFrame& frame) {
        std::lock_guard lock(SendMutex);
        return SendMessage(Connection, frame.Encode());
    }
};

// Without a dispatcher the handler runs directly on the conversation's thread. The accept thread
// starts here and uses the other members at once, so they must be constructed before it.
TDdeServer::TDdeServer(const std::string& service, TDdeServerHandler handler, TDdeDispatcher dispatcher)
    : FHandler(std::move(handler)),
      FDispatcher(dispatcher ? std::move(dispatcher) : [](const std::function<void()>& call) { call(); }),
      FServer(DdeServicePath(service)),
      FAcceptThread([this] { AcceptLoop(); }) {}

// The order matters. Once the accept thread has ended, no conversation can be added. The threads
// are joined without FMutex, because Serve takes it at its end and would wait forever. The sockets
// are closed last, when no thread uses their numbers any more.
TDdeServer::~TDdeServer() {
    FServer.Wake();
    FAcceptThread.join();
    {
        std::lock_guard lock(FMutex);
        // wakes every conversation thread out of its wait for the next transaction
        for (const auto& conversation : FConversations) shutdown(conversation->Connection, SHUT_RDWR);
    }
    for (std::thread& thread : FThreads) thread.join();
    for (const auto& conversation : FConversations) close(conversation->Connection);
}

void TDdeServer::AcceptLoop() {
    // A negative result, as after Wake(), ends the loop.
    for (int connection; (connection = FServer.Accept()) >= 0;) {
        auto conversation = std::make_shared<TConversation>();
        conversation->Connection = connection;
        std::lock_guard lock(FMutex);
        FConversations.push_back(conversation);
        FThreads.emplace_back([this, conversation] { Serve(conversation); });
    }
}

void TDdeServer::Serve(std::shared_ptr<TConversation> conversation) {
    for (;;) {
        const std::optional<std::string> message = ReceiveMessage(conversation->Connection);
        if (!message) break;
        const std::optional<TDdeFrame> request = TDdeFrame::Decode(*message);
        if (!request || request->Type == TDdeTransaction::Disconnect) break;
        // Anything but Connect ends a conversation that has no topic yet.
        if (conversation->Topic.empty() && request->Type != TDdeTransaction::Connect) break;
        if (!conversation->Send(Answer(*conversation, *request))) break;
        // The refusal has been sent by now, so the client learns of it before the connection ends.
        if (request->Type == TDdeTransaction::Connect && conversation->Topic.empty()) break;  // refused
    }
    // Only shut down, not closed: PostAdvise may still hold this conversation, and a closed number
    // could be given to another connection. The destructor closes it.
    shutdown(conversation->Connection, SHUT_RDWR);
    std::lock_guard lock(FMutex);
    conversation->AdvisedItems.clear();
}

TDdeFrame TDdeServer::Answer(TConversation& conversation, const TDdeFrame& request) {
    TDdeFrame reply;
    reply.Type = request.Type;
    reply.Format = request.Format;
    // After Connect the topic in the request is ignored; the conversation's own one counts.
    reply.Topic = request.Type == TDdeTransaction::Connect ? request.Topic : conversation.Topic;
    reply.Item = request.Item;
    const std::string& topic = reply.Topic;
    // The call works on local variables by reference, so a dispatcher must have run it before it
    // returns.
    FDispatcher([&] {
        switch (request.Type) {
        case TDdeTransaction::Connect:
            // The handler is called before FMutex is taken, here and in the advise cases, so it
            // may call PostAdvise without locking the mutex twice.
            if (!topic.empty() && FHandler.Connect && FHandler.Connect(topic)) {
                std::lock_guard lock(FMutex);
                conversation.Topic = topic;
                reply.Result = 1;
            }
            break;
        case TDdeTransaction::AdviseStart:
            if (FHandler.AdviseStart && FHandler.AdviseStart(topic, request.Item)) {
                std::lock_guard lock(FMutex);
                conversation.AdvisedItems.insert(request.Item);
                reply.Result = 1;
            }
            break;
        case TDdeTransaction::AdviseStop:
            if (FHandler.AdviseStop && FHandler.AdviseStop(topic, request.Item)) {
                std::lock_guard lock(FMutex);
                conversation.AdvisedItems.erase(request.Item);
                reply.Result = 1;
            }
            break;
        case TDdeTransaction::Request:
            if (FHandler.Request) {
                // An empty string is a valid answer and gives Result 1; only a missing value
                // counts as refused.
                if (std::optional<std::string> data = FHandler.Request(topic, request.Item, request.Format)) {
                    reply.Data = std::move(*data);
                    reply.Result = 1;
                }
            }
            break;
        case TDdeTransaction::Poke:
            // Passes on the handler's own number, not just 1 for success.
            if (FHandler.Poke) reply.Result = FHandler.Poke(topic, request.Item, request.Format, request.Data);
            break;
        default:
            break;
        }
    });
    return reply;
}

void TDdeServer::PostAdvise(const std::string& topic, const std::string& item) {
    // The receivers are collected under the lock and served after it, so a slow client does not
    // hold up the whole server. The shared pointers keep them alive meanwhile.
    std::vector<std::shared_ptr<TConversation>> targets;
    {
        std::lock_guard lock(FMutex);
        for (const auto& conversation : FConversations)
            if (conversation->Topic == topic && conversation->AdvisedItems.count(item) != 0) targets.push_back(conversation);
    }
    // The notice carries no data, only topic and item; the client has to request the new value.
    TDdeFrame advise;
    advise.Type = TDdeTransaction::AdviseData;
    advise.Topic = topic;
    advise.Item = item;
    for (const auto& conversation : targets) conversation->Send(advise);
}

std::unique_ptr<TDdeClient> TDdeClient::Connect(const std::string& service, const std::string& topic) {
    int connection = -1;
    try {
        connection = ConnectLocalServer(DdeServicePath(service));
    } catch (const ELocalSocketError&) {
        return nullptr;  // no runtime folder, no server to reach: as no server listening
    }
    if (connection < 0) return nullptr;
    // From here the client owns the connection, so the return after a refusal closes it through
    // the destructor.
    std::unique_ptr<TDdeClient> client(new TDdeClient(connection, topic));
    TDdeFrame connect;
    connect.Type = TDdeTransaction::Connect;
    connect.Topic = topic;
    const std::optional<TDdeFrame> reply = client->Transact(connect);
    if (!reply || reply->Result == 0) return nullptr;
    return client;
}

TDdeClient::~TDdeClient() {
    TDdeFrame bye;
    bye.Type = TDdeTransaction::Disconnect;
    SendMessage(FConnection, bye.Encode());
    close(FConnection);
}

// Callers leave the topic empty, as it is filled in here. The first frame that is not a notice
// counts as the reply, so a client can run only one transaction at a time. No value means that the
// connection failed or the frame could not be read.
std::optional<TDdeFrame> TDdeClient::Transact(TDdeFrame request) {
    request.Topic = FTopic;
    if (!SendMessage(FConnection, request.Encode())) return std::nullopt;
    for (;;) {
        const std::optional<std::string> message = ReceiveMessage(FConnection);
        if (!message) return std::nullopt;
        std::optional<TDdeFrame> frame = TDdeFrame::Decode(*message);
        if (!frame) return std::nullopt;
        if (frame->Type == TDdeTransaction::AdviseData) {
            FAdvised.push_back(frame->Item);
            continue;
        }
        return frame;
    }
}

bool TDdeClient::AdviseStart(const std::string& item, std::uint16_t format) {
    const auto reply = Transact({TDdeTransaction::AdviseStart, 0, format, {}, item, {}});
    return reply && reply->Result != 0;
}

bool TDdeClient::AdviseStop(const std::string& item, std::uint16_t format) {
    const auto reply = Transact({TDdeTransaction::AdviseStop, 0, format, {}, item, {}});
    return reply && reply->Result != 0;
}

// No value stands for a refusal as well as a lost connection; an empty string is real data.
std::optional<std::string> TDdeClient::Request(const std::string& item, std::uint16_t format) {
    const auto reply = Transact({TDdeTransaction::Request, 0, format, {}, item, {}});
    if (!reply || reply->Result == 0) return std::nullopt;
    return reply->Data;
}

// 0 can mean a refusal or a lost connection. Deliver sends the same frame but returns true for any
// reply, even one with Result 0.
std::uint32_t TDdeClient::Poke(const std::string& item, std::uint16_t format, const std::string& data) {
    const auto reply = Transact({TDdeTransaction::Poke, 0, format, {}, item, data});
    return reply ? reply->Result : 0;
}

bool TDdeClient::Deliver(const std::string& item, std::uint16_t format, const std::string& data) {
    return Transact({TDdeTransaction::Poke, 0, format, {}, item, data}).has_value();
}

// Empties the list as it hands it over. Notices are read only while Transact waits, so new ones
// show up after the next transaction; an item announced twice is listed twice.
std::vector<std::string> TDdeClient::TakeAdvisedItems() {
    std::vector<std::string> items;
    items.swap(FAdvised);
    return items;
}

}  // namespace kv::platform
