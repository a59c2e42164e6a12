// Scripts run in the browser wrapper's page, with and without their results, and element look-ups.
#include "host/browser/edge_browser_wrapper.h"

#include "host/browser/js_events_helper.h"
#include "host/browser/local_files_virtual_host_mapping.h"

#include "base/event_loop.h"
#include "base/json_text.h"
#include "base/text_encoding.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace kv::host {

namespace pf = kv::platform;
using json = nlohmann::json;

namespace {

// An event handler receives these two codes in place of a result from the browser: the first when
// no answer came in time, the second when the script was not accepted.
constexpr HRESULT kScriptTimedOut = 9998;
constexpr HRESULT kScriptNotStarted = 9999;

// Replaces every occurrence of from (any letter case) by to.
std::string ReplaceIgnoreCase(const std::string& text, const std::string& from, const std::string& to) {
    std::string lowerText = text;
    std::string lowerFrom = from;
    for (auto& c : lowerText) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto& c : lowerFrom) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string out;
    std::size_t start = 0;
    for (std::size_t found; (found = lowerText.find(lowerFrom, start)) != std::string::npos; start = found + from.size())
        out += text.substr(start, found - start) + to;
    return out + text.substr(start);
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The position moves past the inserted text, so a replacement that contains from is not
    // replaced again: "x" to "xx" turns "x" into "xx" and stops.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

// Marks a script as running for the life of the object.
class TScriptRunning {
public:
    explicit TScriptRunning(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TScriptRunning() { FFlag = false; }
    // Not copyable, because the end of a copy would clear the flag while the script is still
    // running.
    TScriptRunning(const TScriptRunning&) = delete;
    TScriptRunning& operator=(const TScriptRunning&) = delete;

private:
    bool& FFlag;
};

// The element by id, with the id made safe for the double-quoted literal it goes into.
std::string ElementById(const std::string& tagId) {
    return "document.getElementById(\"" + kv::base::EscapeJavaScriptString(tagId, '"') + "\")";
}

}  // namespace

// Parsing without exceptions lets text that is no JSON, including the empty text of a time-out,
// come back as it is. Numbers, booleans and null are written again as JSON, so a script result of
// null reads as the four letters "null", which several callers below turn into an empty string.
std::string ScriptResultAsText(const std::string& resultAsJson) {
    json value = json::parse(resultAsJson, nullptr, false);
    if (value.is_discarded()) return resultAsJson;
    if (value.is_string()) return value.get<std::string>();
    if (value.is_object() || value.is_array()) return std::string();
    return value.dump();
}

// Passes no completion, so the method returns without waiting; true means only that the browser
// accepted the script.
bool TEdgeBrowserWrapper::ExecuteScriptNoRes(const std::string& JavaScript) {
    auto* view = DefaultInterface();
    return view && RecordResult(view->ExecuteScript(JavaScript, nullptr));
}

// The event is raised before the inner call returns, also after a time-out, so it may write to the
// local result by reference. Without a page it is not raised and the result stays empty.
std::string TEdgeBrowserWrapper::ExecuteScript(const std::string& JavaScript, bool AsText) {
    std::string result;
    ExecuteScript(JavaScript, TExecuteScriptEvent([&result, AsText](TObject*, HRESULT, const std::string& json) {
        result = AsText ? ScriptResultAsText(json) : json;
    }));
    return result;
}

// Waits for the script while messages are processed, so other handlers may run in between. With a
// page, Event is raised exactly once, with the browser's code, kScriptTimedOut or
// kScriptNotStarted; without one it is not raised.
void TEdgeBrowserWrapper::ExecuteScript(const std::string& JavaScript, const TExecuteScriptEvent& Event) {
    auto* view = DefaultInterface();
    if (!view) return;
    struct TOutcome {
        TCompletionFlag Done{0};
        HRESULT ErrorCode = 0;
        std::string Json;
    };
    // Shared with the completion, which may still arrive after a time-out and is then dropped.
    auto outcome = std::make_shared<TOutcome>();
    // Declared before the start so that the flag covers the whole wait and is cleared on every way
    // out, including an exception from Event.
    TScriptRunning running(ExecuteScriptRuns);
    HRESULT started = view->ExecuteScript(JavaScript, [outcome](HRESULT hr, const std::string& result) {
        outcome->ErrorCode = hr;
        outcome->Json = result;
        outcome->Done = 1;
    });
    if (RecordResult(started)) {
        outcome->ErrorCode = kScriptTimedOut;
        WaitForFlagProcessingMessages(outcome->Done, ScriptTimeoutMs);
    } else {
        outcome->ErrorCode = kScriptNotStarted;
        outcome->Json.clear();
        outcome->Done = 1;
    }
    if (!Event) return;
    if (outcome->Done) Event(this, outcome->ErrorCode, outcome->Json);
    else Event(this, kScriptTimedOut, std::string());
}

// Unlike ExecuteScript, this yields text only if the script itself succeeded, so a script that
// throws gives an empty string. With AsText only string results count: a script returning 2 gives
// an empty string here, but "2" from ExecuteScript.
std::string TEdgeBrowserWrapper::ExecuteScriptWithResult(const std::string& JavaScript, bool AsText) {
    auto* view = DefaultInterface();
    if (!view) return std::string();
    struct TOutcome {
        TCompletionFlag Done{0};
        std::string Text;
    };
    auto outcome = std::make_shared<TOutcome>();
    TScriptRunning running(ExecuteScriptRuns);
    HRESULT started = view->ExecuteScriptWithResult(JavaScript, [outcome, AsText](HRESULT hr, const pf::TScriptResult& result) {
        if (hr == pf::S_OK && result.Succeeded) outcome->Text = AsText ? (result.IsString ? result.StringResult : std::string()) : result.ResultAsJson;
        outcome->Done = 1;
    });
    if (RecordResult(started)) WaitForFlagProcessingMessages(outcome->Done, ScriptTimeoutMs);
    return outcome->Done ? outcome->Text : std::string();
}

void TEdgeBrowserWrapper::ExecuteScriptSync(const std::string& JavaScript) {
    ExecuteScriptRuns = true;
    // The qualified name calls the base class's version, which bypasses the waiting overloads of
    // this class.
    TCustomEdgeBrowser_::ExecuteScript(JavaScript);
    ExecuteScriptRuns = false;
}

std::string TEdgeBrowserWrapper::GetSource() {
    // Two separate scripts, each with its own wait, so the page can change between them.
    std::string html = ExecuteScript("document.documentElement.outerHTML", false);
    std::string doctype = ExecuteScript("document.doctype", true);
    // A page without a doctype gives the text "null", which must not end up in front of the
    // markup.
    if (doctype == "null") doctype.clear();
    if (!html.empty()) html = ScriptResultAsText(html);
    return doctype + html;
}

std::unique_ptr<kv::base::TStringList> TEdgeBrowserWrapper::GetSourceList() {
    auto list = std::make_unique<kv::base::TStringList>();
    list->SetText(GetSource());
    return list;
}

std::string TEdgeBrowserWrapper::GetBodyText() { return ExecuteScript("document.body.textContent", true); }

std::unique_ptr<kv::base::TStringList> TEdgeBrowserWrapper::GetBodyTextList() {
    auto list = std::make_unique<kv::base::TStringList>();
    list->SetText(GetBodyText());
    return list;
}

std::string TEdgeBrowserWrapper::SaveToString(bool RemoveVirtualHostNames) {
    std::string source = GetSource();
    // Puts local file names back where the page uses virtual host names, so that the saved text
    // does not depend on this wrapper's mapping.
    if (RemoveVirtualHostNames) source = FLocalFilesVirtualHostNameToFolderMapping->ChangeVirtualHostToLocalFileNames(source);
    return source;
}

void TEdgeBrowserWrapper::SaveToFile(const std::string& FileName, bool RemoveVirtualHostNames) {
    // Page text is UTF-8 already; it is written as it is, without byte-order mark.
    std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
    std::string text = SaveToString(RemoveVirtualHostNames);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// An attribute name reads that attribute. An empty name or "value" reads the value property, which
// follows what the user has typed, while the attribute keeps the initial text. Only an empty name
// may go on to the inner HTML. A missing element gives an empty string.
std::string TEdgeBrowserWrapper::GetElementByIdValue(const std::string& TagId, const std::string& TagAttrib,
                                                     bool InnerHTMLAllowed) {
    const std::string element = ElementById(TagId);
    std::string result;
    if (!TagAttrib.empty() && TagAttrib != "value") {
        // The if keeps a missing element from raising a script error. The script then has no
        // value, which arrives as "null", just as for an attribute that is not set; both become
        // empty.
        result = ExecuteScript("if(" + element + ") " + element + ".getAttribute(\"" +
                                   kv::base::EscapeJavaScriptString(TagAttrib, '"') + "\");",
                               true);
        return result == "null" ? std::string() : result;
    }
    result = ExecuteScript("if(" + element + ") " + element + ".value", true);
    if (result == "null") result.clear();
    // Elements such as a div have no value property, so their result is empty here and the content
    // is read instead.
    if (result.empty() && InnerHTMLAllowed && TagAttrib.empty()) {
        result = ExecuteScript("if(" + element + ") " + element + ".innerHTML", true);
        result = ReplaceIgnoreCase(result, "&lt;", "<");
        result = ReplaceIgnoreCase(result, "&gt;", ">");
        // The ampersand must come last. The source "&amp;lt;" stands for the visible text "&lt;"
        // and becomes just that; with the ampersand first it would turn into "<".
        result = ReplaceIgnoreCase(result, "&amp;", "&");
        if (result == "null") result.clear();
    }
    return result;
}

// "value" sets the property, any other name sets an attribute, and the text "NIL" removes that
// attribute. For "value" the text "NIL" has no special meaning and is written as it is. True is
// returned in every case, also when the element does not exist.
bool TEdgeBrowserWrapper::SetElementByIdValue(const std::string& TagId, const std::string& TagAttrib,
                                              const std::string& Value) {
    const std::string element = ElementById(TagId);
    const std::string escaped = kv::base::EscapeJavaScriptString(Value, '"');
    const std::string attribute = kv::base::EscapeJavaScriptString(TagAttrib, '"');
    if (TagAttrib == "value")
        ExecuteScript("if(" + element + ") " + element + ".value=\"" + escaped + "\";", false);
    else if (Value != "NIL")
        ExecuteScript("if(" + element + ") " + element + ".setAttribute(\"" + attribute + "\", \"" + escaped + "\");", false);
    else
        ExecuteScript("if(" + element + ") " + element + ".removeAttribute(\"" + attribute + "\");", false);
    return true;
}

// Synchron waits for the script, not for the movement: smooth scrolling goes on after the script
// has returned.
void TEdgeBrowserWrapper::ScrollToTop(bool Synchron) {
    const std::string script = "window.scrollTo( { left: 0, top: 0, behavior: \"smooth\" } )";
    if (Synchron) ExecuteScript(script, false);
    else ExecuteScriptNoRes(script);
}

void TEdgeBrowserWrapper::ScrollToBottom(bool Synchron) {
    const std::string script = "window.scrollTo( {left: 0, top: document.body.scrollHeight, behavior: \"smooth\"} )";
    if (Synchron) ExecuteScript(script, false);
    else ExecuteScriptNoRes(script);
}

void TEdgeBrowserWrapper::ScrollTo(int X, int Y, bool Synchron) {
    const std::string script = "window.scrollTo(" + std::to_string(X) + ", " + std::to_string(Y) + ")";
    if (Synchron) ExecuteScript(script, false);
    else ExecuteScriptNoRes(script);
}

void TEdgeBrowserWrapper::SelectAll() { ExecuteScriptNoRes("document.execCommand(\"SelectAll\")"); }

// Waits for the script, unlike SelectAll, so the copy command has normally run when the caller
// goes on.
void TEdgeBrowserWrapper::Copy2Clipboard() { ExecuteScript("document.execCommand(\"Copy\")", false); }

std::string TEdgeBrowserWrapper::GetJavaScriptEventAsText(TSupportedJSEvents Event) {
    switch (Event) {
        case TSupportedJSEvents::jse_click: return "click";
        case TSupportedJSEvents::jse_mousedown: return "mousedown";
        case TSupportedJSEvents::jse_mouseup: return "mouseup";
        case TSupportedJSEvents::jse_mousemove: return "mousemove";
        case TSupportedJSEvents::jse_keydown: return "keydown";
        case TSupportedJSEvents::jse_keyup: return "keyup";
        case TSupportedJSEvents::jse_keypress: return "keypress";
    }
    return std::string();
}

bool TEdgeBrowserWrapper::AddJavaScriptElementEvent(TSupportedJSEvents Event, const std::string& Elements) {
    // Equal pairs are not merged: a pair added twice gets two listeners and needs two removals.
    FJavaScriptElementEvents.push_back({Event, GetJavaScriptEventAsText(Event), Elements});
    // The listeners exist in a page only after it was loaded again.
    if (WebViewCreated()) Refresh(false);
    return true;
}

bool TEdgeBrowserWrapper::RemoveJavaScriptElementEvent(TSupportedJSEvents Event, const std::string& Elements) {
    for (auto it = FJavaScriptElementEvents.begin(); it != FJavaScriptElementEvents.end(); ++it) {
        if (it->Event != Event || it->ElementNames != Elements) continue;
        // Erasing invalidates the iterator, so the method leaves right after the first match. The
        // reload then drops the listener from the current page.
        FJavaScriptElementEvents.erase(it);
        if (WebViewCreated()) Refresh(false);
        return true;
    }
    return false;
}

bool TEdgeBrowserWrapper::ClearALLJavaScriptElementEvents() {
    FJavaScriptElementEvents.clear();
    // No reload while the application ends or the wrapper is being destroyed, since the page is
    // going away anyway.
    if (WebViewCreated() && !kv::base::EventLoop().Terminated() && !FDestroying) Refresh(false);
    return true;
}

// Builds one script from the helper resource: the global part once, then a listener section for
// each entry. An entry without element names listens on the whole document; otherwise the names
// replace the placeholder in the elements section.
void TEdgeBrowserWrapper::InstallJavaScriptElementEvents() {
    if (FJavaScriptElementEvents.empty()) return;
    const std::string& resource = WebView2JSEventsHelper();
    std::string script = ScriptSection(resource, "[GLOBALSCRIPTS]", "[/GLOBALSCRIPTS]") + "\r\n";
    const std::string documentSection =
        ScriptSection(resource, "[GlobalDocumentEventListener]", "[/GlobalDocumentEventListener]");
    const std::string elementSection = ScriptSection(resource, "[ElementsEventListener]", "[/ElementsEventListener]");
    for (const auto& entry : FJavaScriptElementEvents) {
        std::string listener = entry.ElementNames.empty()
                                   ? documentSection
                                   : ReplaceAll(elementSection, "TOSELECTELEMENTS", entry.ElementNames);
        script += ReplaceAll(listener, "TOLISTENEVENTNAME", entry.EventName) + "\r\n";
    }
    ExecuteScript(script, false);
}

// Returns true only for messages sent by the installed listeners, so the caller can treat all
// others as ordinary web messages.
bool TEdgeBrowserWrapper::HandleJavaScriptElementEvent(const std::string& messageAsJson) {
    if (!OnJavaScriptElementEvent || FJavaScriptElementEvents.empty()) return false;
    json message = json::parse(messageAsJson, nullptr, false);
    // dump() keeps the quotes of a string, so the comparison matches only a JSON string with
    // exactly this content.
    if (message.is_discarded() || !message.is_object() || !message.contains("_EventHook") ||
        message["_EventHook"].dump() != "\"WebView2Event\"")
        return false;
    // Each member as JSON text without its double quotes (escape sequences stay as written).
    auto member = [&message](const char* name) {
        std::string text = message.contains(name) ? message[name].dump() : std::string();
        std::erase(text, '"');
        return text;
    };
    auto number = [&member](const char* name) {
        // Coordinates are not worth failing for: a missing or non-numeric member makes stoi throw
        // and gives 0, and "12.5" gives 12.
        try {
            return std::stoi(member(name));
        } catch (...) {
            return 0;
        }
    };
    std::string eventName = member("EventType"), element = member("ElementTag"), elementId = member("ElementId"),
                elementName = member("ElementName"), attributes = member("EventAttributsAsJSON");
    int x = number("X"), y = number("Y");
    // The event is raised later from copied values, so its handler does not run inside the
    // browser's message callback. The handler may have been taken away by then, hence the second
    // test.
    Later([=, this] {
        if (OnJavaScriptElementEvent) OnJavaScriptElementEvent(this, eventName, element, elementId, elementName, x, y, attributes);
    });
    return true;
}

void TEdgeBrowserWrapper::SetAddScriptToExecuteOnDocumentCreated(const std::string& script) {
    // Setting the same script again must not register it anew. Without a page the text is only
    // kept in the field.
    if (script == FAddScriptToExecuteOnDocumentCreated) return;
    FAddScriptToExecuteOnDocumentCreated = script;
    if (auto* view = DefaultInterface()) RegisterDocumentScript(*view);
}

// Keeps at most one document script registered. The browser names a registration only later, so
// the counter tells which answer is still current. If B replaces A before A is named, A holds 1
// and B holds 2: A's answer finds 1 != 2 and is removed, while B's id is stored.
void TEdgeBrowserWrapper::RegisterDocumentScript(pf::TWebView& view) {
    if (!FAddScriptToExecuteOnDocumentCreatedId.empty())
        view.RemoveScriptToExecuteOnDocumentCreated(FAddScriptToExecuteOnDocumentCreatedId);
    FAddScriptToExecuteOnDocumentCreatedId.clear();
    // Counted before the test for an empty script, so that clearing the script also outdates a
    // registration still under way.
    const unsigned registration = ++FDocumentScriptRegistrations;
    if (FAddScriptToExecuteOnDocumentCreated.empty()) return;
    std::weak_ptr<bool> alive = FWrapperAlive;
    // Used to recognise the page when the answer arrives. Its address is compared with the current
    // page before it is used, because the page may have been replaced or closed meanwhile.
    pf::TWebView* registeredIn = &view;
    RecordResult(view.AddScriptToExecuteOnDocumentCreated(
        FAddScriptToExecuteOnDocumentCreated, [this, alive, registration, registeredIn](HRESULT hr, const std::string& id) {
            // The completion may outlive the wrapper, so the token is tested before any member is
            // touched.
            auto token = alive.lock();
            if (!token || !*token || !pf::Succeeded(hr)) return;
            if (registration == FDocumentScriptRegistrations) {
                FAddScriptToExecuteOnDocumentCreatedId = id;
                return;
            }
            // Replaced before the browser had named it: every new page would run both scripts.
            if (DefaultInterface() == registeredIn) registeredIn->RemoveScriptToExecuteOnDocumentCreated(id);
        }));
}

// False means that there is no page or that the browser refused the message; the second case
// leaves its code through RecordResult. The argument must already be JSON, whereas
// PostWebMessageAsText takes any text.
bool TEdgeBrowserWrapper::PostWebMessageAsJson(const std::string& webMessageAsJson) {
    auto* view = DefaultInterface();
    return view && RecordResult(view->PostWebMessageAsJson(webMessageAsJson));
}

bool TEdgeBrowserWrapper::PostWebMessageAsText(const std::string& webMessageAsText) {
    auto* view = DefaultInterface();
    return view && RecordResult(view->PostWebMessageAsString(webMessageAsText));
}

}  // namespace kv::host
