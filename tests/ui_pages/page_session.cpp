// One browser on one project, as the program shows its pages, for the page tests.
#include "tests/ui_pages/page_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "appdata/page_template.h"
#include "appdata/request_intake.h"
#include "base/base64.h"
#include "host/browser/request_guard.h"
#include "host/browser/ui_origin.h"
#include "mail/address_list.h"
#include "tests/support/sqlite_file.h"

namespace kv::test {

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The window of the pages: never shown, 1280x800 like a small desktop window.
class TPageWindow : public host::IBrowserParentWindow {
public:
    bool Showing() const override { return false; }
    bool OffScreen() const override { return true; }
    // The same size as the device metrics set in the constructor, so window and page agree.
    platform::TRect ClientRect() const override { return {0, 0, 1280, 800}; }
};

// The UTF-8 text split into its characters.
std::vector<std::string> Characters(const std::string& text) {
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < text.size();) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would compare as negative
        // and count as single characters.
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The first byte tells the length: "ß" is C3 9F, and 0xC3 lies below 0xE0, so two bytes
        // stay together. The text must be valid UTF-8, as a byte from the middle of a character
        // would be taken for a first one.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        characters.push_back(text.substr(i, length));
        i += length;
    }
    return characters;
}

// Yields a quoted and escaped literal, so a selector that contains quotes can be put into a
// script.
std::string JsString(const std::string& text) { return json(text).dump(); }

// The program keeps some choices per user (the CSV import's last choices, for one). The page tests
// run side by side as separate processes, so each process is a user of its own: one test's choices
// never reach a test running beside it. The sessions of one process share the user, as one user's
// browsers do.
void ActAsAUserOfItsOwn() {
    // Static, so that all sessions of the process get the same folder and the variable keeps
    // pointing at it.
    static TTempDir home;
    ::setenv("XDG_CONFIG_HOME", (home.Path() / "config").c_str(), 1);
}

}  // namespace

// The order matters. The user's folder is set before anything can read choices from it, and the
// event loop and main object are in place before server and browser start. The handlers are
// attached before a page can be opened. The two Cdp calls come last because they need the running
// browser and pump the loop for its answer. Afterwards a page's request passes the guard to
// FServer, which was given this object, and ProcessRequest hands it to appdata.
TPageSession::TPageSession() {
    ActAsAUserOfItsOwn();
    base::SetEventLoop(&FLoop);
    FLoop.SetMainThread(std::this_thread::get_id());
    appdata::SetMain(this);
    FProjectFile = (FFolder / "Buchhaltung.kv").string();
    db::TDatabaseSettings settings;
    settings.SetSQlite(FFolder.Path().string(), "Buchhaltung.kv");
    FDb.SetDatabaseSettings(settings);

    FWindow = std::make_unique<TPageWindow>();
    FServer = std::make_unique<host::TWebRequestServer>(KV_WEB_FOLDER, *this);
    FBrowser = std::make_unique<host::TEdgeBrowserWrapper>();
    FBrowser->SetParent(FWindow.get());
    // As the program serves its windows: a request that fails shows its reason on the page.
    FBrowser->SetOnWebRequest(host::GuardedRequestHandler(FServer->Handler()));
    // Counts each completed navigation whatever its arguments say; WaitForNavigation compares this
    // counter before and after an action.
    FBrowser->OnNavigationCompleted = [this](host::TObject*, bool, std::int32_t, std::uint64_t) { ++FNavigations; };
    FBrowser->OnWebMessageReceived = [this](host::TObject*, host::TWebMessageReceivedEventArgs& args) {
        std::string text;
        args.ArgsInterface().TryGetWebMessageAsString(text);
        Messages.push_back(text);
    };
    // Records a failure and goes on, as googletest's fatal assertions cannot be used in a
    // constructor.
    if (!FBrowser->EdgeExists()) ADD_FAILURE() << "the browser did not start";
    // The pages are German; the browser shows dates and numbers of its own fields as in Germany.
    Cdp("Emulation.setLocaleOverride", {{"locale", "de-DE"}});
    Cdp("Emulation.setDeviceMetricsOverride", {{"width", 1280}, {"height", 800}, {"deviceScaleFactor", 1}, {"mobile", false}});
}

