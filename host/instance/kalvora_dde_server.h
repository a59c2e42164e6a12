#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dde/dde_channel.h"

namespace kv::host {

inline constexpr const char* KalvoraDDEService = "KalvoraDDEServer";
inline constexpr const char* KalvoraDDETopic = "KalvoraDDECommunication";
inline constexpr const char* KalvoraDDEItemOpenFile = "OpenFile";
inline constexpr const char* KalvoraDDEItemCloseApplication = "CloseApplication";
// Asks the running instance to show its window in front: what a second instance's restore message
// to the main window was.
inline constexpr const char* KalvoraDDEItemRestore = "RestoreApplication";

// What the hand-over server needs of the main window; called on the main thread.
class IKalvoraDDEHost {
public:
    virtual ~IKalvoraDDEHost() = default;
    virtual std::string CurrentProjectFileName() const = 0;
    // True when fileName may replace the open project now: nothing unsaved is in the way. False
    // when the user is asked first; the host then opens fileName itself once the user lets the
    // changes go.
    virtual bool MayDiscardChanges(const std::string& fileName) = 0;
    virtual bool OpenProject(const std::string& fileName) = 0;
    // A file handed over by a second start; the host may open it later, when it can be shown.
    virtual bool OpenHandedOverProject(const std::string& fileName) { return OpenProject(fileName); }
    virtual void BringToFront() = 0;
    virtual void CloseMainWindow() = 0;
};

// The running instance's end of the hand-over: a second instance pokes file names to "OpenFile" (each
// is opened as the project, the window comes to the front), "CloseApplication" closes the program.
// Handlers run on the main thread through the event loop.
// On Linux: a server on a private local message socket of the user (platform/dde/), not Windows DDE.
class TKalvoraDDEServer {
public:
    explicit TKalvoraDDEServer(IKalvoraDDEHost& host);
    ~TKalvoraDDEServer();

    // False when another process holds the service; the program then runs without hand-over.
    bool Active() const { return FServer != nullptr; }

    // Opens a handed-over file (the main window's part of a poke).
    bool OpenPokedFile(const std::string& fileName);
    // Gives "OpenFile" and "CloseApplication" the text, whole as a poke's, for requests in either
    // format, and tells the conversations that advise either item. On the main thread.
    void SendData(const std::string& text);

private:
    enum TItem { itemNone = -1, itemOpenFile = 0, itemCloseApplication = 1, itemRestore = 2 };
    static TItem ItemNumber(const std::string& item);
    std::uint32_t AcceptPoke(const std::string& item, std::uint16_t format, const std::string& data);

    IKalvoraDDEHost& FHost;
    std::mutex FMutex;
    int FAdviseCount = 0;
    std::array<bool, 3> FAdvising{};
    std::array<std::string, 3> FReceived;  // last text per item, UTF-8
    std::unique_ptr<kv::platform::TDdeServer> FServer;
};

}  // namespace kv::host
