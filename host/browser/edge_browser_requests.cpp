// The browser wrapper's request filter and the requests its page makes to the UI origin.
#include "host/browser/edge_browser_wrapper.h"

namespace kv::host {

namespace pf = kv::platform;

// Brings the catch-all filter in line with the handler: an existing one is removed first, then one
// is added if there is a handler and either the caller or the default setting asks for it. Calling
// it repeatedly therefore never stacks filters.
void TEdgeBrowserWrapper::UpdateRequestFilter(bool forceAdd) {
    auto* view = DefaultInterface();
    if (!view) return;
    if (FAddWebResourceRequestedFilterAdded) {
        view->RemoveWebResourceRequestedFilter("*", pf::TWebResourceContext::All);
        FAddWebResourceRequestedFilterAdded = false;
    }
    if (FOnWebRequest && (forceAdd || FSetDefaultWebResourceRequestedFilterToAll)) {
        AddWebResourceRequestedFilter("*", pf::TWebResourceContext::All);
        // LastErrorCode must be read directly after the add, before another call records its own
        // result. A failed add leaves the flag false, so the next update does not try to remove a
        // filter that was never set.
        FAddWebResourceRequestedFilterAdded = pf::Succeeded(LastErrorCode());
    }
}

void TEdgeBrowserWrapper::SetOnWebRequest(TEdgeWrapperWebRequest handler) {
    FOnWebRequest = std::move(handler);
    if (WebViewCreated()) UpdateRequestFilter(true);
}

// Leaving args.Response unset lets the request take its normal way. Cancel wins over any error
// code: a handler that sets cancel and 404 produces 403 "Blocked".
void TEdgeBrowserWrapper::HandleWebResourceRequested(pf::TWebResourceRequestedArgs& args) {
    if (!FOnWebRequest) return;
    bool cancel = false;
    std::string headers;
    std::int32_t errorCode = 200;
    std::string errorText = "OK found";
    std::unique_ptr<kv::base::TStream> content;
    std::unique_ptr<kv::base::TMemoryStream> requestContent;
    // The handler gets a bare pointer to this stream, null for a request without a body. The
    // stream ends with this method, so the handler must not keep the pointer.
    if (args.Request.Content) requestContent = std::make_unique<kv::base::TMemoryStream>(*args.Request.Content);
    FOnWebRequest(this, cancel, args.Request.Uri, args.Request.Method, args.Request.Headers, requestContent.get(),
                  content, headers, errorCode, errorText);
    if (cancel) {
        args.Response = pf::TWebResourceResponse{403, "Blocked", "", std::nullopt};
    } else if (errorCode == 200) {
        // Without content the browser goes on by itself.
        if (!content) return;
        // A handler that has just written its content leaves the position at the end, where
        // ReadRest would find nothing.
        content->SetPosition(0);
        args.Response = pf::TWebResourceResponse{200, errorText, headers, content->ReadRest()};
    } else {
        // Headers and content from the handler are used only with code 200; for a code such as 404
        // just the number and its text are passed on.
        args.Response = pf::TWebResourceResponse{errorCode, errorText, "", std::nullopt};
    }
}

}  // namespace kv::host