// The browser goes first, because its callbacks hold this object and its requests reach the
// database. The global pointers are cleared last so that they do not outlive the session.
TPageSession::~TPageSession() {
    FBrowser.reset();
    FDb.CloseDatabase();
    appdata::SetMain(nullptr);
    base::SetEventLoop(nullptr);
}

// All waiting goes through here, because the browser's answers arrive while the loop is being
// processed; merely sleeping would hold them up. Returns whether the condition came true in time.
bool TPageSession::Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return FLoop.ProcessUntil(done, timeout);
}

// Turns the browser's asynchronous answer into a return value by pumping the loop until the
// callback has run. Without an answer it records a failure and returns an empty object. Text that
// is not JSON gives a discarded value instead of an exception.
json TPageSession::Cdp(const std::string& method, const json& params) {
    struct TState {
        bool Done = false;
        std::string Result;
    };
    // Shared with the callback, so an answer that comes after the timeout still writes into living
    // memory and not into a stack frame that is gone.
    auto state = std::make_shared<TState>();
    FBrowser->DefaultInterface()->CallDevToolsProtocolMethod(method, params.dump(),
                                                             [state](platform::HRESULT, const std::string& result) {
                                                                 state->Result = result;
                                                                 state->Done = true;
                                                             });
    if (!Pump([&] { return state->Done; })) ADD_FAILURE() << method << " got no answer";
    return json::parse(state->Result.empty() ? "{}" : state->Result, nullptr, false);
}

// Takes effect from the next document on, so call it before Open; the page already shown does not
// run the script.
void TPageSession::AddStartScript(const std::string& javaScript) {
    Cdp("Page.addScriptToEvaluateOnNewDocument", {{"source", javaScript}});
}

// Changes only the size the page sees; the parent window's ClientRect stays at 1280x800. With a
// scale factor of 1, a CSS pixel is one pixel in the screenshots.
void TPageSession::SetWindowSize(int width, int height) {
    Cdp("Emulation.setDeviceMetricsOverride", {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}});
}

bool TPageSession::Open(const std::string& path) {
    return WaitForNavigation([&] { FBrowser->Navigate(std::string(host::UIOrigin) + path); });
}

std::string TPageSession::Eval(const std::string& javaScript) { return FBrowser->ExecuteScript(javaScript, true); }

bool TPageSession::WaitFor(const std::string& expression, const std::string& what) {
    // While a page is loading, $ or an element may not exist yet. The catch turns that into false,
    // so the expression is simply tried again, and !! makes a plain boolean of whatever it yields.
    const std::string probe = "(function(){ try { return !!(" + expression + "); } catch (e) { return false; } })()";
    if (Pump([&] { return Eval(probe) == "true"; })) return true;
    ADD_FAILURE() << "never came true: " << (what.empty() ? expression : what) << "\n  page: " << FBrowser->LocationURL()
                  << "\n  screenshot: failed-wait.png";
    // Shows the page as it was when time ran out. The name is fixed, so a later failed wait
    // replaces the picture.
    Screenshot("failed-wait");
    return false;
}

// jQuery.active counts running Ajax requests; a page without jQuery is idle once its document is
// complete. Work started by timers is not seen, so tests still wait for the rows or texts they
// need.
bool TPageSession::WaitForIdle() {
    return WaitFor("document.readyState === 'complete' && (!window.jQuery || jQuery.active === 0)", "page idle");
}

bool TPageSession::WaitForNavigation(const std::function<void()>& action) {
    // Read before the action, because a click pumps the loop itself and the page may have loaded
    // by the time it returns. Read afterwards, the counter would make this wait for a second load.
    const std::size_t before = FNavigations;
    action();
    if (!Pump([&] { return FNavigations > before; })) {
        ADD_FAILURE() << "no page was loaded";
        return false;
    }
    return WaitForIdle();
}

