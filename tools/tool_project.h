#pragma once

// What the developer tools share to run one job on a project by the program's own road: the checks
// of their arguments, the event loop, a stand-in for the main window, the document printed to PDF
// and the file written whole.

#include <string>

#include "appdata/app_services.h"
#include "appdata/db_handler.h"
#include "base/manual_event_loop.h"
#include "host/browser/app_page_services.h"
#include "host/windows/browser_window_owner.h"
#include "host/browser/web_request_server.h"

namespace kv::tools {

// Why the project file cannot be opened, in German; empty when it can.
std::string ProjectRefusal(const std::string& projectFile);
// Why the text is no document id, in German; empty when it is one.
std::string DocumentIdRefusal(const std::string& id);

// The event loop of a tool's one job: a manual loop whose main thread is this one, and the UI
// folder the program reads from; both in place while the object lives.
class TToolEventLoop {
public:
    explicit TToolEventLoop(const std::string& uiFolder);
    ~TToolEventLoop();
    TToolEventLoop(const TToolEventLoop&) = delete;
    TToolEventLoop& operator=(const TToolEventLoop&) = delete;

private:
    base::TManualEventLoop FLoop;
};

// What the request handler and the PDF window need of a main window: the project's database and its
// pages served from the UI folder. Nothing outside the program's origin is loaded, no window opens.
class TToolWindowOwner : public host::IBrowserWindowOwner, public appdata::IMainServices {
public:
    TToolWindowOwner(std::string projectFile, const std::string& uiFolder);
    ~TToolWindowOwner() override;
    TToolWindowOwner(const TToolWindowOwner&) = delete;
    TToolWindowOwner& operator=(const TToolWindowOwner&) = delete;

    void OpenProjectDatabase();
    // Raises when the project holds no document with that id.
    void RequireDocument(const std::string& id);

    // IBrowserWindowOwner
    host::TEdgeBrowserOptions MainBrowserOptions() const override;
    host::TEdgeWrapperWebRequest WebRequestHandler() override;
    void mainEdgeBrowserNavigationStarting(host::TObject*, host::TNavigationStartingEventArgs& Args) override;
    void mainEdgeBrowserNewWindowRequested(host::TObject*, host::TNewWindowRequestedEventArgs& Args) override;
    void mainEdgeBrowserWebMessageReceived(host::TObject*, host::TWebMessageReceivedEventArgs&) override {}

    // IMainServices
    appdata::TDbHandler& DbHandler() override { return FDbHandler; }
    base::TRegistrySettings* RegistrySettings() override { return nullptr; }
    std::string ProjectFileName() const override { return FProjectFile; }
    bool ExecuteScriptNoRes(const std::string&) override { return false; }
    std::string UIOrigin() const override;
    std::string CompactXML(const std::string& xml) override { return xml; }
    void GetOAuth2Providers(base::TStringList& list) override { list.Clear(); }
    std::string GetOAuth2ProviderIdFromName(const std::string&) override { return {}; }

protected:
    std::string FProjectFile;
    appdata::TDbHandler FDbHandler;
    host::TAppPageServices FPageServices;
    host::TWebRequestServer FServer;
};

// The document printed to PDF as the program prints it, off screen; raises when no PDF came, and
// when the page asked for a file the UI folder lacks or a script failed while it was drawn.
std::string PrintDocumentToPDF(host::IBrowserWindowOwner& owner, const std::string& id, bool deliveryNote = false);

// Writes beside the target and renames into place, so the file is whole or untouched; false when it
// could not be written.
bool WriteFileWhole(const std::string& fileName, const std::string& bytes);

}  // namespace kv::tools
