#pragma once

#include <sys/types.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "oauth_net/update/ipc_class.h"

namespace kv::net {

// The updater program's four version numbers.
using TUpdaterVersion = std::array<unsigned, 4>;

inline constexpr const char* UpdaterFileName = "Kestrun";
inline constexpr TUpdaterVersion MinimumUpdaterVersion = {3, 30, 0, 92};

// "a.b.c.d" anywhere in text (the updater's "--version" output); empty when there is none.
std::optional<TUpdaterVersion> ParseUpdaterVersion(const std::string& text);
// Compared number by number: 10.0.0.0 is newer than 3.30.0.92.
bool UpdaterVersionSufficient(const TUpdaterVersion& version);

// Starts the updater and hands back its process id, or -1 with errno set. The default starts it
// through pkexec when pkexec is installed (the updater changes files of the installation), else
// directly; tests start their fake updater directly.
using TUpdaterLauncher = std::function<pid_t(const std::string& program, const std::vector<std::string>& arguments)>;
void SetUpdaterLauncher(TUpdaterLauncher launcher);

// Runs one online update: checks the updater beside the program, opens the update channel, starts
// the updater with "OnlineUpdate" and the start channel's socket path, and waits for its end with the
// message loop running. Every failure is told to the user here (the program's message box).
class TOnlineUpdateHelper {
public:
    explicit TOnlineUpdateHelper(const std::string& appName = {});
    virtual ~TOnlineUpdateHelper();

    std::string Language = "Deutsch";
    std::string DataPath;
    std::string ProxyServer, ProxyUserName, ProxyPassword;
    std::int32_t ProxyPort = 8080;

    // Called with false before the updater starts and with true after it (or after a failed
    // start): the main window takes no input meanwhile.
    std::function<void(bool enabled)> EnableMainForm;
    // Where the updater lies: the program folder (tests name another).
    std::string UpdaterFolder = GetProgramPath();

    // True when the updater was started and has ended (or the application is closing).
    bool DoOnlineUpdate();

    bool MustRestart = false;
    bool UpdateSuccDone = false;
    kv::base::TDateTime LastUpdate = 0;

    // The folder of the program file, with a trailing "/".
    static std::string GetProgramPath();
    // Whether the updater folder holds an updater at all; on Linux the package manager usually
    // updates the program and none is installed.
    bool UpdaterInstalled() const;

private:
    std::string FAppName;
    std::unique_ptr<TIPCClass> FIPC;
};

}  // namespace kv::net