json TPageSession::ClickPoint(const std::string& selector) {
    // Scrolls the element to the middle of the window and takes its centre: left 100 and width 40
    // give x = 120, relative to the window as mouse events need it. It counts as covered when the
    // topmost element there neither contains it nor lies inside it, so an icon within a button is
    // no obstacle. A selector without a match returns text that does not parse to an object, which
    // leads to the failure below.
    const std::string where = Eval(
        "(function(){ var e = document.querySelector(" + JsString(selector) + "); if (!e) return '';"
        " e.scrollIntoView({block: 'center', inline: 'center'}); var r = e.getBoundingClientRect();"
        " var x = r.left + r.width / 2, y = r.top + r.height / 2, top = document.elementFromPoint(x, y);"
        " return JSON.stringify({x: x, y: y, covered: !!top && top !== e && !e.contains(top) && !top.contains(e),"
        " by: top ? top.outerHTML.slice(0, 80) : ''}); })()");
    const json point = json::parse(where, nullptr, false);
    if (!point.is_object()) {
        ADD_FAILURE() << "nothing to click at " << selector << " (" << where << ")";
        return nullptr;
    }
    // A person cannot click what something else covers; say what it is.
    if (point.value("covered", false)) ADD_FAILURE() << selector << " is covered by " << point.value("by", std::string());
    // A covered point is returned as well: the click still takes place, but the test is already
    // marked as failed.
    return point;
}

void TPageSession::MouseClicks(const json& point, int clicks) {
    // The pointer moves there first, so the page sees it arrive before a button goes down, as with
    // a real mouse.
    Cdp("Input.dispatchMouseEvent", {{"type", "mouseMoved"}, {"x", point["x"]}, {"y", point["y"]}, {"button", "none"}});
    // A double click is two full clicks with counts 1 and 2; the second count is what makes the
    // browser report a double click.
    for (int count = 1; count <= clicks; ++count)
        for (const char* type : {"mousePressed", "mouseReleased"})
            Cdp("Input.dispatchMouseEvent",
                {{"type", type}, {"x", point["x"]}, {"y", point["y"]}, {"button", "left"}, {"clickCount", count}});
}

void TPageSession::Click(const std::string& selector) {
    if (const json point = ClickPoint(selector); point.is_object()) MouseClicks(point, 1);
}

void TPageSession::DoubleClick(const std::string& selector) {
    if (const json point = ClickPoint(selector); point.is_object()) MouseClicks(point, 2);
}

// Unlike ClickPoint it does not scroll the element into view, since that would change the very
// position the wheel is meant to move. A positive deltaY scrolls down.
void TPageSession::Wheel(const std::string& selector, int deltaY) {
    const json point = json::parse(
        Eval("(function(){ var e = document.querySelector(" + JsString(selector) + "); if (!e) return '';"
             " var r = e.getBoundingClientRect(); return JSON.stringify({x: r.left + r.width / 2, y: r.top + r.height / 2}); })()"),
        nullptr, false);
    if (!point.is_object()) {
        ADD_FAILURE() << "nothing to turn the wheel over at " << selector;
        return;
    }
    Cdp("Input.dispatchMouseEvent",
        {{"type", "mouseWheel"}, {"x", point["x"]}, {"y", point["y"]}, {"deltaX", 0}, {"deltaY", deltaY}});
}

void TPageSession::KeyEvent(const json& down) {
    json event = down;
    // Only keyDown with a text enters a character; keys without one, such as Tab, go as
    // rawKeyDown.
    event["type"] = down.contains("text") ? "keyDown" : "rawKeyDown";
    Cdp("Input.dispatchKeyEvent", event);
    json up = down;
    // Releasing a key neither enters text nor runs an editing command, so both are taken out
    // again.
    up.erase("text");
    up.erase("commands");
    up["type"] = "keyUp";
    Cdp("Input.dispatchKeyEvent", up);
}

// Types into whatever has the focus, one key for each character rather than each byte, so "ü"
// arrives as one key.
void TPageSession::Type(const std::string& utf8Text) {
    for (const std::string& character : Characters(utf8Text))
        KeyEvent({{"text", character}, {"unmodifiedText", character}, {"key", character}});
}

