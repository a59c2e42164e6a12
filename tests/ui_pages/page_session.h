#pragma once

// One browser on one project, as the program shows its pages: a real project file in a temporary
// folder, the request handler and page engine behind the host's web request server, the laid-out
// UI folder (kv_web), and chromium-headless-shell at 1280x800. Tests drive it as a person would:
// mouse clicks and key presses through the DevTools input events.

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appdata/app_services.h"
#include "appdata/db_handler.h"
#include "base/manual_event_loop.h"
#include "host/browser/edge_browser_wrapper.h"
#include "host/browser/web_request_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_limit.h"

namespace kv::test {

class TPageSession : public appdata::IMainServices, public host::IPageServices {
public:
    TPageSession();
    ~TPageSession() override;

    // ---- pages ----
    // Loads path of the UI origin and waits until its scripts are idle; false when it failed.
    bool Open(const std::string& path);
    // The script's result as text (strings without quotes).
    std::string Eval(const std::string& javaScript);
    // Waits until the expression is true; false (and a test failure with the message) when it never is.
    bool WaitFor(const std::string& expression, const std::string& what = {});
    // Waits for the next page after an action that navigates, then for its scripts to be idle.
    bool WaitForNavigation(const std::function<void()>& action);
    // Waits until no request of the page is running (jQuery's active count is 0).
    bool WaitForIdle();

    // Runs the script in every page loaded from now on, before the page's own scripts (as the program
    // does for its windows).
    void AddStartScript(const std::string& javaScript);
    // Gives the pages a window of this size (1280x800 at the start).
    void SetWindowSize(int width, int height);

    // ---- input as a person gives it ----
    void Click(const std::string& selector);
    // Two clicks at the same point, as a person's double click arrives.
    void DoubleClick(const std::string& selector);
    // Turns the mouse wheel by deltaY pixels over the middle of the element (down when positive).
    void Wheel(const std::string& selector, int deltaY);
    void Type(const std::string& utf8Text);
    // Enter, Tab, Backspace, Escape, ArrowDown, or "SelectAll".
    void Press(const std::string& key);
    // Clicks the field, selects what it holds and types the text over it.
    void Fill(const std::string& selector, const std::string& utf8Text);
    // Clicks the field, selects what it holds and pastes the text over it: one input of the whole
    // text, as a paste or an input method gives it (for texts too long to type key by key).
    void Paste(const std::string& selector, const std::string& utf8Text);
    // Opens the select2 picker of the <select> with this id, types the search into its search field
    // and takes the highlighted hit once it shows expected.
    void Pick(const std::string& selectId, const std::string& search, const std::string& expected);
    // Puts a file into a file field, as the file dialog of the field would.
    void ChooseFile(const std::string& selector, const std::string& path);
    // Picks an option of a plain <select> with the keyboard by typing its visible text.
    void Choose(const std::string& selector, const std::string& visibleText);

    // ---- outputs ----
    // Writes build/screenshots/<name>.png.
    void Screenshot(const std::string& name);
    // The current page printed as A4 portrait PDF bytes, backgrounds included.
    std::string PrintPdf();
    // Writes build/screenshots/<name>.pdf and a picture of each page (<name>-N.png).
    void SavePdf(const std::string& name, const std::string& pdfBytes);
    // The web messages the pages posted, in order.
    std::vector<std::string> Messages;
    // Waits for a web message that begins with prefix and returns it; empty when none came.
    std::string WaitForMessage(const std::string& prefix);

    // ---- the project file ----
    std::string Sql(const std::string& sql);
    void ExecSql(const std::string& sql);
    const std::string& ProjectFile() const { return FProjectFile; }
    TTempDir& Folder() { return FFolder; }

    // ---- services of the program (IMainServices, IPageServices) ----
    appdata::TDbHandler& DbHandler() override { return FDb; }
    base::TRegistrySettings* RegistrySettings() override { return nullptr; }
    std::string ProjectFileName() const override { return FProjectFile; }
    bool ExecuteScriptNoRes(const std::string& javaScript) override;
    std::string UIRootFolder() const override;
    std::string UIOrigin() const override;
    std::string CompactXML(const std::string& xml) override { return xml; }
    void GetOAuth2Providers(base::TStringList& list) override { list.Clear(); }
    std::string GetOAuth2ProviderIdFromName(const std::string&) override { return {}; }
    std::string CopyListRefusal(const std::string& copyList) override;
    void ProcessRequest(std::string& Body, const std::string& URL, const std::string& Method,
                        const base::TStringList* RequestHeaders, base::TStream* BodyStream,
                        base::TStringList& ResponseHeaders, bool ParseOnly) override;
    std::string ExpandPageTemplate(const std::vector<std::string>& SelectorKinds, const base::TStringList* Values,
                                   const std::string& Page, const std::string& MessageText, int MessageKind) override;
    std::string GetSellerSetting(const std::string& Name) override;

private:
    nlohmann::json Cdp(const std::string& method, const nlohmann::json& params);
    bool Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = kv::test::WaitLimit);
    void KeyEvent(const nlohmann::json& down);
    // Where a person clicks the element: its middle, once scrolled into view; null when it is missing.
    nlohmann::json ClickPoint(const std::string& selector);
    void MouseClicks(const nlohmann::json& point, int clicks);

    base::TManualEventLoop FLoop;
    TTempDir FFolder;
    std::string FProjectFile;
    appdata::TDbHandler FDb;
    std::unique_ptr<host::IBrowserParentWindow> FWindow;
    std::unique_ptr<host::TWebRequestServer> FServer;
    std::unique_ptr<host::TEdgeBrowserWrapper> FBrowser;
    std::size_t FNavigations = 0;
};

// The text of a PDF as pdftotext -layout reads it.
std::string PdfText(const std::string& pdfBytes);

}  // namespace kv::test
