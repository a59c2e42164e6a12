#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "base/date_time.h"

namespace kv::net {

// The proxy data handed to the updater.
struct TKSProxySettings {
    std::string ProxyServer;
    std::int32_t ProxyPort = 0;
    std::string ProxyUserName;
    std::string ProxyPassword;
};

inline constexpr const char* StartIPCName = "QX_OnlineUpdate_StartIPC";
inline constexpr const char* DDEServiceName = "QX_OnlineUpdate_DDEServer";
inline constexpr const char* DDETopicName = "QX_OnlineUpdate_DDECommunication";
inline constexpr const char* DDEItemName = "OnlineUpdate";
inline constexpr const char* ClipboardFormatName = "QX_OnlineUpdate_ClipboardFormat";

// Commands of the channel (the first 32 bits of a request).
inline constexpr std::uint32_t CommandConfiguration = 256;
inline constexpr std::uint32_t CommandUpdateDone = 257;

// The program's end of the update channel for one update run. The updater connects to the start
// channel, which answers the name of a private channel made for this run; through that one it asks
// for the configuration (256) and reports the result (257). Texts go out in the ANSI code page.
// The handlers run on the channel threads; the result fields are guarded, so the main thread may
// read them at any time.
class TIPCClass {
public:
    TIPCClass() = default;
    virtual ~TIPCClass();
    TIPCClass(const TIPCClass&) = delete;
    TIPCClass& operator=(const TIPCClass&) = delete;

    // Opens the private and then the start channel; true when both run. There is no fallback: the
    // desktop's sockets are the one road.
    bool SetIPCForOnlineUpdate();
    // Stops the start channel (called once the updater asked for its configuration).
    void FreeStartIPC();

    bool UseDDE() const { return FUseDDE; }
    std::string KSIPCName() const;
    std::string StartIPCNameInUse() const;

    // Configuration handed out; set before the channel opens or in OnSetConfigurationDataForUpdate.
    std::string Language, AppExePath, UpdateAppName, DataPath, ProgramPath;
    TKSProxySettings ProxySettings;
    std::string AppUserAgent, AppFullVersion, OnlineUpdatePath, IgnoreListFileName;

    // Results received from the updater.
    bool MustRestart() const;
    bool UpdateSuccDone() const;
    kv::base::TDateTime LastUpdate() const;

    std::function<void(TIPCClass& sender)> OnSetConfigurationDataForUpdate;
    std::function<void(TIPCClass& sender)> OnUpdateDone;

    // The answer of the channel handler for one request (public for the tests of the layouts).
    void HandleRequest(const std::string& name, const std::string& message, std::string& answerBuffer,
                       std::uint32_t& answerLen);

private:
    std::string ConfigurationAnswer();

    mutable std::mutex FMutex;
    bool FUseDDE = false;
    std::string FKSIPCName;
    std::string FStartIPCName;
    bool FMustRestart = false;
    bool FUpdateSuccDone = false;
    kv::base::TDateTime FLastUpdate = 0;
};

// A fresh private channel name: 32 letters and digits from the system's cryptographic source.
std::string NewPrivateChannelName();

}  // namespace kv::net
