// The browser wrapper's answers to its page's events: navigations, messages, dialogs, failures.
#include "host/browser/edge_browser_wrapper.h"

namespace kv::host {

// Turns a process failure number into text by using it as an index into the table, so the order of
// the entries matters: 1 gives RENDER_PROCESS_EXITED and 9 the last entry, while 10 or -1 fall
// outside and give "UNKNOWN 10" and "UNKNOWN -1".
std::string ProcessFailedKindText(std::int32_t kind) {
    static const char* const kTexts[] = {
        "BROWSER_PROCESS_EXITED",      "RENDER_PROCESS_EXITED",        "RENDER_PROCESS_UNRESPONSIVE",
        "FRAME_RENDER_PROCESS_EXITED", "UTILITY_PROCESS_EXITED",       "SANDBOX_HELPER_PROCESS_EXITED",
        "GPU_PROCESS_EXITED",          "PPAPI_PLUGIN_PROCESS_EXITED",  "PPAPI_BROKER_PROCESS_EXITED",
        "UNKNOWN_PROCESS_EXITED"};
    if (kind >= 0 && kind < static_cast<std::int32_t>(std::size(kTexts))) return kTexts[kind];
    return "UNKNOWN " + std::to_string(kind);
}

// Serves both page and frame navigations; the frame flag only picks which handler is told at the
// end.
void TEdgeBrowserWrapper::HandleNavigationStarting(TNavigationStartingEventArgs& args, bool frame) {
    ApplySettings();
    auto& navigation = args.ArgsInterface();
    std::string uri = navigation.Uri;
    if (OnWebBrowserBeforeNavigate2) {
        std::string flags, targetFrameName, postData, headers;
        bool cancel = false;
        OnWebBrowserBeforeNavigate2(this, nullptr, uri, flags, targetFrameName, postData, headers, cancel);
        // A cancelled navigation leaves here, before its address is noted and the ready state
        // changes, and the later handler is not called.
        if (cancel) {
            navigation.Cancel = true;
            return;
        }
    }
    if (OnWebBrowserNavigateComplete2 || OnDOMContentLoaded || OnWebBrowserDocumentComplete)
        ToNavigateURLs.emplace_back(navigation.Uri, navigation.NavigationId);
    FReadyState = TEdgeREADYSTATE::edgeREADYSTATE_LOADING;
    if (frame) {
        if (OnFrameNavigationStarting) OnFrameNavigationStarting(this, args);
    } else {
        if (OnNavigationStarting) OnNavigationStarting(this, args);
    }
}

void TEdgeBrowserWrapper::HandleNavigationCompleted(bool IsSuccess, std::int32_t WebErrorStatus,
                                                    std::uint64_t NavigationId) {
    FReadyState = TEdgeREADYSTATE::edgeREADYSTATE_COMPLETE;
    SyncControllerVisible(FVisible);
    FWebViewEmpty = false;
    // Values are captured by copy because the delivery may run after this call has returned.
    auto deliver = [this, IsSuccess, WebErrorStatus, NavigationId] {
        if (IsSuccess) InstallJavaScriptElementEvents();
        if (OnWebBrowserNavigateComplete2 && IsSuccess) {
            std::string uri;
            // The address is found by navigation id, not by order, since several navigations can
            // be under way. With no match the handler gets an empty address.
            for (auto it = ToNavigateURLs.begin(); it != ToNavigateURLs.end(); ++it) {
                if (it->second != NavigationId) continue;
                uri = it->first;
                ToNavigateURLs.erase(it);
                break;
            }
            OnWebBrowserNavigateComplete2(this, nullptr, uri);
        }
        if (OnNavigationCompleted) OnNavigationCompleted(this, IsSuccess, WebErrorStatus, NavigationId);
    };
    if (FAllSynchron) deliver();
    else Later(deliver);
}

void TEdgeBrowserWrapper::HandleWebMessageReceived(TWebMessageReceivedEventArgs& args) {
    // A message recognised as an element event ends here; the general handlers don't see it.
    if (HandleJavaScriptElementEvent(args.ArgsInterface().WebMessageAsJson)) return;
    if (OnWebMessageReceived) OnWebMessageReceived(this, args);
    if (OnWebBrowserGetExternalEvent)
        Later([this] {
            void* dispatch = nullptr;
            // Tested again because the handler may have been removed while the call was queued.
            if (OnWebBrowserGetExternalEvent) OnWebBrowserGetExternalEvent(dispatch);
        });
}

void TEdgeBrowserWrapper::SetOnScriptDialogOpening(TScriptDialogOpeningEvent handler) {
    // The parameter is emptied by the move, so the test below must look at the member. Setting an
    // empty handler leaves the dialog option as it is.
    FOnScriptDialogOpening = std::move(handler);
    // The browser asks the program only while its own dialogs are off.
    if (FOnScriptDialogOpening) FEdgeBrowserOptions &= static_cast<TEdgeBrowserOptions>(~EdgeOption(eboDefaultScriptDialogsEnabled));
}

}  // namespace kv::host
