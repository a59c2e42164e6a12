// One page in a browser over the DevTools protocol: scripts, messages, navigations and events.
#include "webview/webview.h"

#include "base/base64.h"
#include "webview/url_parts.h"
#include "webview/webview_environment.h"

#include "base/event_loop.h"

#include <algorithm>

namespace kv::platform {

namespace {

// The message shim below spells this name out itself, and OnBindingCalled compares against it, so
// all three must change together or page messages are dropped without an error.
constexpr const char* kBindingName = "__kvHostPost";
// 2 * 1024 * 1024 is 2,097,152 bytes of UTF-8, not characters. NavigateToString refuses only what
// is larger, so a text of exactly this size still passes.
constexpr std::size_t kMaxHtmlBytes = 2 * 1024 * 1024;

// The page's side of the message channel: window.chrome.webview as the pages expect it. The
// binding is looked up at call time, so it also works when it was installed after this script.
constexpr const char* kMessageShim = R"JS((() => {
  if (window.chrome && window.chrome.webview) return;
  const listeners = new Set();
  const webview = {
    postMessage(message) {
      const post = globalThis.__kvHostPost;
      if (typeof post === 'function') post(JSON.stringify(message === undefined ? null : message));
    },
    addEventListener(type, listener) { if (type === 'message' && typeof listener === 'function') listeners.add(listener); },
    removeEventListener(type, listener) { listeners.delete(listener); },
  };
  Object.defineProperty(webview, '__dispatch', { value(text) {
    const data = JSON.parse(text);
    for (const listener of Array.from(listeners)) {
      try { listener({ data, source: webview }); } catch (e) { console.error(e); }
    }
    return listeners.size;
  } });
  window.chrome = window.chrome || {};
  Object.defineProperty(window.chrome, 'webview', { value: webview, configurable: false, enumerable: true });
})();)JS";

