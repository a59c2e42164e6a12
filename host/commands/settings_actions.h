#pragma once

#include "host/commands/action_areas.h"

#include <string>

namespace kv::host {

class ICommandHost;

// The settings and maintenance actions of the pages: the online update (also what the update
// reminder starts), the OAuth2 app management, the PDF signature settings and the repair of the
// installation. Each runs on the main thread; the update and the repair wait for their program with
// the event loop running.
class TSettingsActions : public ISettingsActions {
public:
    // programFile: the program the repair starts with the install switches, whose folder holds the
    // archive, the installer library, the dependency check and the updater. Default: this program.
    explicit TSettingsActions(ICommandHost& main, std::string programFile = OwnProgramFile());

    void OnlineUpdateExecute(TWebMessageContext& context) override;
    void OAuth2ManageApps(TWebMessageContext& context) override;
    void ChangePDFSignatureSettings(TWebMessageContext& context) override;
    void RepairInstallation(TWebMessageContext& context) override;
    bool UpdaterInstalled() override;
    void RunOnlineUpdate() override;

    // The full path of the running program.
    static std::string OwnProgramFile();

private:
    ICommandHost& FMain;
    std::string FProgramFile;
    std::string FProgramFolder;  // with a trailing "/"
};

}  // namespace kv::host
