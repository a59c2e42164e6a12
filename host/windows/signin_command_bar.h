#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kv::host {

class TEdgeBrowserWrapper;

// What the sign-in window's command bar shows: which commands may be used, the status text and
// the addresses of the address list (the bar shows the address of its own page), and whether keys
// in the address field wait for a page on its way in.
struct TSignInBarState {
    // From the start of a navigation until its page's content arrives (or it is stopped): keys in
    // the address field wait. The page on show may be the one before, complete itself.
    bool KeysWait = false;
    bool Back = false;
    bool Forward = false;
    bool Stop = false;
    bool Refresh = false;
    std::string Status;
    std::vector<std::string> History;
};

// The command bar of the sign-in window, drawn on top of every page the window shows: the
// sign-in window is an app window of its own, without toolbar, address bar or status bar, and
// its pages are the provider's. The bar lives in a script world of its own, which the provider's
// scripts cannot reach; it hands only commands the user gave (trusted clicks, Enter in the address
// field while no page is on its way in, as every key there waits for that, Esc that no page element
// took) to the program: "close", "back", "forward", "stop",
// "refresh", "print", "pdf", "navigate" with the typed text, and "ready" when a page's bar has
// started. It also keeps the window's caption: the page's title with " - Kalvora - Browser"
// appended. Main thread only.
class TSignInCommandBar {
public:
    using TCommandEvent = std::function<void(const std::string& command, const std::string& argument)>;

    TSignInCommandBar(TEdgeBrowserWrapper& browser, TCommandEvent onCommand);
    ~TSignInCommandBar();
    TSignInCommandBar(const TSignInCommandBar&) = delete;
    TSignInCommandBar& operator=(const TSignInCommandBar&) = delete;

    // Puts the bar on every page loaded from now on; once the browser's page exists.
    void Install();
    // Shows the state on the bar of the current page (from its start on, if it has not started yet).
    void Show(const TSignInBarState& state);

    // The script world the bar runs in.
    static constexpr char WorldName[] = "kvSignInBar";

private:
    void CommandReceived(const std::string& parametersAsJson);
    // Shows the last state on the current page's bar.
    void Push();

    TEdgeBrowserWrapper& FBrowser;
    TCommandEvent FOnCommand;
    // The script context of the current page's bar; 0 until that bar has started.
    int FBarContext = 0;
    std::string FLastState;
};

}  // namespace kv::host