// Writes compact JSON on one line (indent -1) and keeps non-ASCII characters as they are. The
// replace handler puts U+FFFD in place of invalid UTF-8, where the library's default would throw
// in the middle of a callback.
std::string DumpJson(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

// Succeeds only when the message is a JSON string: the payload "hi" with its quotes gives hi,
// while 5 or {"a":1} clears text and returns E_INVALIDARG.
HRESULT TWebMessageReceivedArgs::TryGetWebMessageAsString(std::string& text) const {
    // With exceptions switched off, a payload that does not parse comes back as a discarded value,
    // which the next check catches.
    json value = json::parse(WebMessageAsJson, nullptr, false);
    if (value.is_discarded() || !value.is_string()) {
        text.clear();
        return E_INVALIDARG;
    }
    text = value.get<std::string>();
    return S_OK;
}

// Registers the view in the environment under both ids as a plain pointer, so the destructor has
// to remove both. FGuard reads its origin through FEnvironment, not through the parameter that was
// moved from, and this works because FEnvironment is declared ahead of FGuard.
TWebView::TWebView(std::shared_ptr<TWebViewEnvironment> environment, std::string targetId, std::string sessionId)
    : FEnvironment(std::move(environment)),
      FTargetId(std::move(targetId)),
      FSessionId(std::move(sessionId)),
      FGuard(FEnvironment->Options().AppOrigin) {
    FEnvironment->FWebViewsBySession[FSessionId] = this;
    FEnvironment->FWebViewsByTarget[FTargetId] = this;
}

// The flag is cleared first. Replies and queued tasks hold their own shared copy of it, and find
// out from it that the view they captured no longer exists.
TWebView::~TWebView() {
    *FAlive = false;
    FEnvironment->FWebViewsBySession.erase(FSessionId);
    FEnvironment->FWebViewsByTarget.erase(FTargetId);
}

// Sends a command in this page's session. It does not check Usable(), because Attach has to send
// its set-up commands before the view counts as attached; the public methods check for themselves.
void TWebView::Send(const std::string& method, const json& params, TCdpConnection::TReplyHandler onReply) {
    if (onReply) {
        // The flag is captured by value as a shared pointer, so it outlives the view. A reply that
        // comes after the destructor is dropped, and its onReply, and with it the caller's
        // completion, never runs.
        auto alive = FAlive;
        FEnvironment->Cdp().Send(method, params, FSessionId,
                                 [alive, onReply = std::move(onReply)](const json& result, const std::string& error) {
                                     if (*alive) onReply(result, error);
                                 });
    } else {
        // Without a handler, an error reply goes unnoticed by this class.
        FEnvironment->Cdp().Send(method, params, FSessionId);
    }
}

// True only between a fully successful Attach and the page's close or the browser's end. Calls
// made while the attach steps are still unanswered are therefore refused too.
bool TWebView::Usable() const { return FAttached && !FClosed && !FEnvironment->FGone; }

int TWebView::BrowserProcessId() const { return FEnvironment->BrowserProcessId(); }

// Sends the set-up commands without waiting between them and counts the replies; the last one to
// arrive decides the result. When the start page is awaited as well, done needs both the replies
// and the page's load, in whichever order they come.
void TWebView::Attach(bool waitingForDebugger, bool untilStartPageLoaded, std::function<void(HRESULT)> done) {
    struct TProgress {
        int Outstanding = 0;
        bool Failed = false;
        std::function<void(HRESULT)> Done;
    };
    // Held by each reply handler together, so the count and the completion live until the last
    // reply has come or been dropped.
    auto progress = std::make_shared<TProgress>();
    // A paused page cannot have loaded yet, so its load event is still to come.
    if (untilStartPageLoaded && waitingForDebugger) {
        FStartPageLoaded = std::move(done);
        done = [this](HRESULT hr) {
            if (Failed(hr) || FStartPageSeen) FinishStartPageWait(hr);
        };
    }
    progress->Done = std::move(done);
    auto step = [this, progress](const std::string& method, const json& params) {
        // Counted before sending, so the count cannot reach zero while this step is still
        // unanswered.
        ++progress->Outstanding;
        Send(method, params, [this, progress](const json&, const std::string& error) {
            // One failed step fails the whole attach, but the remaining replies are still awaited
            // so that the completion runs once.
            if (!error.empty()) progress->Failed = true;
            if (--progress->Outstanding == 0) {
                // Set before the completion runs, so that the caller can use the view from inside
                // it.
                FAttached = !progress->Failed;
                // A window closed during the attach gives E_ABORT instead of E_FAIL, which lets
                // the creator tell a closed window from a set-up that went wrong.
                progress->Done(!progress->Failed ? S_OK : FTargetGone ? E_ABORT : E_FAIL);
            }
        });
    };
    // Every request of the page is paused, so the program answers its own origin and nothing else
    // leaves the machine.
    step("Fetch.enable", {{"patterns", json::array({{{"urlPattern", "*"}, {"requestStage", "Request"}}})}});
    // Turns on the page events that OnPageEvent handles, such as frameNavigated, loadEventFired
    // and javascriptDialogOpening.
    step("Page.enable", json::object());
    // Source of Inspector.targetCrashed, by which OnPageEvent learns that the renderer ended.
    step("Inspector.enable", json::object());
    // The binding exists in new documents only after Runtime.enable.
    step("Runtime.enable", json::object());
    step("Runtime.addBinding", {{"name", kBindingName}});
    // Runs in each new document ahead of the page's own scripts, so window.chrome.webview is there
    // when they look for it.
    step("Page.addScriptToEvaluateOnNewDocument", {{"source", kMessageShim}});
    SetUpWindowOpening(step);
    // Must stay the last step: the paused page starts running here, and a document created before
    // the interception and the shim are in place would go without them.
    if (waitingForDebugger) step("Runtime.runIfWaitingForDebugger", json::object());
}

// The first load of a page whose attach waits for it ends the wait once the attach is done too.
void TWebView::OnStartPageLoaded() {
    if (!FStartPageLoaded) return;
    // The load can come before the last attach reply. It is then only remembered, and the
    // completion Attach put in place ends the wait when that reply arrives.
    FStartPageSeen = true;
    if (FAttached) FinishStartPageWait(S_OK);
}

void TWebView::FinishStartPageWait(HRESULT hr) {
    // Does nothing when no wait is open, so callers need not check first, and a second ending has
    // no effect.
    if (!FStartPageLoaded) return;
    // The completion is moved to a local and the member cleared before the call, because the call
    // may destroy this view. Nothing of the view may be touched after it.
    auto done = std::move(FStartPageLoaded);
    FStartPageLoaded = nullptr;
    done(hr);
}

// ---- navigation ----

std::uint64_t TWebView::StartNavigation(const std::string& uri, bool userInitiated, bool& cancelled) {
    // Only one navigation is tracked at a time. One that is still pending is reported as cancelled
    // first, so its NavigationCompleted comes before the new NavigationStarting.
    if (FNavigation.Pending) CompleteNavigation(false, TWebErrorStatus::OperationCanceled);
    TNavigationStartingArgs args;
    args.Uri = uri;
    // Ids count up from 1, which leaves 0 for "no navigation".
    args.NavigationId = ++FNextNavigationId;
    args.IsUserInitiated = userInitiated;
    // Recorded before the event is raised, so a handler already finds the new navigation.
    // Replacing the whole struct also resets Committed and StartedByHost.
    FNavigation = {args.NavigationId, true, 0, std::string()};
    NavigationStarting.Raise(args);
    // Cancelling is only passed back here; the caller has to complete the navigation and stop the
    // load itself.
    cancelled = args.Cancel;
    return args.NavigationId;
}

void TWebView::CompleteNavigation(bool success, TWebErrorStatus status) {
    if (!FNavigation.Pending) return;
    // Cleared before the event is raised, so a handler that starts another navigation does not
    // have this one completed a second time.
    FNavigation.Pending = false;
    TNavigationCompletedArgs args;
    args.IsSuccess = success;
    args.WebErrorStatus = success ? TWebErrorStatus::Unknown : status;
    args.NavigationId = FNavigation.Id;
    args.HttpStatusCode = FNavigation.HttpStatus;
    RefreshHistory();
    NavigationCompleted.Raise(args);
}

void TWebView::RefreshHistory() {
    // CanGoBack and CanGoForward answer from these two cached numbers, which change only when this
    // reply arrives. On an error the previous values stay.
    Send("Page.getNavigationHistory", json::object(), [this](const json& result, const std::string& error) {
        if (!error.empty()) return;
        FHistoryIndex = result.value("currentIndex", 0);
        FHistoryLength = static_cast<int>(result.value("entries", json::array()).size());
    });
}

// S_OK means only that the navigation was queued.
HRESULT TWebView::Navigate(const std::string& uri) {
    if (!Usable()) return HRESULT_INVALID_STATE;
    if (uri.empty()) return E_INVALIDARG;
    // As with the runtime, the navigation starts after the call has returned; navigations asked for
    // one after the other start in that order.
    auto alive = FAlive;
    kv::base::EventLoop().RunOnMainThread([this, alive, uri] {
        // The view may have been destroyed or closed while the task was queued. The flag is tested
        // first, since Usable() reads members.
        if (!*alive || !Usable()) return;
        TUrlParts parts = SplitUrl(uri);
        // The guard is told of the address before the browser is asked to go there, so it already
        // knows the navigation as the host's own when the request arrives.
        if (parts.Scheme == "http" || parts.Scheme == "https") FGuard.HostNavigationStarting(FTargetId, uri);
        if ((parts.Scheme != "http" && parts.Scheme != "https") || IsStringContentUri(uri)) {
            // Documents that are not fetched (data:, about:) never pass the interception; text
            // content is announced at once, so a navigation that replaces it before its request
            // was made still shows it started.
            bool cancelled = false;
            // Fetched addresses skip this branch, so their start is not announced here.
            StartNavigation(uri, false, cancelled);
            if (cancelled) {
                CompleteNavigation(false, TWebErrorStatus::OperationCanceled);
                return;
            }
            // Has to follow StartNavigation, which resets the struct. The text document's own
            // request is later recognised by this address and starts no second navigation.
            FNavigation.StartedByHost = uri;
        }
        Send("Page.navigate", {{"url", uri}}, [this, uri](const json& result, const std::string& error) {
            // A navigation can fail in two ways: the command itself is refused (error), or it is
            // accepted and its result carries an errorText such as net::ERR_ABORTED. Both are
            // handled as one text.
            std::string errorText = error.empty() ? result.value("errorText", std::string()) : error;
            if (errorText.empty()) return;
            FGuard.HostNavigationEnded(uri);
            // net::ERR_ABORTED becomes OperationCanceled, and every other text becomes
            // ConnectionAborted. Nothing is raised when no navigation is pending.
            CompleteNavigation(false, errorText.find("ABORTED") != std::string::npos ? TWebErrorStatus::OperationCanceled
                                                                                      : TWebErrorStatus::ConnectionAborted);
        });
    });
    return S_OK;
}

HRESULT TWebView::NavigateToString(const std::string& html) {
    if (html.size() > kMaxHtmlBytes) return E_INVALIDARG;
    if (!Usable()) return HRESULT_INVALID_STATE;
    // A data: address of this size passes the browser's limit for addresses and the page silently
    // stays as it was; an address of the string origin carries nothing but a number.
    std::string origin = FEnvironment->Options().StringContentOrigin;
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    // The growing number gives each text an address of its own: with a count of 4, the next
    // document is the origin followed by /5. Only one text is held, and a new call replaces it at
    // once, before its queued navigation starts.
    FStringContent = TStringContent{origin + "/" + std::to_string(++FStringContentCount), html};
    return Navigate(FStringContent->Uri);
}

HRESULT TWebView::NavigateWithWebResourceRequest(const std::string& uri, const std::string& method,
                                                 const std::optional<std::string>& body, const std::string& headers) {
    if (!Usable()) return HRESULT_INVALID_STATE;
    TRequestOverride request{uri, method, body, {}};
    request.Headers = ParseHeaderLines(headers);
    // Stored before Navigate, so it is in place by the time the queued navigation runs.
    FRequestOverride = std::move(request);
    return Navigate(uri);
}

HRESULT TWebView::Reload() {
    if (!Usable()) return HRESULT_INVALID_STATE;
    // Like Navigate, a reload announces its address to the guard first, here the page's current
    // one.
    FGuard.HostNavigationStarting(FTargetId, FSource);
    Send("Page.reload", json::object());
    return S_OK;
}

HRESULT TWebView::Stop() {
    if (!Usable()) return HRESULT_INVALID_STATE;
    Send("Page.stopLoading", json::object());
    return S_OK;
}

// The cached index only decides whether to try. The history is then read again, since the page may
// have moved on meanwhile, and the entry is chosen from the fresh index. If that one is already 0,
// nothing happens although S_OK was returned.
HRESULT TWebView::GoBack() {
    if (!Usable() || !CanGoBack()) return E_FAIL;
    Send("Page.getNavigationHistory", json::object(), [this](const json& result, const std::string& error) {
        if (!error.empty()) return;
        const int index = result.value("currentIndex", 0);
        if (index > 0) GoToHistoryEntry(result["entries"][index - 1]);
    });
    return S_OK;
}

HRESULT TWebView::GoForward() {
    if (!Usable() || !CanGoForward()) return E_FAIL;
    Send("Page.getNavigationHistory", json::object(), [this](const json& result, const std::string& error) {
        if (!error.empty()) return;
        const int index = result.value("currentIndex", 0);
        // With 3 entries and index 1 the test 2 < 3 passes and entry 2 is opened; at index 2 there
        // is nothing ahead and the reply is ignored.
        if (index + 1 < static_cast<int>(result["entries"].size()))
            GoToHistoryEntry(result["entries"][index + 1]);
    });
    return S_OK;
}

void TWebView::GoToHistoryEntry(const json& entry) {
    // The entry's address is announced before the browser moves to it, as for any other navigation
    // the host starts.
    FGuard.HostNavigationStarting(FTargetId, entry.value("url", std::string()));
    Send("Page.navigateToHistoryEntry", {{"entryId", entry["id"]}});
}

// ---- scripts and messages ----

HRESULT TWebView::ExecuteScript(const std::string& javaScript, TScriptCompleted completion) {
    if (!Usable()) return HRESULT_INVALID_STATE;
    Send("Runtime.evaluate", {{"expression", javaScript}, {"returnByValue", true}},
         [completion](const json& result, const std::string& error) {
             if (!completion) return;
             if (!error.empty()) {
                 // Values that cannot be copied out of the page (nodes, windows) read as empty objects.
                 bool gone = error.find("gone") != std::string::npos || error.find("context") != std::string::npos;
                 // E_FAIL is kept for a page or context that went away while the script ran,
                 // recognised by words in the error text. Every other protocol error counts as a
                 // value that could not be copied.
                 completion(gone ? E_FAIL : S_OK, gone ? std::string() : std::string("{}"));
                 return;
             }
             const json& value = result.contains("result") ? result["result"] : json::object();
             // The protocol leaves "value" out for undefined and for numbers JSON cannot hold,
             // such as NaN, so these read as "null" as well.
             if (result.contains("exceptionDetails") || !value.contains("value")) {
                 completion(S_OK, "null");
                 return;
             }
             completion(S_OK, DumpJson(value["value"]));
         });
    return S_OK;
}

// E_FAIL means the script could not be run or its value not returned. A script that threw gives
// S_OK with Succeeded false and the message filled in.
HRESULT TWebView::ExecuteScriptWithResult(const std::string& javaScript, TScriptResultCompleted completion) {
    if (!Usable()) return HRESULT_INVALID_STATE;
    Send("Runtime.evaluate", {{"expression", javaScript}, {"returnByValue", true}},
         [completion](const json& result, const std::string& error) {
             if (!completion) return;
             TScriptResult outcome;
             if (!error.empty()) {
                 outcome.ExceptionMessage = error;
                 completion(E_FAIL, outcome);
                 return;
             }
             if (result.contains("exceptionDetails")) {
                 const json& details = result["exceptionDetails"];
                 // The exception's description is preferred because it names the error, while the
                 // plain text is often no more than "Uncaught". For a thrown value without a
                 // description the text is used.
                 outcome.ExceptionMessage = details.contains("exception")
                                                ? details["exception"].value("description", details.value("text", std::string()))
                                                : details.value("text", std::string());
                 outcome.ResultAsJson = "null";
                 completion(S_OK, outcome);
                 return;
             }
             const json& value = result["result"];
             outcome.Succeeded = true;
             outcome.ResultAsJson = value.contains("value") ? DumpJson(value["value"]) : "null";
             outcome.IsString = value.value("type", std::string()) == "string";
             // StringResult holds the bare text, whereas ResultAsJson holds the same string quoted
             // and escaped.
             if (outcome.IsString) outcome.StringResult = value["value"].get<std::string>();
             completion(S_OK, outcome);
         });
    return S_OK;
}

// Takes effect from the next document on; the current one does not run the script. The id given to
// the completion is what RemoveScriptToExecuteOnDocumentCreated expects.
HRESULT TWebView::AddScriptToExecuteOnDocumentCreated(const std::string& javaScript, TIdCompleted completion) {
    if (!Usable()) return HRESULT_INVALID_STATE;
    Send("Page.addScriptToEvaluateOnNewDocument", {{"source", javaScript}},
         [completion](const json& result, const std::string& error) {
             if (completion) completion(error.empty() ? S_OK : E_FAIL, result.value("identifier", std::string()));
         });
    return S_OK;
}

HRESULT TWebView::RemoveScriptToExecuteOnDocumentCreated(const std::string& id) {
    if (!Usable()) return HRESULT_INVALID_STATE;
    Send("Page.removeScriptToEvaluateOnNewDocument", {{"identifier", id}});
    return S_OK;
}

HRESULT TWebView::PostWebMessageAsJson(const std::string& webMessageAsJson) {
    if (!Usable()) return HRESULT_INVALID_STATE;
    // Checked here because the page parses the text again in __dispatch, where a failure would be
    // seen by nobody.
    if (json::parse(webMessageAsJson, nullptr, false).is_discarded()) return E_INVALIDARG;
    // The JSON text is itself encoded as a JSON string, which makes it a valid script literal
    // whatever quotes it holds: {"a":1} is passed as "{\"a\":1}". The leading tests make the call
    // do nothing in a document without the channel.
    std::string call = "window.chrome && window.chrome.webview && window.chrome.webview.__dispatch(" +
                       DumpJson(json(webMessageAsJson)) + ")";
    Send("Runtime.evaluate", {{"expression", call}});
    return S_OK;
}

HRESULT TWebView::PostWebMessageAsString(const std::string& webMessageAsString) {
    // Encoded once here and once more in PostWebMessageAsJson. The page undoes both, so listeners
    // get hi as a plain string.
    return PostWebMessageAsJson(DumpJson(json(webMessageAsString)));
}

void TWebView::OnBindingCalled(const json& params) {
    // Other bindings' calls end here, as do all messages while web messages are switched off in
    // the settings.
    if (params.value("name", std::string()) != kBindingName || !FSettings.IsWebMessageEnabled()) return;
    int context = params.value("executionContextId", 0);
    auto origin = FContextOrigins.find(context);
    // Only pages of the program's own origin may talk to it; frames of any other origin get the
    // same binding, so the origin of the calling context decides.
    if (origin == FContextOrigins.end() || !SameOrigin(origin->second, FEnvironment->Options().AppOrigin)) return;
    TWebMessageReceivedArgs args;
    // The top frame reports its full address. A frame below it is known only by the origin of its
    // context, so that origin with a slash stands for its address.
    args.Source = FContextFrames[context] == FTargetId ? FSource : origin->second + "/";
    args.WebMessageAsJson = params.value("payload", std::string("null"));
    WebMessageReceived.Raise(args);
}

// ---- output ----

void TWebView::ReadStream(const std::string& handle, std::shared_ptr<std::string> data, TBytesCompleted completion) {
    // The stream lives in the page's session; reading it through the browser session fails.
    Send("IO.read", {{"handle", handle}, {"size", 1 << 20}},
         [this, handle, data, completion](const json& result, const std::string& error) {
             // Whatever was read so far is dropped; the caller gets either the whole output or
             // none.
             if (!error.empty()) {
                 completion(E_FAIL, std::string());
                 return;
             }
             std::string chunk = result.value("data", std::string());
             *data += result.value("base64Encoded", false) ? base::Base64Decode(chunk) : chunk;
             // The last chunk can carry data together with eof, which is why it is appended before
             // this test. Otherwise the next read of up to 1,048,576 bytes continues where this
             // one ended.
             if (result.value("eof", false)) {
                 // The browser keeps the stream until it is closed.
                 Send("IO.close", {{"handle", handle}});
                 completion(S_OK, *data);
             } else {
                 ReadStream(handle, data, completion);
             }
         });
}

// The completion is called without a test for an empty function, so it must be set. The result
// comes as a stream that ReadStream fetches piece by piece, which keeps a large document out of a
// single reply.
HRESULT TWebView::PrintToPdf(const TPrintSettings& settings, TBytesCompleted completion) {
    if (!Usable()) return HRESULT_INVALID_STATE;
    json params{{"landscape", settings.Landscape},
                {"printBackground", settings.PrintBackgrounds},
                {"paperWidth", settings.PageWidthInches},
                {"paperHeight", settings.PageHeightInches},
                {"marginTop", settings.MarginTopInches},
                {"marginBottom", settings.MarginBottomInches},
                {"marginLeft", settings.MarginLeftInches},
                {"marginRight", settings.MarginRightInches},
                {"scale", settings.ScaleFactor},
                {"displayHeaderFooter", settings.ShouldPrintHeaderAndFooter},
                {"preferCSSPageSize", settings.PreferCSSPageSize},
                {"transferMode", "ReturnAsStream"}};
    Send("Page.printToPDF", params, [this, completion](const json& result, const std::string& error) {
        if (!error.empty() || !result.contains("stream")) {
            completion(E_FAIL, std::string());
            return;
        }
        ReadStream(result["stream"].get<std::string>(), std::make_shared<std::string>(), completion);
    });
    return S_OK;
}

// The image arrives base64-encoded in one reply and is decoded before it is handed on. As with
// PrintToPdf, the completion must be set.
HRESULT TWebView::CapturePreview(TCapturePreviewFormat format, TBytesCompleted completion) {
    if (!Usable()) return HRESULT_INVALID_STATE;
    Send("Page.captureScreenshot", {{"format", format == TCapturePreviewFormat::Png ? "png" : "jpeg"}},
         [completion](const json& result, const std::string& error) {
             if (!error.empty()) completion(E_FAIL, std::string());
             else completion(S_OK, base::Base64Decode(result.value("data", std::string())));
         });
    return S_OK;
}

// ---- DevTools protocol ----

HRESULT TWebView::CallDevToolsProtocolMethod(const std::string& method, const std::string& parametersAsJson,
                                             TDevToolsCompleted completion) {
    if (!Usable()) return HRESULT_INVALID_STATE;
    // Empty text stands for no parameters. Text that is valid JSON but not an object, such as [1],
    // is refused below.
    json params = json::parse(parametersAsJson.empty() ? std::string("{}") : parametersAsJson, nullptr, false);
    if (method.empty() || params.is_discarded() || !params.is_object()) return E_INVALIDARG;
    // The network domain is enabled only for the calls that need it: enabled from the start it
    // slows the page's creation and sends events for every request.
    if (method.rfind("Network.", 0) == 0 && method != "Network.enable" && !FNetworkEnabled) {
        // Set without waiting for the reply. The enabling command is sent ahead of the caller's,
        // so it reaches the browser first.
        FNetworkEnabled = true;
        Send("Network.enable", json::object());
    }
    Send(method, params, [completion](const json& result, const std::string& error) {
        if (completion) completion(error.empty() ? S_OK : E_FAIL, error.empty() ? DumpJson(result) : std::string());
    });
    return S_OK;
}

TEventToken TWebView::AddDevToolsProtocolEventHandler(const std::string& eventName,
                                                      std::function<void(const std::string&)> handler) {
    // The first handler for a name creates its event source. This only registers the handler: the
    // protocol domain has to be enabled for its events to arrive.
    return FDevToolsHandlers[eventName].Add(std::move(handler));
}

HRESULT TWebView::RemoveDevToolsProtocolEventHandler(const std::string& eventName, TEventToken token) {
    auto it = FDevToolsHandlers.find(eventName);
    // An unknown event name and an unknown token both give E_INVALIDARG.
    return it != FDevToolsHandlers.end() && it->second.Remove(token) ? S_OK : E_INVALIDARG;
}

HRESULT TWebView::OpenDevToolsWindow() {
    // The developer tools open only with the browser's start switch; there is no window to open later.
    return E_FAIL;
}

// ---- lifecycle, profile, settings ----

HRESULT TWebView::TrySuspend(TBoolCompleted completion) {
    // A suspended page stops its timers and drawing: behind a shown window it would look hung.
    if (!Usable() || FShown) return HRESULT_INVALID_STATE;
    // Each suspension and resume takes a new number. If this suspension is 1 and a Resume makes it
    // 2 before the reply, 1 no longer matches: the completion gets S_OK with false, and FSuspended
    // stays unset.
    const unsigned change = ++FLifecycleChanges;
    Send("Page.setWebLifecycleState", {{"state", "frozen"}},
         [this, completion, change](const json&, const std::string& error) {
             // A resume sent meanwhile reaches the page after this suspension and undoes it.
             const bool suspended = error.empty() && change == FLifecycleChanges;
             if (suspended) FSuspended = true;
             if (completion) completion(error.empty() ? S_OK : E_FAIL, suspended);
         });
    return S_OK;
}

HRESULT TWebView::Resume() {
    if (!Usable()) return HRESULT_INVALID_STATE;
    // Raised before the command is sent, so a suspension still under way finds itself outdated
    // when its reply comes.
    ++FLifecycleChanges;
    Send("Page.setWebLifecycleState", {{"state", "active"}});
    FSuspended = false;
    return S_OK;
}

std::string TWebView::ProfileName() const { return "Default"; }

std::string TWebView::ProfilePath() const { return (FEnvironment->UserDataFolder() / "Default").string(); }

HRESULT TWebView::SetPreferredColorScheme(int scheme) {
    if (!Usable()) return HRESULT_INVALID_STATE;
    // Kept as given, without a range check, and returned by PreferredColorScheme even if the
    // browser refuses the command.
    FColorScheme = scheme;
    const char* value = scheme == 1 ? "light" : scheme == 2 ? "dark" : "";
    Send("Emulation.setEmulatedMedia",
         {{"features", json::array({{{"name", "prefers-color-scheme"}, {"value", value}}})}});
    return S_OK;
}

HRESULT TWebView::SetDefaultDownloadFolderPath(const std::string& folder) {
    if (!Usable()) return HRESULT_INVALID_STATE;
    FDownloadFolder = folder;
    // Sent without the page's session because it is a command to the browser, so the folder is not
    // limited to this page.
    FEnvironment->Cdp().Send("Browser.setDownloadBehavior", {{"behavior", "allow"}, {"downloadPath", folder}});
    return S_OK;
}

HRESULT TWebView::SetDefaultBackgroundColor(TWebViewColor color) {
    if (!Usable()) return HRESULT_INVALID_STATE;
    // The protocol takes red, green and blue as 0 to 255 but alpha as 0 to 1. Dividing by 255.0
    // turns 128 into about 0.502; a whole-number division would give 0 for every alpha below 255.
    Send("Emulation.setDefaultBackgroundColorOverride",
         {{"color", {{"r", color.R}, {"g", color.G}, {"b", color.B}, {"a", color.A / 255.0}}}});
    return S_OK;
}

void TWebView::ApplySetting(TWebViewSettings::TKind kind) {
    if (!Usable()) return;
    // Only these two kinds need a command to the page. Settings such as web messages and script
    // dialogs are read from FSettings at the moment an event arrives.
    if (kind == TWebViewSettings::TKind::Script)
        Send("Emulation.setScriptExecutionDisabled", {{"value", !FSettings.IsScriptEnabled()}});
    else if (kind == TWebViewSettings::TKind::UserAgent && !FSettings.UserAgent().empty())
        Send("Network.setUserAgentOverride", {{"userAgent", FSettings.UserAgent()}});
}

void TWebView::Close() {
    if (FClosed) return;
    // Set before the command goes out, so the target's end that follows is not reported as
    // WindowCloseRequested.
    FClosed = true;
    if (!FEnvironment->FGone) FEnvironment->Cdp().Send("Target.closeTarget", {{"targetId", FTargetId}});
}

void TWebView::RunIfWaitingForDebugger() {
    if (Usable()) Send("Runtime.runIfWaitingForDebugger", json::object());
}

bool TWebView::TakeNewWindowHandled() {
    // Reading resets the flag, so a second call returns false until it is set again.
    bool handled = FNewWindowHandled;
    FNewWindowHandled = false;
    return handled;
}

// ---- events of the page ----

void TWebView::OnDialogOpening(const json& params) {
    TScriptDialogOpeningArgs args;
    args.Uri = params.value("url", std::string());
    args.Message = params.value("message", std::string());
    args.DefaultText = params.value("defaultPrompt", std::string());
    // Starts as the page's own default, so a prompt accepted without a new text answers with that
    // default.
    args.ResultText = args.DefaultText;
    args.BrowserAsksUser = params.value("hasBrowserHandler", false);
    const std::string type = params.value("type", std::string());
    args.Kind = type == "confirm" ? TScriptDialogKind::Confirm
              : type == "prompt"  ? TScriptDialogKind::Prompt
              : type == "beforeunload" ? TScriptDialogKind::BeforeUnload
                                       : TScriptDialogKind::Alert;
    // The program is asked only if it switched the default dialogs off and also has a handler;
    // without a handler the page would otherwise stay blocked on its dialog.
    if (FSettings.AreDefaultScriptDialogsEnabled() || ScriptDialogOpening.Empty()) {
        // A window shows the browser's own dialog; an off-screen page has nobody to answer it.
        if (!FEnvironment->Options().OffScreen) return;
        args.Accept();
    } else {
        ScriptDialogOpening.Raise(args);
        // The answer comes from the user instead, so none is sent from here.
        if (args.UserAnswers) return;
    }
    json answer{{"accept", args.Accepted}};
    // Only a prompt returns text; the other kinds are answered with accept alone.
    if (args.Kind == TScriptDialogKind::Prompt) answer["promptText"] = args.ResultText;
    Send("Page.handleJavaScriptDialog", answer);
}

// Takes each protocol event of the page's session, updates the view's state from it and raises the
// matching public events. Some branches return early, either because the event concerns another
// frame or because the view may be gone.
void TWebView::OnPageEvent(const json& event) {
    const std::string method = event.value("method", std::string());
    // Events without parameters read as an empty object, so the lookups below fall back to their
    // defaults. Binding to a const reference keeps the temporary alive for the whole call.
    const json& params = event.contains("params") ? event["params"] : json::object();
    if (method == "Fetch.requestPaused") {
        OnRequestPaused(params);
    } else if (method == "Runtime.bindingCalled") {
        // Requests to open a window come through a binding too. They are tried first, and only
        // calls that are not such requests go on as web messages.
        if (!OnWindowOpenAsked(params)) OnBindingCalled(params);
    } else if (method == "Runtime.executionContextCreated") {
        const json& context = params["context"];
        int id = context.value("id", 0);
        // OnBindingCalled decides by this table whether a caller may talk to the program; a
        // context missing from it is refused.
        FContextOrigins[id] = context.value("origin", std::string());
        FContextFrames[id] = context.contains("auxData") ? context["auxData"].value("frameId", std::string()) : std::string();
    } else if (method == "Runtime.executionContextDestroyed") {
        FContextOrigins.erase(params.value("executionContextId", 0));
        FContextFrames.erase(params.value("executionContextId", 0));
    } else if (method == "Runtime.executionContextsCleared") {
        // All contexts go at once here, and the ids of the old documents must not stay behind with
        // their origins.
        FContextOrigins.clear();
        FContextFrames.clear();
    } else if (method == "Page.frameAttached") {
        // The protocol event carries no frame name, so an empty one is passed.
        FrameCreated.Raise(std::string());
    } else if (method == "Page.frameDetached") {
        FGuard.FrameDetached(params.value("frameId", std::string()));
    } else if (method == "Page.frameNavigated") {
        const json& frame = params["frame"];
        // Done before the return for subframes, because the guard follows the commits of every
        // frame and not only those of the page itself.
        FGuard.FrameCommitted(frame.value("id", std::string()), frame.value("parentId", std::string()),
                              frame.value("url", std::string()), frame.value("securityOrigin", std::string()));
        if (frame.contains("parentId")) return;
        // The protocol reports the fragment separately, with its #, so a page at /a with #top is
        // put together again as /a#top.
        std::string url = frame.value("url", std::string()) + frame.value("urlFragment", std::string());
        bool errorPage = frame.contains("unreachableUrl") || url.rfind("chrome-error:", 0) == 0;
        // The browser can commit a document that no start was recorded for. It gets an id of its
        // own here, so the events that follow have one to refer to.
        if (!FNavigation.Pending) FNavigation = {++FNextNavigationId, true, 0, std::string()};
        FNavigation.Committed = true;
        // For an error page the address that failed is kept, not the address of the browser's
        // error document.
        FSource = errorPage ? frame.value("unreachableUrl", url) : url;
        ContentLoading.Raise({errorPage, FNavigation.Id});
        SourceChanged.Raise(true);
        HistoryChanged.Raise();
        // Completed as failed right away. When the error document's own load event comes, nothing
        // is pending any more, so it cannot be reported as a success.
        if (errorPage) CompleteNavigation(false, TWebErrorStatus::ServerUnreachable);
    } else if (method == "Page.navigatedWithinDocument") {
        // The top frame has the same id as the page's target, so this lets through only moves
        // within the main document.
        if (params.value("frameId", std::string()) != FTargetId) return;
        FSource = params.value("url", FSource);
        SourceChanged.Raise(false);
        HistoryChanged.Raise();
    } else if (method == "Page.domContentEventFired") {
        DOMContentLoaded.Raise(FNavigation.Id);
    } else if (method == "Page.loadEventFired") {
        // Either no navigation is open, or the document being left has finished loading while the
        // next is not committed yet. Neither may complete the navigation, but the load can still
        // be the awaited start page.
        if (!FNavigation.Pending || !FNavigation.Committed) {
            OnStartPageLoaded();
            return;
        }
        // The title is read before the completion is reported, so it is current then.
        std::uint64_t id = FNavigation.Id;
        Send("Runtime.evaluate", {{"expression", "document.title"}, {"returnByValue", true}},
             [this, id](const json& result, const std::string& error) {
                 // A failed read or an empty title leaves FTitle as it is; the navigation is
                 // completed below in either case.
                 if (error.empty() && result.contains("result") && result["result"].contains("value") &&
                     result["result"]["value"].is_string() && !result["result"]["value"].get<std::string>().empty()) {
                     std::string title = result["result"]["value"].get<std::string>();
                     if (title != FTitle) {
                         FTitle = title;
                         DocumentTitleChanged.Raise();
                     }
                 }
                 // Another navigation may have started while the title was read, and its id then
                 // differs. A status of 0, where none was recorded, counts as success like 200
                 // does, while 404 completes as failed.
                 if (FNavigation.Pending && FNavigation.Id == id)
                     CompleteNavigation(FNavigation.HttpStatus < 400, TWebErrorStatus::Unknown);
                 OnStartPageLoaded();
             });
    } else if (method == "Page.frameStoppedLoading") {
        if (params.value("frameId", std::string()) != FTargetId) FrameNavigationCompleted.Raise({true, TWebErrorStatus::Unknown, 0, 0});
    } else if (method == "Page.javascriptDialogOpening") {
        OnDialogOpening(params);
    } else if (method == "Page.windowOpen") {
        OnBrowserWindowOpen(params);
    } else if (method == "Inspector.targetCrashed") {
        // A page whose renderer ended before its start page loaded never loads it: its creation
        // fails (and the view goes with it), where it would wait for good.
        if (FStartPageLoaded) return FinishStartPageWait(E_FAIL);
        ProcessFailed.Raise(TProcessFailedKind::RenderProcessExited);
    }
    // Runs after the view's own handling, so the program's handlers find the source, title and
    // navigation already updated.
    auto handlers = FDevToolsHandlers.find(method);
    if (handlers != FDevToolsHandlers.end()) handlers->second.Raise(DumpJson(params));
}

void TWebView::OnTargetInfoChanged(const json& targetInfo) {
    std::string title = targetInfo.value("title", std::string());
    // The title also arrives through the load event. Comparing with the stored one keeps the same
    // title from being announced twice.
    if (title != FTitle) {
        FTitle = title;
        DocumentTitleChanged.Raise();
    }
}

// A window closed before its first page was there ends its creation with E_ABORT: the browser runs
// on, and the window's owner counts it as closed by the user, not as a browser that failed to start.
void TWebView::OnTargetDetached() {
    // Set before the wait is ended, so attach steps that fail because of the closed window also
    // report E_ABORT.
    FTargetGone = true;
    FinishStartPageWait(E_ABORT);
}

void TWebView::OnTargetDestroyed() {
    FTargetGone = true;
    if (FStartPageLoaded) return FinishStartPageWait(E_ABORT);
    if (FClosed) return;
    // Set before the event is raised, so a handler that calls Close sends no command to a target
    // that no longer exists.
    FClosed = true;
    WindowCloseRequested.Raise();
}

void TWebView::OnBrowserGone() {
    if (FStartPageLoaded) return FinishStartPageWait(E_FAIL);
    // A view already closed has no use for the report.
    if (FClosed) return;
    ProcessFailed.Raise(TProcessFailedKind::BrowserProcessExited);
}

// ---- settings ----

void TWebViewSettings::Set(bool& field, bool value, TKind kind) {
    if (field == value) return;
    // Stored before ApplySetting, which reads the value back from the settings. An unchanged value
    // returned above and sends nothing.
    field = value;
    FOwner->ApplySetting(kind);
}

void TWebViewSettings::SetUserAgent(const std::string& v) {
    if (FUserAgent == v) return;
    FUserAgent = v;
    FOwner->ApplySetting(TKind::UserAgent);
}

}  // namespace kv::platform
