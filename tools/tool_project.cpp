// What the developer tools share to run one job on a project by the program's own road.
#include "tools/tool_project.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "base/event_loop.h"
#include "base/shared_records.h"
#include "base/url_encoding.h"
#include "host/windows/pdf_creator_window.h"
#include "host/main_window/project_file_check.h"
#include "host/browser/request_guard.h"
#include "host/browser/ui_origin.h"

namespace kv::tools {

std::string ProjectRefusal(const std::string& projectFile) {
    if (!std::filesystem::exists(projectFile)) return "Die Datenbank " + projectFile + " existiert nicht.";
    return host::ProjectFileRefusal(projectFile);
}

// Only ASCII digits pass, so "12" yields an empty refusal while "", "-1" and " 7" are refused. "0"
// passes here, since whether the document exists is a matter for RequireDocument.
std::string DocumentIdRefusal(const std::string& id) {
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
        return "Die Dokument-ID \"" + id + "\" ist keine Zahl.";
    return {};
}

TToolEventLoop::TToolEventLoop(const std::string& uiFolder) {
    FLoop.SetMainThread(std::this_thread::get_id());
    // The address of a member is handed out here, so the destructor has to take it back before
    // FLoop goes.
    base::SetEventLoop(&FLoop);
    base::UIRootFolder = uiFolder;
}

TToolEventLoop::~TToolEventLoop() {
    base::SetEventLoop(nullptr);
}

// The members are built in the order the class declares them: FPageServices needs FDbHandler, and
// FServer needs FPageServices. Reordering the declarations would break this. The object registers
// itself only in the body, when all of them are ready.
TToolWindowOwner::TToolWindowOwner(std::string projectFile, const std::string& uiFolder)
    : FProjectFile(std::move(projectFile)), FPageServices(FDbHandler), FServer(uiFolder, FPageServices) {
    appdata::SetMain(this);
}

TToolWindowOwner::~TToolWindowOwner() {
    FDbHandler.CloseDatabase();
    // Withdrawn before the members are destroyed, so the global pointer does not outlive them.
    appdata::SetMain(nullptr);
}

void TToolWindowOwner::OpenProjectDatabase() {
    db::TDatabaseSettings settings;
    std::filesystem::path file(FProjectFile);
    // "/data/p.kv" is split into "/data" and "p.kv"; a bare "p.kv" gives an empty folder.
    settings.SetSQlite(file.parent_path().string(), file.filename().string());
    FDbHandler.SetDatabaseSettings(settings);
}

void TToolWindowOwner::RequireDocument(const std::string& id) {
    if (FDbHandler.CountInTable("Documents", "ID", id) == 0)
        throw std::runtime_error("Das Dokument mit der ID " + id + " gibt es in dieser Datenbank nicht.");
}

host::TEdgeBrowserOptions TToolWindowOwner::MainBrowserOptions() const {
    return host::DefaultEdgeBrowserOptions;
}

host::TEdgeWrapperWebRequest TToolWindowOwner::WebRequestHandler() {
    return host::GuardedRequestHandler(FServer.Handler());
}

void TToolWindowOwner::mainEdgeBrowserNavigationStarting(host::TObject*,
                                                         host::TNavigationStartingEventArgs& Args) {
    // The document page stays inside the program's origin; nothing else is loaded.
    if (!host::IsUIOriginAddress(Args.ArgsInterface().Uri)) Args.ArgsInterface().Cancel = true;
}

void TToolWindowOwner::mainEdgeBrowserNewWindowRequested(host::TObject*,
                                                         host::TNewWindowRequestedEventArgs& Args) {
    // Marked as handled with no window supplied, the request opens nothing.
    Args.ArgsInterface().Handled = true;
}

std::string TToolWindowOwner::UIOrigin() const {
    return host::UIOrigin;
}

std::string PrintDocumentToPDF(host::IBrowserWindowOwner& owner, const std::string& id, bool deliveryNote) {
    host::TPDFCreatorWnd window(owner);
    // The id is escaped so that it cannot add parameters of its own. Id "12" with a delivery note
    // ends in "?ID=12&type=PDF&DeliveryNote=create".
    window.requestURL = std::string(host::UIOrigin) + "/showdocument.php?ID=" + base::URLEncodeText(id) +
                        "&type=PDF" + (deliveryNote ? "&DeliveryNote=create" : "");
    window.ShowModal();
    // A page drawn without one of its files or with a failed script is no document to hand out.
    if (!window.DrawingFault().empty())
        throw std::runtime_error("Das Dokument " + id + " kann nicht als PDF gedruckt werden. " + window.DrawingFault());
    // Checked after the drawing fault, which rejects the document even when bytes did arrive.
    if (window.DestStream.Size() == 0)
        throw std::runtime_error("Das Dokument " + id + " konnte nicht als PDF gedruckt werden.");
    return window.DestStream.Bytes();
}

bool WriteFileWhole(const std::string& fileName, const std::string& bytes) {
    // In the target's own folder, so the rename stays within one file system.
    const std::string part = fileName + ".part";
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, and a failure there shows in the stream state, so the test of
    // out must come after it.
    out.close();
    std::error_code ec;
    // The rename runs only if the writing succeeded; the comma then makes ec the result of the
    // condition.
    if (!out || (std::filesystem::rename(part, fileName, ec), ec)) {
        std::filesystem::remove(part, ec);
        return false;
    }
    return true;
}

}  // namespace kv::tools
