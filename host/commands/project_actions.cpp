// The commands that end the program, create and open projects and export the project's tables.
#include "host/commands/project_actions.h"

#include "host/commands/command_host.h"
#include "host/commands/reply_scripts.h"

#include "appdata/db_handler.h"
#include "appdata/table_export.h"
#include "base/file_routines.h"
#include "base/message_box.h"

#include <nlohmann/json.hpp>

#include <filesystem>

namespace kv::host {

namespace {

constexpr const char* kExportRunning = "Der Export wird durchgef&uuml;hrt...";
constexpr const char* kExportDone = "Export abgeschlossen.";
constexpr const char* kExportFailed = "Export fehlgeschlagen.";
constexpr const char* kDocumentsExportColumns =
    "ID,DocumentNumber,DocumentState,DocumentType,DocumentDate,DocumentDueDate,DocumentDueDateLastReminder,"
    "DocumentPaidDate,DocumentCurrency,DocumentBuyersID,DocumentNetTotalAmount,DocumentTaxTotalAmount,"
    "DocumentTotalAmount,DocumentTotalAmountPaid,DocumentAsXML";

// The chosen name with exactly the extension of the chosen filter (".csv" also replaces ".CSV").
std::string WithExtension(const std::string& fileName, const std::string& extension) {
    std::filesystem::path path(fileName);
    if (path.extension().string() != extension) path.replace_extension(extension);
    return path.string();
}

std::string QuotedSQLText(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

std::string JSONStringValue(const nlohmann::json& object, const char* name) {
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A command that leaves the page, given in a pop-up (whose page has asked about its own changes
// before it posted it): the pop-up closes, and the command goes to the program window's page as if
// the user had given it there, so a document typed there is not dropped without a question. False
// for a command of the program window's page, or when that page cannot take it: it runs here then.
bool PassedOnFromPopup(ICommandHost& host, TWebMessageContext& context, const std::string& command) {
    if (!host.IsLiveBrowser(context.EdgeBrowser) || host.IsMainBrowser(context.EdgeBrowser)) return false;
    host.CloseWindowOf(context.EdgeBrowser);
    return host.AskInFrontPage(command);
}

}  // namespace

void QuitAction(ICommandHost& host, TWebMessageContext& context) {
    if (PassedOnFromPopup(host, context, "Quit")) return;
    host.Close();
}

void NewDatabaseAction(ICommandHost& host, TWebMessageContext& context) {
    if (PassedOnFromPopup(host, context, "NewDatabase")) return;
    kv::base::TMySaveDialog& dialog = host.ProjectSaveDialog();
    dialog.SetFileName("");
    if (host.ExecuteDialog(dialog)) host.OpenProject(dialog.FileName());
}

void OpenDatabaseAction(ICommandHost& host, TWebMessageContext& context) {
    if (PassedOnFromPopup(host, context, "OpenDatabase")) return;
    kv::base::TMyOpenDialog& dialog = host.ProjectOpenDialog();
    dialog.SetFileName("");
    if (!host.ExecuteDialog(dialog)) return;
    const std::string fileName = dialog.FileName();
    if (!kv::base::IsLocalDrivePath(fileName))
        kv::base::ShowMsgBox(
            "Die Speicherung der Datenbank sollte auf lokalen Datenträger erfolgen, ansonsten kann es zu "
            "Datenverlust "
            "oder Zerstörung der kompletten Datenbank kommen.\r\n\r\nDie Datenbank kann nach einer "
            "Zerstörung nicht "
            "wiederhergestellt werden!",
            "Kalvora", kv::base::mtWarning, kv::base::mbOK);
    host.OpenProject(fileName);
}

void OpenNamedDatabaseAction(ICommandHost& host, TWebMessageContext& context) {
    if (PassedOnFromPopup(host, context, "OpenDatabase: <" + context.OpenFileName + ">")) return;
    // The open dialog remembers the name, as when the user had picked it there.
    host.ProjectOpenDialog().SetFileName(context.OpenFileName);
    const std::string fileName = context.OpenFileName;
    if (std::filesystem::exists(fileName))
        host.OpenProject(fileName);
    else
        kv::base::ShowMsgBox(fileName + " existiert nicht an diesem Ort.", "Kalvora", kv::base::mtError,
                             kv::base::mbOK);
}

namespace {

// Asks for the target file and writes the export; the page is blocked meanwhile and told the result.
void RunExport(ICommandHost& host, TWebMessageContext& context, const std::string& tableName,
               const std::string& columns, const std::string& where) {
    kv::base::TMySaveDialog& dialog = host.ExportTargetDialog();
    dialog.SetFileName("");
    if (!host.ExecuteDialog(dialog)) return;
    host.ReplyScript(context, BlockScript(kExportRunning));
    try {
        const bool json = dialog.FilterIndex() == 2;
        const std::string file = WithExtension(dialog.FileName(), json ? ".json" : ".csv");
        if (json)
            kv::appdata::ExportTableAsJSON(host.DbHandler(), file, tableName, columns, where);
        else
            kv::appdata::ExportTableAsCSV(host.DbHandler(), file, tableName, columns, where);
        host.ReplyScript(context, SuccessPopupScript(kExportDone));
    } catch (const std::exception& error) {
        host.ReportActionError(context, std::string(kExportFailed) + " " + error.what());
        throw;
    }
}

}  // namespace

void BuyersExportAction(ICommandHost& host, TWebMessageContext& context) {
    RunExport(host, context, "Buyers", "", "");
}

void ProductsExportAction(ICommandHost& host, TWebMessageContext& context) {
    RunExport(host, context, "Products", "", "");
}

void DocumentsExportAction(ICommandHost& host, TWebMessageContext& context) {
    nlohmann::json arguments = nlohmann::json::parse(context.vS, nullptr, false);
    if (!arguments.is_object()) arguments = nlohmann::json::object();
    const std::string type = JSONStringValue(arguments, "DocumentType");
    const std::string state = JSONStringValue(arguments, "DocumentState");
    const std::string where =
        (state == "all" ? std::string("DocumentState<>''") : "DocumentState=" + QuotedSQLText(state)) +
        " AND DocumentType=" + QuotedSQLText(type);
    RunExport(host, context, "Documents", kDocumentsExportColumns, where);
}

}  // namespace kv::host
