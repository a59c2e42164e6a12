#pragma once

// What the secondary browser windows hand to their owner; the layer is described in windows.h.

#include "host/browser/edge_browser_wrapper.h"

#include <string>

namespace kv::host {

// What the program's secondary browser windows (the off-screen PDF window, the pop-ups) pass on to
// the window that owns them: the main window in the program, a small stand-in in the tools. Their
// requests, navigations, new-window requests and messages are handled as the main browser's are.
class IBrowserWindowOwner {
public:
    virtual ~IBrowserWindowOwner() = default;

    // The options of the main browser, which the other windows copy.
    virtual TEdgeBrowserOptions MainBrowserOptions() const = 0;
    // Answers a request of any browser of the program.
    virtual TEdgeWrapperWebRequest WebRequestHandler() = 0;
    // Lets navigations inside the UI origin pass and sends every other address to the default browser.
    virtual void mainEdgeBrowserNavigationStarting(TObject* Sender, TNavigationStartingEventArgs& Args) = 0;
    virtual void mainEdgeBrowserNewWindowRequested(TObject* Sender, TNewWindowRequestedEventArgs& Args) = 0;
    virtual void mainEdgeBrowserWebMessageReceived(TObject* Sender, TWebMessageReceivedEventArgs& Args) = 0;
    // True once the program ends: nobody is left to answer a page's question.
    virtual bool ProgramEnding() const { return false; }
};

// True for addresses of the program's own pages: the UI origin followed by "/".
bool IsUIOriginAddress(const std::string& uri);

}  // namespace kv::host