void TPageSession::Press(const std::string& key) {
    struct TKey {
        const char* Name;
        int Code;
        const char* Text;
    };
    // Enter carries a text because without it the browser would see the key go down but not act on
    // it as typed input, such as sending a form.
    static const TKey keys[] = {{"Enter", 13, "\r"}, {"Tab", 9, nullptr},        {"Backspace", 8, nullptr},
                                {"Escape", 27, nullptr}, {"ArrowDown", 40, nullptr}, {"ArrowUp", 38, nullptr}};
    if (key == "SelectAll") {
        // Ctrl+A, where modifier 2 is Ctrl. The command named with it does the selecting, as the
        // key event alone need not trigger it.
        KeyEvent({{"key", "a"}, {"code", "KeyA"}, {"windowsVirtualKeyCode", 65}, {"modifiers", 2},
                  {"commands", json::array({"selectAll"})}});
        return;
    }
    for (const TKey& k : keys)
        if (key == k.Name) {
            json event = {{"key", k.Name}, {"code", k.Name}, {"windowsVirtualKeyCode", k.Code}, {"nativeVirtualKeyCode", k.Code}};
            if (k.Text) event["text"] = k.Text;
            KeyEvent(event);
            return;
        }
    ADD_FAILURE() << "unknown key " << key;
}

// Replaces the field's content. Backspace is a step of its own so that an empty text really
// empties the field. The focus stays there, so a change event follows only when the next click or
// Tab leaves the field.
void TPageSession::Fill(const std::string& selector, const std::string& utf8Text) {
    Click(selector);
    Press("SelectAll");
    Press("Backspace");
    Type(utf8Text);
}

// Inserts the text in one step over the selection, without key events. Type needs two calls for
// each character, which would be 800 for 400 digits.
void TPageSession::Paste(const std::string& selector, const std::string& utf8Text) {
    Click(selector);
    Press("SelectAll");
    Cdp("Input.insertText", {{"text", utf8Text}});
}

// Relies on a select field jumping to the option that begins with the typed letters, so
// visibleText must be a beginning that fits only the wanted option. Tab then leaves the field with
// that choice.
void TPageSession::Choose(const std::string& selector, const std::string& visibleText) {
    Click(selector);
    Press("Escape");  // closes the list the click opened; the field keeps the focus
    Type(visibleText);
    Press("Tab");
}

// For select2 fields, where a widget placed right after the select takes the clicks. selectId
// comes without "#". Enter accepts whichever hit is highlighted, so the wait for the expected text
// keeps it from taking a hit of an earlier, shorter search.
void TPageSession::Pick(const std::string& selectId, const std::string& search, const std::string& expected) {
    Click("#" + selectId + " + .select2 .select2-selection");
    WaitFor("$('.select2-container--open .select2-search__field:visible').length === 1", "picker search field");
    Click(".select2-container--open .select2-search__field");
    Type(search);
    WaitFor("$('.select2-results__option--highlighted').text().includes(" + JsString(expected) + ")", "hit " + expected);
    Press("Enter");
}

// Sets the file through the protocol, so no file dialog opens. The protocol wants a reference to
// the element, which Runtime.evaluate returns as objectId; a selector without a match has none.
void TPageSession::ChooseFile(const std::string& selector, const std::string& path) {
    const json found = Cdp("Runtime.evaluate", {{"expression", "document.querySelector(" + JsString(selector) + ")"}});
    const std::string objectId = found.value("result", json::object()).value("objectId", std::string());
    if (objectId.empty()) {
        ADD_FAILURE() << "no file field " << selector;
        return;
    }
    Cdp("DOM.setFileInputFiles", {{"files", json::array({path})}, {"objectId", objectId}});
}

void TPageSession::Screenshot(const std::string& name) {
    const json reply = Cdp("Page.captureScreenshot", {{"format", "png"}});
    std::filesystem::create_directories(KV_SCREENSHOT_FOLDER);
    WriteWholeFile(std::filesystem::path(KV_SCREENSHOT_FOLDER) / (name + ".png"),
                   base::Base64Decode(reply.value("data", std::string())));
}

