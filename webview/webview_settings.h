/*
 * Stores a page's switches and its user agent text, each with a getter that returns the stored
 * value. Most setters only overwrite their field. The ones for script, web messages and default
 * script dialogs hand their field, the new value and a TKind to the shared Set instead, which is
 * where a change can be told apart by kind. The owner given at construction is kept as a plain
 * pointer for the object's whole life.
 */
#pragma once

#include <string>

namespace kv::platform {

class TWebView;

// The page's settings as the runtime offers them. Those the browser can apply are sent to the page
// when they change; the others are kept for the program to read back.
class TWebViewSettings {
public:
    // Names which setting a call to Set is about, since the bool reference alone does not tell.
    enum class TKind { Script, WebMessage, DefaultScriptDialogs, UserAgent, Other };

    explicit TWebViewSettings(TWebView* owner) : FOwner(owner) {}

    bool IsBuiltInErrorPageEnabled() const { return FBuiltInErrorPage; }
    void SetIsBuiltInErrorPageEnabled(bool v) { FBuiltInErrorPage = v; }
    bool AreDefaultContextMenusEnabled() const { return FDefaultContextMenus; }
    void SetAreDefaultContextMenusEnabled(bool v) { FDefaultContextMenus = v; }
    bool AreDefaultScriptDialogsEnabled() const { return FDefaultScriptDialogs; }
    // Passes the field by reference, so Set sees the old value next to the new one and does the
    // storing itself.
    void SetAreDefaultScriptDialogsEnabled(bool v) { Set(FDefaultScriptDialogs, v, TKind::DefaultScriptDialogs); }
    bool AreDevToolsEnabled() const { return FDevTools; }
    void SetAreDevToolsEnabled(bool v) { FDevTools = v; }
    bool AreHostObjectsAllowed() const { return FHostObjects; }
    void SetAreHostObjectsAllowed(bool v) { FHostObjects = v; }
    bool IsScriptEnabled() const { return FScript; }
    void SetIsScriptEnabled(bool v) { Set(FScript, v, TKind::Script); }
    bool IsStatusBarEnabled() const { return FStatusBar; }
    void SetIsStatusBarEnabled(bool v) { FStatusBar = v; }
    bool IsWebMessageEnabled() const { return FWebMessage; }
    void SetIsWebMessageEnabled(bool v) { Set(FWebMessage, v, TKind::WebMessage); }
    bool IsZoomControlEnabled() const { return FZoomControl; }
    void SetIsZoomControlEnabled(bool v) { FZoomControl = v; }
    bool AreBrowserAcceleratorKeysEnabled() const { return FAcceleratorKeys; }
    void SetAreBrowserAcceleratorKeysEnabled(bool v) { FAcceleratorKeys = v; }
    bool IsGeneralAutofillEnabled() const { return FAutofill; }
    void SetIsGeneralAutofillEnabled(bool v) { FAutofill = v; }
    bool IsPasswordAutosaveEnabled() const { return FPasswordAutosave; }
    void SetIsPasswordAutosaveEnabled(bool v) { FPasswordAutosave = v; }
    bool IsSwipeNavigationEnabled() const { return FSwipeNavigation; }
    void SetIsSwipeNavigationEnabled(bool v) { FSwipeNavigation = v; }
    const std::string& UserAgent() const { return FUserAgent; }
    void SetUserAgent(const std::string& v);

private:
    // Shared path of the setters that carry a kind; field must be the member that belongs to kind.
    void Set(bool& field, bool value, TKind kind);

    // Not owned: the view has to outlive these settings.
    TWebView* FOwner;
    bool FBuiltInErrorPage = true;
    bool FDefaultContextMenus = true;
    bool FDefaultScriptDialogs = true;
    bool FDevTools = true;
    bool FHostObjects = true;
    bool FScript = true;
    bool FStatusBar = true;
    bool FWebMessage = true;
    bool FZoomControl = true;
    bool FAcceleratorKeys = true;
    bool FAutofill = true;
    // The one switch that starts off; a program that wants passwords saved has to turn it on.
    bool FPasswordAutosave = false;
    bool FSwipeNavigation = true;
    std::string FUserAgent;
};

}  // namespace kv::platform
