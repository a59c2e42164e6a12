// The fixtures every program-window test shares: projects, UI folder, recorders and answers.
#include "tests/e2e_mainwin/mainwin_fixture.h"

#include "appdata/app_services.h"
#include "appdata/db_handler.h"
#include "base/base64.h"
#include "base/message_box.h"
#include "base/registry_ini_file.h"
#include "base/show_message.h"
#include "host/browser/edge_browser_wrapper.h"
#include "host/main_window/main_window.h"
#include "host/windows/x11_windows.h"
#include "webview/webview.h"
#include "tests/support/dashboard_shown.h"
#include "tests/support/sqlite_file.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

namespace kv::test {

namespace {

// Just enough of the main window for the project to be created by the application database.
class TProjectMaker : public kv::appdata::IMainServices {
public:
    kv::appdata::TDbHandler& DbHandler() override { return FDb; }
    kv::base::TRegistrySettings* RegistrySettings() override { return nullptr; }
    std::string ProjectFileName() const override { return {}; }
    bool ExecuteScriptNoRes(const std::string&) override { return false; }
    std::string UIOrigin() const override { return "https://kalvora.invalid"; }
    std::string CompactXML(const std::string& xml) override { return xml; }
    void GetOAuth2Providers(kv::base::TStringList& list) override { list.Clear(); }
    std::string GetOAuth2ProviderIdFromName(const std::string&) override { return {}; }
    kv::appdata::TDbHandler FDb;
};

}  // namespace

// Works in two stages: the program's own database handler is pointed at the file and closed, then
// the rows go in as plain SQL. The inserts use the Buyers and Documents tables without creating
// them, so the first stage has to come first.
std::int64_t MakeProjectWithInvoice(const std::filesystem::path& project) {
    {
        // The inner block ends the maker, and the handler inside it, before ExecSql opens the same
        // file.
        TProjectMaker maker;
        kv::db::TDatabaseSettings settings;
        // Folder and file name are passed apart: for /tmp/a/firma.kv they are "/tmp/a" and
        // "firma.kv".
        settings.SetSQlite(project.parent_path().string(), project.filename().string());
        maker.FDb.SetDatabaseSettings(settings);
        maker.FDb.CloseDatabase();
    }
    // [{"BuyerName":"Anna Berg"}] as the documents keep their buyer's data.
    ExecSql(project.string(),
            "INSERT INTO Buyers (BuyerName, BuyerCity) VALUES ('Anna Berg', 'Köln');"
            "INSERT INTO Documents (DocumentNumber, DocumentType, DocumentState, DocumentBuyersID, "
            "DocumentBuyersData,"
            " DocumentTotalAmount, DocumentCurrency) VALUES ('RE-1001', 'Invoice', 'Open', 1,"
            " 'W3siQnV5ZXJOYW1lIjoiQW5uYSBCZXJnIn1d', '182.66', 'EUR');");
    // Fixed, not read back: it presumes a new project in which the first buyer and the first
    // document get id 1. The DocumentBuyersID in the insert rests on the same assumption.
    return 1;
}

// Without the recursive option the subfolders would be left out. No overwrite option is given, so
// a file already present in the target makes the copy throw.
void CopyFixtureUI(const std::filesystem::path& folder) {
    std::filesystem::copy(SourcePath("tests/e2e_mainwin/ui"), folder,
                          std::filesystem::copy_options::recursive);
}

// Builds a small shell script that writes the old log plus its first argument to a new file and
// moves that over the log. With "a" in the log, opening "b" leaves the lines "a" and "b". On the
// first call there is no log yet, so the error of cat is discarded.
std::filesystem::path WriteOpenRecorder(const std::filesystem::path& folder,
                                        const std::filesystem::path& log) {
    const auto program = folder / "open-recorder";
    // The log is replaced by rename, so a test never reads it half written.
    const std::string quoted = "'" + log.string() + "'";
    // The shell replaces $$ by its process id, which gives each running script a temporary file of
    // its own. That file lies beside the log, so mv is a plain rename within one folder. The
    // single quotes keep spaces in the path together; the path itself must hold no single quote.
    WriteWholeFile(program, "#!/bin/sh\n{ cat " + quoted + " 2>/dev/null; printf '%s\\n' \"$1\"; } > " + quoted +
                                ".$$ && mv " + quoted + ".$$ " + quoted + "\n");
    // A newly written file has no execute permission, and the program has to be able to start this
    // one.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return program;
}

// The "-" sends the text to the pipe instead of a file. A missing tool, an unreadable PDF and a
// PDF without text all give an empty string, so a test should look for expected words rather than
// for emptiness.
std::string PdfText(const std::filesystem::path& pdf) {
    std::string text;
    if (FILE* pipe = ::popen(("pdftotext '" + pdf.string() + "' - 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        // The buffer is not null-terminated, so exactly the n bytes read are appended; a count of
        // 0 ends the loop.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

// Goes from the browser's process id to a client window found for it, then accepts that window
// only if one of its direct children carries the same process id. Each step that finds nothing
// leads to 0, so callers can poll this until the browser's window has been taken in.
std::uint32_t ProgramWindowHolding(kv::host::TEdgeBrowserWrapper& browser) {
    auto* environment = browser.EnvironmentInterface();
    const pid_t process = environment ? environment->BrowserProcessId() : 0;
    const std::uint32_t window = process > 0 ? kv::host::FindClientWindowOfProcess(process) : 0;
    if (window == 0) return 0;
    xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    bool holds = false;
    // A child matches only if its _NET_WM_PID is exactly one value equal to the browser's process.
    // A browser window still standing by itself has no such child and so is not mistaken for the
    // program window.
    for (int i = 0; tree && i < xcb_query_tree_children_length(tree) && !holds; ++i)
        holds = kv::host::CardinalProperty(c, xcb_query_tree_children(tree)[i], kv::host::InternAtom(c, "_NET_WM_PID"),
                                 XCB_ATOM_CARDINAL) ==
                std::vector<std::uint32_t>{static_cast<std::uint32_t>(process)};
    // The caller owns an xcb reply; free accepts the null of a failed query too.
    std::free(tree);
    return holds ? window : 0;
}

// Runs in stages, each needing the one before: scroll, wait for drawing, measure and test for
// cover, then send the input. Measuring earlier could give coordinates the element has since left.
bool MouseClick(kv::host::TEdgeBrowserWrapper& browser, const std::string& selector) {
    // Dumping the selector as JSON makes it a quoted script literal: a[href="x"] becomes
    // "a[href=\"x\"]", so its own quotes cannot end the string early.
    const std::string element = "document.querySelector(" + nlohmann::json(selector).dump() + ")";
    // Scrolled into view, then measured once the page has drawn twice since, as the user sees it.
    const std::string scrolled =
        browser.ExecuteScript("(function(){ var e = " + element + "; if (!e) return 'none';"
                              " e.scrollIntoView({block: 'center'}); window.kvDrawnAfterScroll = false;"
                              " requestAnimationFrame(function() { requestAnimationFrame(function() {"
                              " window.kvDrawnAfterScroll = true; }); }); return 'scrolled'; })()",
                              true);
    if (scrolled != "scrolled") {
        std::fprintf(stderr, "no click on %s: %s\n", selector.c_str(),
                     scrolled == "none" ? "the page has no such element" : "the page ran no script");
        return false;
    }
    // The first animation callback runs before the scrolled page is painted, the second only in
    // the frame after it, hence the nesting. The script sets the flag to false before asking for
    // frames, so the true left by an earlier click cannot end this wait.
    if (!Pump([&] { return browser.ExecuteScript("String(window.kvDrawnAfterScroll)", true) == "true"; })) {
        // Why the page drew nothing is the first thing a reader of a failed run needs.
        std::fprintf(stderr, "no click on %s: the page drew no frame after scrolling it into view (%s)\n",
                     selector.c_str(),
                     browser.ExecuteScript("'visibility ' + document.visibilityState + ', focus ' + document.hasFocus()", true)
                         .c_str());
        return false;
    }
    // The middle of the element, or null where no click of a person could reach it: another element
    // (a layer, a message) lies over it.
    const auto box = nlohmann::json::parse(
        browser.ExecuteScript("(function(){ var e = " + element + "; if (!e) return 'null';"
                              " var r = e.getBoundingClientRect(), x = r.left + r.width / 2, y = r.top + r.height / 2;"
                              " if (!e.contains(document.elementFromPoint(x, y))) return 'null';"
                              " return JSON.stringify({x: x, y: y}); })()",
                              true),
        nullptr, false);
    // Both the script's 'null' and a reply that is no JSON end here, because parse is told not to
    // throw. A child of the element at the middle, such as a span in a button, still counts as the
    // element, since the script asks contains().
    if (!box.is_object()) {
        std::fprintf(stderr, "no click on %s: its middle is covered by %s\n", selector.c_str(),
                     browser.ExecuteScript("(function(){ var e = " + element + "; if (!e) return 'nothing: it is gone';"
                                           " var r = e.getBoundingClientRect(), o = document.elementFromPoint("
                                           "r.left + r.width / 2, r.top + r.height / 2);"
                                           " return o ? o.outerHTML.slice(0, 200) : 'nothing at ' + JSON.stringify(r); })()",
                                           true)
                         .c_str());
        return false;
    }
    // The coordinates are relative to the viewport, as the script measured them: an element at
    // left 100, top 50, sized 40 by 20, is clicked at 120, 60. No reply is awaited, so true means
    // the events were sent, not that the page has handled them.
    for (const char* type : {"mouseMoved", "mousePressed", "mouseReleased"}) {
        nlohmann::json event{{"type", type}, {"x", box["x"]}, {"y", box["y"]}, {"button", "left"}, {"clickCount", 1}};
        browser.DefaultInterface()->CallDevToolsProtocolMethod("Input.dispatchMouseEvent", event.dump(), nullptr);
    }
    return true;
}

bool SaveScreenshot(kv::host::TEdgeBrowserWrapper& browser, const std::string& name) {
    // Shared with the callback, which may still run after the wait below has given up and this
    // function has returned. An unset value means no reply yet; an empty string means a reply
    // without a picture.
    auto picture = std::make_shared<std::optional<std::string>>();
    browser.DefaultInterface()->CallDevToolsProtocolMethod(
        "Page.captureScreenshot", R"({"format":"png"})", [picture](kv::platform::HRESULT, const std::string& result) {
            const auto reply = nlohmann::json::parse(result, nullptr, false);
            *picture = reply.is_object() ? reply.value("data", std::string()) : std::string();
        });
    // The wait ends on any reply, so a refused request fails at once instead of using up the
    // limit.
    if (!Pump([&] { return picture->has_value(); }) || (*picture)->empty()) return false;
    std::filesystem::create_directories(KV_SCREENSHOT_FOLDER);
    WriteWholeFile(std::filesystem::path(KV_SCREENSHOT_FOLDER) / (name + ".png"), kv::base::Base64Decode(**picture));
    return true;
}

// Does not wait for the page to take the text; TypeInto does that by polling the field. The text
// goes in as a whole, without key events for its characters.
void TypeText(kv::host::TEdgeBrowserWrapper& browser, const std::string& text) {
    browser.DefaultInterface()->CallDevToolsProtocolMethod("Input.insertText", nlohmann::json{{"text", text}}.dump(),
                                                           nullptr);
}

// Each step waits for the effect of the last: click, focus, text, shown value. Text sent before
// the focus arrives would go to whatever element had it.
bool TypeInto(kv::host::TEdgeBrowserWrapper& browser, const std::string& selector, const std::string& text) {
    const std::string field = "document.querySelector(" + nlohmann::json(selector).dump() + ")";
    // String() turns the result into text, so only a real true, or the text "true", passes.
    auto holds = [&](const std::string& expression) {
        return browser.ExecuteScript("String(" + expression + ")", true) == "true";
    };
    if (!MouseClick(browser, selector)) return false;
    if (!Pump([&] { return holds("document.activeElement === " + field); })) {
        std::fprintf(stderr, "no typing into %s: the click left the focus on %s\n", selector.c_str(),
                     browser.ExecuteScript("document.activeElement ? document.activeElement.outerHTML.slice(0, 200) : 'nothing'", true)
                         .c_str());
        return false;
    }
    // Read after the focus came and before the text is sent. Finding the text in the field is not
    // enough: typing "82" into a field that holds "182" would pass before anything arrived, so the
    // value must also differ from this one.
    const std::string before = browser.ExecuteScript(field + ".value", true);
    TypeText(browser, text);
    const std::string shown = field + ".value !== " + nlohmann::json(before).dump() + " && " + field +
                              ".value.indexOf(" + nlohmann::json(text).dump() + ") !== -1";
    if (Pump([&] { return holds(shown); })) return true;
    std::fprintf(stderr, "the text typed into %s did not show there: it holds \"%s\"\n", selector.c_str(),
                 browser.ExecuteScript(field + ".value", true).c_str());
    return false;
}

// The text on the key-down event makes it a character as well as a key, which is what lets Return
// act in a form. The key-up event is a copy without it, since a release types nothing.
void PressEnter(kv::host::TEdgeBrowserWrapper& browser) {
    nlohmann::json down{{"type", "keyDown"}, {"key", "Enter"}, {"code", "Enter"}, {"windowsVirtualKeyCode", 13},
                        {"nativeVirtualKeyCode", 13}, {"text", "\r"}};
    nlohmann::json up = down;
    up.erase("text");
    up["type"] = "keyUp";
    for (const nlohmann::json& event : {down, up})
        browser.DefaultInterface()->CallDevToolsProtocolMethod("Input.dispatchKeyEvent", event.dump(), nullptr);
}

// The condition is tested before the time, so one that already holds returns true without handling
// any event. The limit is looked at only between rounds, so a slow condition can run past it. The
// steady clock keeps changes of the system time out of the count.
bool Pump(const std::function<bool()>& done, std::chrono::seconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Keeps the loop from using a whole processor while no events are pending.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The order of the conditions matters: the browser must exist before its address is read, and the
// script, the costliest test, runs only once the windows are there.
bool WaitForDashboard(kv::host::TMain& main) {
    return Pump([&] {
        auto& browser = main.mainEdgeBrowser();
        return browser.WebViewCreated() && browser.LocationURL().ends_with("/dashboard.html") && main.PDFCreatorWnd() &&
               main.ProgramWindow() != 0 &&
               browser.ExecuteScript(std::string("String(") + DashboardShown + ")", true) == "true";
    });
}

// The variables hold as long as the returned object lives, so the caller must keep it until the
// program's objects are gone, as NewWindow's TearDown does by resetting it last.
std::unique_ptr<TScopedEnvironment> UseUserFoldersIn(const std::filesystem::path& dir, bool runtimeFolder) {
    std::map<std::string, std::optional<std::string>> folders{{"XDG_CONFIG_HOME", (dir / "config").string()},
                                                              {"XDG_DATA_HOME", (dir / "data").string()},
                                                              {"XDG_DATA_DIRS", (dir / "no-desktop").string()}};
    if (runtimeFolder) {
        std::filesystem::create_directories(dir / "runtime");
        // A runtime folder is expected to be open to its owner alone; the folder must exist before
        // its permissions can be set.
        std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
        folders["XDG_RUNTIME_DIR"] = (dir / "runtime").string();
    }
    return std::make_unique<TScopedEnvironment>(folders);
}

// Call it while the environment from UseUserFoldersIn stands, so the entry belongs to the test's
// settings, and before the main window is made, which looks for it at the start.
void RememberRecentProject(const std::string& project) {
    kv::base::TTheRegIniFile registry;
    registry.SetArea(kv::host::SProgramRegistryKey);
    registry.SetSection("RecentFiles");
    registry.WStr("0", project);
}

// The handlers keep a reference to messages, so the vector must outlive the recorder; yesNo is
// copied into the handler.
TMessageRecorder::TMessageRecorder(std::vector<std::string>& messages, std::function<int()> yesNo) {
    kv::base::SetMsgBoxPresenter([&messages, yesNo](const kv::base::TMsgBoxRequest& request) {
        messages.push_back(request.PlainText);
        // Without a yesNo function, a yes-or-no box is answered with idOK as well.
        return yesNo && (request.Buttons & kv::base::mbYesNo) ? yesNo() : kv::base::idOK;
    });
    kv::base::SetShowMessageHandler([&messages](const std::string& text) { messages.push_back(text); });
}

// Clears both handlers instead of putting earlier ones back, so the end of one recorder also stops
// another that is still alive. Keep only one at a time.
TMessageRecorder::~TMessageRecorder() {
    kv::base::SetMsgBoxPresenter(nullptr);
    kv::base::SetShowMessageHandler(nullptr);
}

// Name and template are noted before the answers are looked at, so a cancelled dialog is recorded
// too and both lists keep the same indexes.
bool TScriptedDialogs::Execute(kv::base::TMyOpenDialog& dialog) {
    Proposed.push_back(dialog.FileName());
    Templates.push_back(dialog.Template);
    // A cancelled dialog keeps its file name, filter and Tag as they were.
    if (Answers.empty()) return false;
    const TAnswer answer = std::move(Answers.front());
    Answers.pop_front();
    dialog.SetFileName(answer.FileName);
    if (answer.FilterIndex) dialog.SetFilterIndex(*answer.FilterIndex);
    // What the dialog's command event makes of the check box the user left as it is now.
    if (dialog.Template == "KoSITValidator") dialog.Tag = answer.Validate ? 1 : 0;
    return true;
}

std::filesystem::path UIFolderWithHeldEInvoiceScript(const std::filesystem::path& uiFolder,
                                                     const std::filesystem::path& folder) {
    std::filesystem::create_directory(folder);
    for (const auto& entry : std::filesystem::directory_iterator(uiFolder))
        if (entry.path().filename() != "zugferdcreate.php")
            std::filesystem::create_symlink(entry.path(), folder / entry.path().filename());
    std::filesystem::create_symlink(uiFolder / "zugferdcreate.php", folder / "program.php");
    // The loop makes up to 300 waits of 100000 microseconds, which gives the 30 seconds. The file
    // "go" is tested once more afterwards, because the loop ends the same way for a go-ahead and
    // for a timeout.
    WriteWholeFile(folder / "zugferdcreate.php",
                   "<?php\nfile_put_contents(__DIR__ . '/started', '1');\n"
                   "for ($i = 0; $i < 300 && !is_file(__DIR__ . '/go'); $i++) usleep(100000);\n"
                   "if (!is_file(__DIR__ . '/go')) { header('Status: 500 Internal Server Error');"
                   " echo 'Das Fenster stand still.'; exit; }\n"
                   "require __DIR__ . '/program.php';\n");
    return folder;
}

// Members are initialised in the order the header declares them, so the suite's loop is noted
// before the new one is made. It is kept as a reference and must outlive this object.
TProgramLoop::TProgramLoop() : FSuiteLoop(kv::base::EventLoop()), FLoop(std::make_unique<kv::base::TQtEventLoop>()) {}

TProgramLoop::~TProgramLoop() {
    // The test's loop is destroyed explicitly, since members otherwise go only after this body.
    // Setting the suite's loop last makes it the current one whatever that destruction did.
    FLoop.reset();
    kv::base::SetEventLoop(&FSuiteLoop);
}

void TProgramLoop::Terminate() {
    FLoop->Terminate();
}

}  // namespace kv::test
