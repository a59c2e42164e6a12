// The hand-over server that a second start of the program reaches with its project.
#include "host/instance/kalvora_dde_server.h"

#include <cstring>

#include "base/event_loop.h"
#include "base/text_encoding.h"
#include "base/utf8.h"

namespace kv::host {

namespace {

// Bounds the advise loops of all items together, since FAdviseCount is one counter for the whole
// server.
constexpr int MaxAdviseLoops = 1000;

// The text of a poke: 8-bit text in the ANSI code page or UTF-16, each up to its terminating zero.
std::string PokedText(std::uint16_t format, const std::string& data) {
    // Data without a terminating zero is taken whole: find then gives npos, which substr reads as
    // "to the end".
    if (format == kv::platform::CF_TEXT)
        return kv::base::DecodeFromCodePage(data.substr(0, data.find('\0')), kv::base::SystemCodePage);
    // An odd last byte is dropped: 5 bytes give 2 units. The bytes are copied because a string's
    // buffer need not be aligned for char16_t.
    std::u16string text(data.size() / 2, u'\0');
    std::memcpy(text.data(), data.data(), text.size() * sizeof(char16_t));
    return kv::base::UTF16ToUTF8(text.substr(0, text.find(u'\0')));
}

// The counterpart of PokedText: the terminating zero is part of the data, so "ab" becomes 3 bytes
// as CF_TEXT in a single-byte code page and 6 bytes as UTF-16.
std::string RequestedData(std::uint16_t format, const std::string& text) {
    if (format == kv::platform::CF_TEXT)
        return kv::base::EncodeToCodePage(text, kv::base::SystemCodePage) + '\0';
    const std::u16string wide = kv::base::UTF8ToUTF16(text) + u'\0';
    return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(char16_t));
}

}  // namespace

TKalvoraDDEServer::TKalvoraDDEServer(IKalvoraDDEHost& host) : FHost(host) {
    kv::platform::TDdeServerHandler handler;
    handler.Connect = [](const std::string& topic) { return topic == KalvoraDDETopic; };
    handler.AdviseStart = [this](const std::string&, const std::string& item) {
        const TItem number = ItemNumber(item);
        std::lock_guard lock(FMutex);
        if (number == itemNone || FAdviseCount >= MaxAdviseLoops) return false;
        ++FAdviseCount;
        FAdvising[number] = true;
        return true;
    };
    handler.AdviseStop = [this](const std::string&, const std::string& item) {
        const TItem number = ItemNumber(item);
        std::lock_guard lock(FMutex);
        if (number == itemNone || FAdviseCount <= 0) return false;
        if (--FAdviseCount == 0) FAdvising[number] = false;
        return true;
    };
    handler.Request = [this](const std::string&, const std::string& item,
                             std::uint16_t format) -> std::optional<std::string> {
        const TItem number = ItemNumber(item);
        // An unknown item must be turned away before FReceived is indexed, as itemNone is -1. A
        // known item that has no text yet is still answered, with the terminating zero alone.
        if (number == itemNone || (format != kv::platform::CF_TEXT && format != kv::platform::CF_UNICODETEXT))
            return std::nullopt;
        std::lock_guard lock(FMutex);
        return RequestedData(format, FReceived[number]);
    };
    handler.Poke = [this](const std::string&, const std::string& item, std::uint16_t format, const std::string& data) {
        return AcceptPoke(item, format, data);
    };
    try {
        // The last argument moves handler calls to the main thread and waits for them, so a poke's
        // answer can carry the outcome of opening the file. The main thread has to keep serving
        // its event loop, or the caller waits on.
        FServer = std::make_unique<kv::platform::TDdeServer>(
            KalvoraDDEService, std::move(handler),
            [](const std::function<void()>& call) { kv::base::EventLoop().RunOnMainThreadAndWait(call); });
    } catch (const kv::platform::ELocalSocketError&) {
        // The program goes on without a server: Active() is then false and SendData returns at
        // once.
        FServer.reset();
    }
}

TKalvoraDDEServer::~TKalvoraDDEServer() = default;

TKalvoraDDEServer::TItem TKalvoraDDEServer::ItemNumber(const std::string& item) {
    if (item == KalvoraDDEItemOpenFile) return itemOpenFile;
    if (item == KalvoraDDEItemCloseApplication) return itemCloseApplication;
    if (item == KalvoraDDEItemRestore) return itemRestore;
    return itemNone;
}

// Stores the text before acting on it, so a request that follows an advise reads the new text,
// even if the file is then refused. The result is DDE_FACK when the poke was carried out and 0
// when it was refused.
std::uint32_t TKalvoraDDEServer::AcceptPoke(const std::string& item, std::uint16_t format, const std::string& data) {
    const TItem number = ItemNumber(item);
    if (number == itemNone || (format != kv::platform::CF_TEXT && format != kv::platform::CF_UNICODETEXT)) return 0;
    const std::string text = PokedText(format, data);
    bool advising = false;
    {
        // The lock covers only the shared arrays and is released before the host is called.
        // Opening a project may lead back to SendData, which takes the same non-recursive mutex.
        std::lock_guard lock(FMutex);
        FReceived[number] = text;
        advising = FAdvising[number];
    }
    if (advising) FServer->PostAdvise(KalvoraDDETopic, item);
    switch (number) {
    case itemOpenFile:
        // 0 also covers a file held back by unsaved changes, which the host may still open later
        // once the user agrees.
        return OpenPokedFile(text) ? kv::platform::DDE_FACK : 0;
    case itemCloseApplication:
        FHost.CloseMainWindow();
        return kv::platform::DDE_FACK;
    case itemRestore:
        FHost.BringToFront();
        return kv::platform::DDE_FACK;
    default:
        return 0;
    }
}

void TKalvoraDDEServer::SendData(const std::string& text) {
    if (!FServer) return;
    // Two places suffice because only the items numbered 0 and 1 are used here; itemRestore would
    // need a third.
    std::array<bool, 2> advising{};
    {
        std::lock_guard lock(FMutex);
        // Both items get the text under one lock, so no request sees one changed and the other
        // not. Nothing is opened or closed, unlike with a poke.
        for (TItem number : {itemOpenFile, itemCloseApplication}) {
            FReceived[number] = text;
            advising[number] = FAdvising[number];
        }
    }
    if (advising[itemOpenFile]) FServer->PostAdvise(KalvoraDDETopic, KalvoraDDEItemOpenFile);
    if (advising[itemCloseApplication]) FServer->PostAdvise(KalvoraDDETopic, KalvoraDDEItemCloseApplication);
}

// The window is raised before anything is decided, so it comes to the front even when the project
// is already open or the file is refused. Unsaved changes are checked before the open call, which
// replaces the current project.
bool TKalvoraDDEServer::OpenPokedFile(const std::string& fileName) {
    FHost.BringToFront();
    // File names are compared exactly: on this system two names that differ in letter case are two files.
    if (fileName == FHost.CurrentProjectFileName()) return true;
    if (!FHost.MayDiscardChanges(fileName)) return false;
    if (!FHost.OpenHandedOverProject(fileName)) return false;
    FHost.BringToFront();
    return true;
}

}  // namespace kv::host
