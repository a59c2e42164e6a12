// The window side of one page: visibility, bounds, zoom, background and focus.
#include "webview/webview_controller.h"

#include "webview/webview_environment.h"

#include <string_view>

namespace kv::platform {

// Keeps the window state of one page and passes changes on to the browser or the page. A window
// request takes two steps: the page's target id is exchanged for a window id, and the real command
// goes out from that reply. Those calls return before the browser has answered, so S_OK from a
// setter does not mean that the window has changed. The reply handlers hold the connection and
// copied values, not the controller. Once Close has set FClosed, no further window request starts.
TWebViewController::TWebViewController(std::shared_ptr<TWebViewEnvironment> environment,
                                       std::unique_ptr<TWebView> webView)
    : FEnvironment(std::move(environment)), FWebView(std::move(webView)) {}

TWebViewController::~TWebViewController() { Close(); }

// The reply handler keeps the bare pointer, so state must outlive the call; SetIsVisible passes
// string literals.
void TWebViewController::SetWindowState(const char* state) {
    if (FEnvironment->Options().OffScreen || FClosed) return;
    auto& cdp = FEnvironment->Cdp();
    const bool show = std::string_view(state) == "normal";
    cdp.Send("Browser.getWindowForTarget", {{"targetId", FWebView->TargetId()}}, {},
             [&cdp, state, show](const json& result, const std::string& error) {
                 if (!error.empty()) return;
                 // Shown again only out of a minimised state: "normal" would also take a maximized
                 // window (one the window manager shows already) back to its former size.
                 const std::string now = result.value("bounds", json::object()).value("windowState", std::string());
                 // A reply without windowState leaves now empty, which counts as not minimized, so
                 // no request to show follows. Hiding skips this test.
                 if (show && now != "minimized") return;
                 cdp.Send("Browser.setWindowBounds", {{"windowId", result["windowId"]}, {"bounds", {{"windowState", state}}}});
             });
}

HRESULT TWebViewController::SetIsVisible(bool visible) {
    if (FClosed) return HRESULT_INVALID_STATE;
    // FollowWindowShown updates FVisible too, so hiding a window that the window manager has
    // already minimized ends here.
    if (FVisible == visible) return S_OK;
    FollowWindowShown(visible);
    // A window manager decides what a hidden app window looks like; minimized is the nearest.
    SetWindowState(visible ? "normal" : "minimized");
    return S_OK;
}

HRESULT TWebViewController::FollowWindowShown(bool shown) {
    if (FClosed) return HRESULT_INVALID_STATE;
    FVisible = shown;
    FWebView->SetShown(shown);
    return S_OK;
}

HRESULT TWebViewController::SetBounds(const TRect& bounds) {
    if (FClosed) return HRESULT_INVALID_STATE;
    // Stored before any request and not corrected by a reply: Bounds() gives what was last asked
    // for, even if the browser refuses it.
    FBounds = bounds;
    if (FEnvironment->Options().OffScreen) return S_OK;
    // The browser places its window in screen coordinates.
    const TPoint origin = FParentOrigin;
    auto& cdp = FEnvironment->Cdp();
    cdp.Send("Browser.getWindowForTarget", {{"targetId", FWebView->TargetId()}}, {},
             [&cdp, bounds, origin](const json& result, const std::string& error) {
                 if (!error.empty()) return;
                 // With the origin at 100,50 and bounds 10,20,810,620 the window gets left 110,
                 // top 70, width 800 and height 600.
                 cdp.Send("Browser.setWindowBounds",
                          {{"windowId", result["windowId"]},
                           {"bounds", {{"left", origin.X + bounds.Left}, {"top", origin.Y + bounds.Top},
                                       {"width", bounds.Right - bounds.Left}, {"height", bounds.Bottom - bounds.Top}}}});
             });
    return S_OK;
}

// The completion runs before this call returns when the page is closed or off-screen, otherwise
// from a later browser reply.
void TWebViewController::ReadWindowBounds(std::function<void(HRESULT, const TRect&)> completion) {
    if (FClosed || FEnvironment->Options().OffScreen) {
        completion(FClosed ? HRESULT_INVALID_STATE : S_OK, FBounds);
        return;
    }
    auto& cdp = FEnvironment->Cdp();
    cdp.Send("Browser.getWindowForTarget", {{"targetId", FWebView->TargetId()}}, {},
             [&cdp, completion](const json& result, const std::string& error) {
                 if (!error.empty()) {
                     completion(E_FAIL, TRect{});
                     return;
                 }
                 cdp.Send("Browser.getWindowBounds", {{"windowId", result["windowId"]}}, {},
                          [completion](const json& reply, const std::string& failure) {
                              if (!failure.empty()) {
                                  completion(E_FAIL, TRect{});
                                  return;
                              }
                              const json bounds = reply.value("bounds", json::object());
                              int left = bounds.value("left", 0), top = bounds.value("top", 0);
                              // Turns position and size back into edges: left 110 and width 800
                              // give right 910. A missing field counts as 0 and still reports
                              // S_OK.
                              completion(S_OK, TRect{left, top, left + bounds.value("width", 0), top + bounds.value("height", 0)});
                          });
             });
}

HRESULT TWebViewController::SetZoomFactor(double zoom) {
    if (FClosed) return HRESULT_INVALID_STATE;
    if (zoom <= 0) return E_INVALIDARG;
    if (zoom == FZoomFactor) return S_OK;
    // Stored before the event, so a handler reads the new factor, and one that sets the same
    // factor again raises no second event.
    FZoomFactor = zoom;
    ZoomFactorChanged.Raise(zoom);
    return S_OK;
}

HRESULT TWebViewController::SetDefaultBackgroundColor(TWebViewColor color) {
    if (FClosed) return HRESULT_INVALID_STATE;
    FBackground = color;
    return FWebView->SetDefaultBackgroundColor(color);
}

HRESULT TWebViewController::MoveFocus(int reason) {
    if (FClosed) return HRESULT_INVALID_STATE;
    if (reason < 0 || reason > 2) return E_INVALIDARG;
    // Which window has the keyboard is the window manager's business; the page keeps its own focus.
    return S_OK;
}

HRESULT TWebViewController::Close() {
    if (FClosed) return S_OK;
    // Set before the page is closed, so a nested call, or the destructor after an explicit Close,
    // returns at once.
    FClosed = true;
    FWebView->Close();
    return S_OK;
}

}  // namespace kv::platform
