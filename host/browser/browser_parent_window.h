#pragma once

#include "webview/webview_types.h"

namespace kv::host {

class TCustomEdgeBrowser_;

// What a browser control needs of the window it sits on. The program's windows (main window, pop-ups,
// off-screen PDF window) implement it.
class IBrowserParentWindow {
public:
    virtual ~IBrowserParentWindow() = default;
    // Visible as a form and as a window, and so is every parent up the chain.
    virtual bool Showing() const = 0;
    // Windows that are never shown (PDF printing, the hidden edit pop-up) use the windowless browser.
    virtual bool OffScreen() const = 0;
    // The client area the browser covers, in the window's coordinates.
    virtual kv::platform::TRect ClientRect() const = 0;
    // Where the window's client area (its point 0, 0) lies on the screen. A visible browser is a window
    // of its own placed in screen coordinates; a window that moves calls the control's Resize again.
    virtual kv::platform::TPoint ClientOriginOnScreen() const { return {}; }
    // The control took the focus (the class library's focus-change notice to the form).
    virtual void FocusChanged(TCustomEdgeBrowser_* control) { (void)control; }
};

}  // namespace kv::host
