// The browser wrapper's focus and visibility, kept in step with the page's window.
#include "host/browser/edge_browser_wrapper.h"

namespace kv::host {

void TEdgeBrowserWrapper::SetFocus() { TCustomEdgeBrowser_::SetFocus(); }

void TEdgeBrowserWrapper::SetFocusNoVCLFocus() {
    if (auto* controller = ControllerInterface()) RecordResult(controller->MoveFocus(0));
}

void TEdgeBrowserWrapper::DoEnter() {
    TCustomEdgeBrowser_::DoEnter();
    // The form learns that its browser has the focus (the class library's focus-change notice).
    if (Parent()) Parent()->FocusChanged(this);
}

void TEdgeBrowserWrapper::DoExit() { TCustomEdgeBrowser_::DoExit(); }

void TEdgeBrowserWrapper::SetVisible(bool value) {
    if (value == FVisible) return;
    FVisible = value;
    SetControlVisibleOnly(value);
    SyncControllerVisible(FVisible);
}

void TEdgeBrowserWrapper::SyncControllerVisible(bool Show) {
    auto* controller = ControllerInterface();
    if (!Show || !controller) return;
    if (Parent() && !Parent()->Showing()) return;
    // Hiding touches only the control; the page's own visibility follows towards visible only.
    if (!controller->IsVisible()) RecordResult(controller->SetIsVisible(true));
}

void TEdgeBrowserWrapper::BringToFront() {
    if (!FVisible) SetVisible(true);
}

void TEdgeBrowserWrapper::DoApplicationMinimize() {
    auto* controller = ControllerInterface();
    if (!controller) return;
    if (controller->IsVisible()) RecordResult(controller->FollowWindowShown(false));
    WebViewTrySuspend();
}

void TEdgeBrowserWrapper::DoApplicationRestore() {
    auto* controller = ControllerInterface();
    if (!controller) return;
    if (!controller->IsVisible()) RecordResult(controller->FollowWindowShown(true));
    WebViewResumeFromSuspended();
}

}  // namespace kv::host