std::string TPageSession::PrintPdf() {
    struct TState {
        bool Done = false;
        std::string Bytes;
    };
    auto state = std::make_shared<TState>();
    platform::TPrintSettings settings;
    // With backgrounds printed and margins of zero, colours and page edges are left to the
    // document's own styles.
    settings.PrintBackgrounds = true;
    settings.MarginTopInches = settings.MarginBottomInches = settings.MarginLeftInches = settings.MarginRightInches = 0;
    FBrowser->DefaultInterface()->PrintToPdf(settings, [state](platform::HRESULT, const std::string& bytes) {
        state->Bytes = bytes;
        state->Done = true;
    });
    if (!Pump([&] { return state->Done; })) ADD_FAILURE() << "printing gave no answer";
    return state->Bytes;
}

// Also renders each page as a PNG at 80 dpi beside the PDF. The paths stand in single quotes for
// the shell, so blanks are fine but name must not contain a single quote.
void TPageSession::SavePdf(const std::string& name, const std::string& pdfBytes) {
    const std::filesystem::path folder(KV_SCREENSHOT_FOLDER);
    std::filesystem::create_directories(folder);
    WriteWholeFile(folder / (name + ".pdf"), pdfBytes);
    const std::string command = "pdftoppm -r 80 -png '" + (folder / (name + ".pdf")).string() + "' '" + (folder / name).string() + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "pdftoppm failed for " << name;
}

// Searches everything received since the session began, so a message that came earlier satisfies
// it at once. With several matches the latest wins, because each one overwrites found. After a
// timeout the result is empty.
std::string TPageSession::WaitForMessage(const std::string& prefix) {
    std::string found;
    auto seen = [&] {
        for (const std::string& message : Messages)
            if (message.rfind(prefix, 0) == 0) found = message;
        return !found.empty();
    };
    if (!Pump(seen)) ADD_FAILURE() << "no message " << prefix;
    return found;
}

// Reads the project file itself and not through FDb, so a test sees what was really written.
std::string TPageSession::Sql(const std::string& sql) { return SqlFirstValue(FProjectFile, sql); }
// The full name is needed because this member hides the free function of the same name.
void TPageSession::ExecSql(const std::string& sql) { kv::test::ExecSql(FProjectFile, sql); }

bool TPageSession::ExecuteScriptNoRes(const std::string& javaScript) { return FBrowser->ExecuteScriptNoRes(javaScript); }
std::string TPageSession::UIRootFolder() const { return std::string(KV_WEB_FOLDER) + "/"; }
std::string TPageSession::UIOrigin() const { return host::UIOrigin; }

void TPageSession::ProcessRequest(std::string& Body, const std::string& URL, const std::string& Method,
                                  const base::TStringList* RequestHeaders, base::TStream* BodyStream,
                                  base::TStringList& ResponseHeaders, bool ParseOnly) {
    // Passed on unchanged, so the pages get the program's own answers.
    appdata::ProcessRequest(Body, URL, Method, RequestHeaders, BodyStream, ResponseHeaders, ParseOnly);
}

std::string TPageSession::ExpandPageTemplate(const std::vector<std::string>& SelectorKinds,
                                             const base::TStringList* Values, const std::string& Page,
                                             const std::string& MessageText, int MessageKind) {
    return appdata::ExpandPageTemplate(SelectorKinds, Values, Page, MessageText, MessageKind);
}

std::string TPageSession::GetSellerSetting(const std::string& Name) { return FDb.GetSellerSetting(Name); }

std::string TPageSession::CopyListRefusal(const std::string& copyList) {
    // Uses the mail module's check, so the settings page refuses a list with the sentence a send
    // would give.
    return mail::CopyListRefusal(copyList);
}

// pdftotext works on files, so the bytes take a detour through a temporary folder; -layout keeps
// columns side by side. If the tool fails the result is empty and no failure is recorded here, so
// the caller has to check the text.
std::string PdfText(const std::string& pdfBytes) {
    TTempDir folder;
    WriteWholeFile(folder / "document.pdf", pdfBytes);
    const std::string command = "pdftotext -layout '" + (folder / "document.pdf").string() + "' '" +
                                (folder / "document.txt").string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    return ReadWholeFile(folder / "document.txt");
}

}  // namespace kv::test
