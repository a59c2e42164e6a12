#pragma once

#include "webview/event_source.h"
#include "webview/hresult.h"
#include "webview/webview.h"
#include "webview/webview_types.h"

#include <functional>
#include <memory>

namespace kv::platform {

class TWebViewEnvironment;

// The window side of one page: visibility, bounds, zoom, background and focus. Off-screen pages
// have no window; their bounds and visibility are only kept.
class TWebViewController {
public:
    TWebViewController(std::shared_ptr<TWebViewEnvironment> environment, std::unique_ptr<TWebView> webView);
    ~TWebViewController();

    TWebView* CoreWebView2() { return FWebView.get(); }

    bool IsVisible() const { return FVisible; }
    HRESULT SetIsVisible(bool visible);
    // The window manager has minimised the browser's window or shown it again by itself: the page's
    // visibility follows, and nothing is asked of the window. A request would reach a window already
    // in that state, or in the next one: "normal" met the window the window manager had just shown
    // maximised and took it back to its former size.
    HRESULT FollowWindowShown(bool shown);
    // Bounds are in the coordinates of the parent window's client area, as the runtime takes them.
    const TRect& Bounds() const { return FBounds; }
    HRESULT SetBounds(const TRect& bounds);
    // Where the parent window's client area lies on the screen. A visible browser is a window of its
    // own, so its bounds reach the screen offset by this; set it before SetBounds and again whenever
    // the parent moves.
    TPoint ParentWindowOrigin() const { return FParentOrigin; }
    void SetParentWindowOrigin(TPoint origin) { FParentOrigin = origin; }
    // The browser window's content area on the screen as the browser reports it (screen coordinates);
    // off-screen pages report their kept bounds.
    void ReadWindowBounds(std::function<void(HRESULT, const TRect&)> completion);
    double ZoomFactor() const { return FZoomFactor; }
    HRESULT SetZoomFactor(double zoom);
    TWebViewColor DefaultBackgroundColor() const { return FBackground; }
    HRESULT SetDefaultBackgroundColor(TWebViewColor color);
    bool AllowExternalDrop() const { return FAllowExternalDrop; }
    void SetAllowExternalDrop(bool allow) { FAllowExternalDrop = allow; }
    // 0 programmatic, 1 next, 2 previous
    HRESULT MoveFocus(int reason);
    // Closes the page; the browser program quits once its last page is closed.
    HRESULT Close();

    TEventSource<double> ZoomFactorChanged;
    TEventSource<int /*reason*/> MoveFocusRequested;
    TEventSource<> GotFocus;
    TEventSource<> LostFocus;

private:
    void SetWindowState(const char* state);

    std::shared_ptr<TWebViewEnvironment> FEnvironment;
    std::unique_ptr<TWebView> FWebView;
    bool FVisible = true;
    TRect FBounds;
    TPoint FParentOrigin;
    double FZoomFactor = 1.0;
    TWebViewColor FBackground;
    bool FAllowExternalDrop = true;
    bool FClosed = false;
};

}  // namespace kv::platform
