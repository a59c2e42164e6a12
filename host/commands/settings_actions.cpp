// The settings and maintenance actions of the pages: online update, OAuth2 apps, PDF signature settings.
#include "host/commands/settings_actions.h"

#include "host/commands/command_host.h"
#include "host/browser/edge_browser_wrapper.h"
#include "host/commands/pdf_signature_settings_action.h"
#include "host/commands/repair_run.h"
#include "host/commands/reply_scripts.h"

#include "base/date_time.h"
#include "base/message_box.h"
#include "base/registry_settings.h"
#include "oauth_net/oauth2/ui/manage_oauth2_apps_dlg.h"
#include "oauth_net/update/online_update_helper.h"

#include <QApplication>

#include <filesystem>

namespace kv::host {

namespace {

// parent_path drops the last separator, so it is added again and file names can be appended
// directly: "/opt/app/prog" gives "/opt/app/". For "/prog" the parent is already "/" and stays as
// it is.
std::string FolderOf(const std::string& programFile) {
    std::string folder = std::filesystem::path(programFile).parent_path().string();
    if (!folder.ends_with('/')) folder += '/';
    return folder;
}

}  // namespace

// FolderOf reads the member, not the parameter, which has been moved from by then. This relies on
// FProgramFile being declared before FProgramFolder in the class.
TSettingsActions::TSettingsActions(ICommandHost& main, std::string programFile)
    : FMain(main), FProgramFile(std::move(programFile)), FProgramFolder(FolderOf(FProgramFile)) {}

// Linux keeps a link to the running executable under /proc/self/exe. The error_code overload is
// used, so a failed read gives an empty string instead of an exception.
std::string TSettingsActions::OwnProgramFile() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

// ---- online update ----

bool TSettingsActions::UpdaterInstalled() {
    kv::net::TOnlineUpdateHelper helper;
    helper.UpdaterFolder = FProgramFolder;
    return helper.UpdaterInstalled();
}

// The context is not needed: the page's command and the direct call of RunOnlineUpdate take the
// same path.
void TSettingsActions::OnlineUpdateExecute(TWebMessageContext&) {
    RunOnlineUpdate();
}

void TSettingsActions::RunOnlineUpdate() {
    kv::net::TOnlineUpdateHelper helper;
    helper.Language = "Deutsch";
    helper.DataPath = FMain.RegistrySettings()->GetDataPath();
    helper.UpdaterFolder = FProgramFolder;
    // The page takes no input while the updater runs.
    helper.EnableMainForm = [this](bool enabled) { FMain.ExecuteScriptNoRes(DialogCoverScript(!enabled)); };
    // When this returns false, the stored LastUpdate stays untouched and nothing is written.
    if (!helper.DoOnlineUpdate()) return;
    auto& settings = FMain.RegistrySettings()->ProgramSettings;
    // The helper's own time is taken only after a successful update that supplies one; otherwise
    // the current time is stored, so a run without a successful update also moves LastUpdate
    // forward.
    settings.LastUpdate =
        helper.UpdateSuccDone && helper.LastUpdate != 0 ? helper.LastUpdate : kv::base::Now();
    FMain.RegistrySettings()->WriteProgramSettings();
    if (helper.UpdateSuccDone && helper.MustRestart)
        kv::base::ShowMsgBox(
            "Sie müssen Kalvora beenden und neu starten, damit die Änderungen wirksam werden.", {},
            kv::base::mtWarning, kv::base::mbOK);
}

// ---- OAuth2 apps and PDF signature ----

void TSettingsActions::OAuth2ManageApps(TWebMessageContext& context) {
    // The order matters: the dialog runs first, and the sending browser may be gone by the time it
    // closes. Its liveness is therefore checked after the dialog and before the pointer is used.
    if (kv::net::ShowManageOAuth2AppsDlg(QApplication::activeWindow()) &&
        FMain.IsLiveBrowser(context.EdgeBrowser))
        context.EdgeBrowser->PostWebMessageAsText("OAuth2ProvidersChange");
}

void TSettingsActions::ChangePDFSignatureSettings(TWebMessageContext& context) {
    ChangePDFSignatureSettingsAction(FMain, context);
}

// ---- repair ----

void TSettingsActions::RepairInstallation(TWebMessageContext& context) {
    // The parts needed for the repair are checked before the user is asked; the first missing one
    // is named and ends the action.
    for (const char* name : {"kv.piz", "kv_install.so", "kv_dependencies"}) {
        const std::string file = FProgramFolder + name;
        if (!std::filesystem::exists(file)) {
            kv::base::ShowMsgBox(
                "Datei " + file + " existiert nicht. Neuinstallation sollte das Problem beheben.", "Kalvora",
                kv::base::mtError, kv::base::mbOK);
            return;
        }
    }
    const int answer = kv::base::ShowMsgBox(
        "Kalvora muss mit Administrator-Rechten gestartet werden, um die Prüfung & Reparatur ausführen zu "
        "können.\r\n\r\nMöchten Sie jetzt die Prüfung und Reparatur ausführen?",
        "Kalvora", kv::base::mtConfirmation, kv::base::mbYesNo);
    // The answer can carry the verification flag besides the button, so the flag is masked out
    // first; idYes combined with the flag still counts as yes.
    if ((answer & ~kv::base::idVerificationTicked) != kv::base::idYes) return;
    FMain.ReplyScript(context,
                      BlockScript("Reparatur wird durchgeführt, das wird mehrere Minuten dauern...."));
    const TRepairOutcome outcome = RunRepair(FProgramFile, FProgramFolder);
    // Finished is also false when the start failed. Testing Started as well lets that case go on
    // to the error text below, while a wait cut short by the program's end leaves without a reply.
    if (!outcome.Finished && outcome.Started) return;  // the program is ending
    if (std::string failure = RepairFailureText(outcome); !failure.empty()) {
        FMain.ReportActionError(context, failure);
        return;
    }
    // This script also lifts the block set before the run.
    FMain.ReplyScript(context,
                      SuccessPopupScript("Reparatur abgeschlossen. Beenden Sie Kalvora und starten Sie es "
                                         "erneut, damit alle Änderungen wirksam werden."));
}

}  // namespace kv::host
