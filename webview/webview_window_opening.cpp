// The windows a page of the app origin opens. The browser makes a window of its own for window.open
// and for a link into a new window before it tells anyone about it; the program opens its own
// windows instead. So the page's window.open and its links into a new window hand the request to
// the program first: the browser makes a window only when the program leaves the request to it.
#include "webview/webview.h"

#include "webview/url_parts.h"
#include "webview/webview_environment.h"
#include "webview/window_features.h"

namespace kv::platform {

namespace {

constexpr const char* kWindowBindingName = "__kvOpenWindow";

// Installed into every new document; it acts only in documents of the app origin (%ORIGIN%). Each
// request reaches the program with what the browser would report of it: the address resolved
// against the document, the features text, and whether the user's action is still under way. The
// page's window.open then gets null, as for a window it may not reach. Whatever the page asks of
// an existing frame, a "javascript:" address and every case the binding is missing from go to the
// browser's own window.open unchanged, which then reports them itself.
constexpr const char* kWindowOpeningShim = R"JS((() => {
  if (location.origin !== %ORIGIN%) return;
  const nativeOpen = window.open;
  const handOver = (url, features) => {
    const post = globalThis.__kvOpenWindow;
    if (typeof post !== 'function' || /^javascript:/i.test(url)) return false;
    post(JSON.stringify({ url, features, userGesture: navigator.userActivation.isActive }));
    return true;
  };
  Object.defineProperty(window, '__kvOpenNatively', {
    value: (url, target, features) => { nativeOpen.call(window, url, target, features); },
  });
  window.open = function open(url = '', target = '_blank', features = '') {
    url = `${url}`;
    target = `${target}`;
    features = features === null ? '' : `${features}`;
    if (target !== '' && target.toLowerCase() !== '_blank') return nativeOpen.call(window, url, target, features);
    let address = 'about:blank';
    if (url !== '') {
      try { address = new URL(url, document.baseURI).href; } catch (e) { return nativeOpen.call(window, url, target, features); }
    }
    return handOver(address, features) ? null : nativeOpen.call(window, url, target, features);
  };
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.ctrlKey || event.shiftKey || event.altKey || event.metaKey) return;
    const link = event.composedPath().find((node) => node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement);
    if (!link || !link.hasAttribute('href') || link.hasAttribute('download')) return;
    const base = document.querySelector('base[target]');
    const target = link.hasAttribute('target') ? link.getAttribute('target') : base ? base.getAttribute('target') : '';
    if (target.toLowerCase() === '_blank' && handOver(link.href, '')) event.preventDefault();
  });
})();)JS";

std::string Quoted(const std::string& text) {
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

void TWebView::SetUpWindowOpening(const std::function<void(const std::string&, const json&)>& step) {
    std::string origin = LowerAscii(FEnvironment->Options().AppOrigin);
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    std::string shim = kWindowOpeningShim;
    shim.replace(shim.find("%ORIGIN%"), 8, Quoted(origin));
    step("Runtime.addBinding", {{"name", kWindowBindingName}});
    step("Page.addScriptToEvaluateOnNewDocument", {{"source", shim}});
}

bool TWebView::OnWindowOpenAsked(const json& params) {
    if (params.value("name", std::string()) != kWindowBindingName) return false;
    const int context = params.value("executionContextId", 0);
    auto origin = FContextOrigins.find(context);
    // Every frame has the binding; only documents of the program's own origin hand windows over.
    if (origin == FContextOrigins.end() || !SameOrigin(origin->second, FEnvironment->Options().AppOrigin)) return true;
    const json request = json::parse(params.value("payload", std::string()), nullptr, false);
    if (!request.is_object() || !request.contains("url") || !request["url"].is_string() ||
        !request.contains("features") || !request["features"].is_string() || !request.contains("userGesture") ||
        !request["userGesture"].is_boolean())
        return true;
    TNewWindowRequestedArgs args;
    args.Uri = request["url"].get<std::string>();
    args.WindowFeatures = WindowFeaturesOfText(request["features"].get<std::string>());
    args.IsUserInitiated = request["userGesture"].get<bool>();
    NewWindowRequested.Raise(args);
    if (args.Handled) return true;
    // Left to the browser: it opens the window from the same document, as the user's action (when
    // it was one) would have; its report of that window is the one just raised.
    FWindowOpensLeftToBrowser.push_back(false);
    const std::string open = "window.__kvOpenNatively(" + Quoted(args.Uri) + ", '_blank', " +
                             Quoted(request["features"].get<std::string>()) + ")";
    Send("Runtime.evaluate", {{"expression", open}, {"contextId", context}, {"userGesture", args.IsUserInitiated}},
         [this](const json&, const std::string&) {
             if (!FWindowOpensLeftToBrowser.empty()) FWindowOpensLeftToBrowser.pop_front();
         });
    return true;
}

void TWebView::OnBrowserWindowOpen(const json& params) {
    // The report of a window left to the browser comes before the reply to the call that opened it.
    if (!FWindowOpensLeftToBrowser.empty() && !FWindowOpensLeftToBrowser.front()) {
        FWindowOpensLeftToBrowser.front() = true;
        FNewWindowHandled = false;
        return;
    }
    TNewWindowRequestedArgs args;
    args.Uri = params.value("url", std::string());
    args.IsUserInitiated = params.value("userGesture", false);
    std::vector<std::string> features;
    if (params.contains("windowFeatures") && params["windowFeatures"].is_array())
        for (const json& feature : params["windowFeatures"])
            if (feature.is_string()) features.push_back(feature.get<std::string>());
    args.WindowFeatures = WindowFeaturesOf(features);
    NewWindowRequested.Raise(args);
    FNewWindowHandled = args.Handled;
}

}  // namespace kv::platform
