// kv-pdf: prints one document of a project to PDF by the program's own road - the document page
// from the template, the off-screen PDF window, the program's print settings - without a display.
//
//   kv-pdf PROJECT.kv DOCUMENT-ID OUT.pdf [--ui DIR] [--delivery-note]
//
// Exit codes: 0 the PDF was written, 1 it could not be made (the German reason on standard error),
// 2 wrong arguments.

#include "appdata/app_services.h"
#include "appdata/db_handler.h"
#include "base/manual_event_loop.h"
#include "base/shared_records.h"
#include "host/browser/app_page_services.h"
#include "host/windows/browser_window_owner.h"
#include "host/windows/pdf_creator_window.h"
#include "host/main_window/project_file_check.h"
#include "host/browser/request_guard.h"
#include "host/browser/ui_origin.h"
#include "host/browser/web_request_server.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kv;

// What the request handler and the PDF window need of a main window, for one print.
class TToolWindowOwner : public host::IBrowserWindowOwner, public appdata::IMainServices {
public:
    TToolWindowOwner(std::string projectFile, const std::string& uiFolder)
        : FProjectFile(std::move(projectFile)), FPageServices(FDbHandler), FServer(uiFolder, FPageServices) {
        appdata::SetMain(this);
    }
    ~TToolWindowOwner() override {
        FDbHandler.CloseDatabase();
        appdata::SetMain(nullptr);
    }

    // IBrowserWindowOwner
    host::TEdgeBrowserOptions MainBrowserOptions() const override { return host::DefaultEdgeBrowserOptions; }
    host::TEdgeWrapperWebRequest WebRequestHandler() override {
        return host::GuardedRequestHandler(FServer.Handler());
    }
    void mainEdgeBrowserNavigationStarting(host::TObject*,
                                           host::TNavigationStartingEventArgs& Args) override {
        // The document page stays inside the program's origin; nothing else is loaded.
        if (!host::IsUIOriginAddress(Args.ArgsInterface().Uri)) Args.ArgsInterface().Cancel = true;
    }
    void mainEdgeBrowserNewWindowRequested(host::TObject*,
                                           host::TNewWindowRequestedEventArgs& Args) override {
        Args.ArgsInterface().Handled = true;
    }
    void mainEdgeBrowserWebMessageReceived(host::TObject*, host::TWebMessageReceivedEventArgs&) override {}

    // IMainServices
    appdata::TDbHandler& DbHandler() override { return FDbHandler; }
    base::TRegistrySettings* RegistrySettings() override { return nullptr; }
    std::string ProjectFileName() const override { return FProjectFile; }
    bool ExecuteScriptNoRes(const std::string&) override { return false; }
    std::string UIOrigin() const override { return host::UIOrigin; }
    std::string CompactXML(const std::string& xml) override { return xml; }
    void GetOAuth2Providers(base::TStringList& list) override { list.Clear(); }
    std::string GetOAuth2ProviderIdFromName(const std::string&) override { return {}; }

private:
    std::string FProjectFile;
    appdata::TDbHandler FDbHandler;
    host::TAppPageServices FPageServices;
    host::TWebRequestServer FServer;
};

int Usage() {
    std::cerr << "usage: kv-pdf PROJECT.kv DOCUMENT-ID OUT.pdf [--ui DIR] [--delivery-note]\n";
    return 2;
}

int Fail(const std::string& message) {
    std::cerr << "kv-pdf: " << message << "\n";
    return 1;
}

// Writes beside the target and renames into place, so OUT.pdf is whole or untouched.
bool WriteWhole(const std::string& fileName, const std::string& bytes) {
    const std::string part = fileName + ".part";
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    std::error_code ec;
    if (!out || (std::filesystem::rename(part, fileName, ec), ec)) {
        std::filesystem::remove(part, ec);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    std::string uiFolder = KV_DEFAULT_UI_FOLDER;
    bool deliveryNote = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--ui" && i + 1 < argc)
            uiFolder = argv[++i];
        else if (arg == "--delivery-note")
            deliveryNote = true;
        else if (arg.starts_with("--"))
            return Usage();
        else
            positional.push_back(arg);
    }
    if (positional.size() != 3) return Usage();
    if (!uiFolder.ends_with('/')) uiFolder += '/';
    const std::string project = std::filesystem::absolute(positional[0]).string();
    const std::string id = positional[1];
    const std::string out = positional[2];
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
        return Fail("Die Dokument-ID \"" + id + "\" ist keine Zahl.");
    if (!std::filesystem::exists(project)) return Fail("Die Datenbank " + project + " existiert nicht.");
    if (std::string refusal = host::ProjectFileRefusal(project); !refusal.empty()) return Fail(refusal);

    base::TManualEventLoop loop;
    loop.SetMainThread(std::this_thread::get_id());
    base::SetEventLoop(&loop);
    base::UIRootFolder = uiFolder;
    int result = 0;
    try {
        TToolWindowOwner owner(project, uiFolder);
        db::TDatabaseSettings settings;
        std::filesystem::path file(project);
        settings.SetSQlite(file.parent_path().string(), file.filename().string());
        owner.DbHandler().SetDatabaseSettings(settings);
        if (owner.DbHandler().CountInTable("Documents", "ID", id) == 0)
            throw std::runtime_error("Das Dokument mit der ID " + id + " gibt es in dieser Datenbank nicht.");

        host::TPDFCreatorWnd window(owner);
        window.requestURL = std::string(host::UIOrigin) + "/showdocument.php?ID=" + id + "&type=PDF" +
                            (deliveryNote ? "&DeliveryNote=create" : "");
        window.ShowModal();
        if (window.DestStream.Size() == 0)
            throw std::runtime_error("Das Dokument " + id + " konnte nicht als PDF gedruckt werden.");
        if (!WriteWhole(out, window.DestStream.Bytes()))
            throw std::runtime_error(out + " kann nicht zum Schreiben geöffnet werden.");
    } catch (const std::exception& error) {
        result = Fail(error.what());
    }
    base::SetEventLoop(nullptr);
    return result;
}
