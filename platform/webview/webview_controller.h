#pragma once

#include "platform/webview/event_source.h"
#include "platform/webview/hresult.h"
#include "platform/webview/webview.h"
#include "platform/webview/webview_types.h"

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
    const TRect& Bounds() const { return FBounds; }
    HRESULT SetBounds(const TRect& bounds);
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
    double FZoomFactor = 1.0;
    TWebViewColor FBackground;
    bool FAllowExternalDrop = true;
    bool FClosed = false;
};

}  // namespace kv::platform
