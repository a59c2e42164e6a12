// The browser wrapper's navigations: addresses, HTML texts, streams and requests with a body.
#include "host/browser/edge_browser_wrapper.h"

#include "host/browser/local_files_virtual_host_mapping.h"

#include "base/stream_text.h"
#include "base/text_encoding.h"
#include "base/url_encoding.h"

namespace kv::host {

namespace pf = kv::platform;


// With a web view present the address goes out at once, after the handler had its chance to change
// or cancel it. Otherwise it is kept in FLastNavigateURL and creation is started. Creation is
// asynchronous, so false can then simply mean that the web view is still on its way.
bool TEdgeBrowserWrapper::Navigate(const std::string& AUrl) {
    if (DefaultInterface()) {
        FLocalFilesVirtualHostNameToFolderMapping->Clear();
        std::string url = AUrl;
        bool cancel = false;
        if (OnBeforeNavigateURLString) OnBeforeNavigateURLString(this, url, TEdgeNavigateType::navURL, cancel);
        if (cancel) return false;
        return TCustomEdgeBrowser_::Navigate(url);
    }
    FLastNavigateURL = AUrl;
    CreateWebView();
    return WebViewCreated();
}

bool TEdgeBrowserWrapper::NavigateToString(const std::string& AHTMLContent) {
    return NavigateToString(AHTMLContent, true, true);
}

// The order counts: old mappings are cleared before the text is mapped, or the new ones would be
// lost with them, and the handler is asked last, so it sees the text with its file addresses
// already mapped.
bool TEdgeBrowserWrapper::NavigateToString(const std::string& AHTMLContent, bool ClearVirtualDomainsCache,
                                           bool MapToVirtualDomains) {
    FLastNavigateToString.clear();
    if (DefaultInterface()) {
        if (ClearVirtualDomainsCache) FLocalFilesVirtualHostNameToFolderMapping->Clear();
        std::string text = AHTMLContent;
        if (MapToVirtualDomains) FLocalFilesVirtualHostNameToFolderMapping->MapFileURLsToVirtualHost(text);
        bool cancel = false;
        if (OnBeforeNavigateURLString) OnBeforeNavigateURLString(this, text, TEdgeNavigateType::navString, cancel);
        if (cancel) return false;
        return TCustomEdgeBrowser_::NavigateToString(text);
    }
    // Kept as the caller gave it, neither mapped nor shown to the handler, because both steps
    // above run only when a web view exists.
    FLastNavigateToString = AHTMLContent;
    CreateWebView();
    return WebViewCreated();
}

// Reads the whole stream from its start, whatever its position was, decodes it to UTF-8 by the
// detected encoding and hands it on as HTML text.
bool TEdgeBrowserWrapper::Navigate(kv::base::TStream& AStream) {
    AStream.SetPosition(0);
    auto encoding = kv::base::DetectStreamEncoding(AStream);
    std::string bytes = AStream.ReadRest();
    std::string text;
    if (encoding == kv::base::TStreamEncoding::seUTF16LE || encoding == kv::base::TStreamEncoding::seUTF16BE) {
        // Swapping big-endian text first lets the loop below deal with little-endian pairs only.
        if (encoding == kv::base::TStreamEncoding::seUTF16BE) kv::base::SwapUTF16Bytes(bytes);
        // Two bytes make one unit, so an odd last byte is dropped.
        std::u16string wide(bytes.size() / 2, u'\0');
        // The low byte comes first: AC 20 becomes 0x20AC, the euro sign. The casts to unsigned
        // char keep bytes from 0x80 up from being sign-extended and spoiling the high half.
        for (std::size_t i = 0; i < wide.size(); ++i)
            wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                            (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
        // Text is kept as UTF-8 here, so nothing is lost on the way (the ANSI detour would drop
        // every character outside Windows-1252).
        text = kv::base::WideStringToUTF8(wide);
    } else if (encoding == kv::base::TStreamEncoding::seUTF8) {
        text = kv::base::UTF8ToStringOrAnsi(bytes);
    } else {
        text = kv::base::AutoDecodeUTF8(bytes);
    }
    return NavigateToString(text, true, true);
}

bool TEdgeBrowserWrapper::LoadFromStream(kv::base::TStream& Stream) {
    Stream.SetPosition(0);
    return NavigateToString(kv::base::AutoDecodeUTF8(Stream.ReadRest()), true, true);
}

// Takes ownership of the stream, which is gone when the call returns. Unlike Navigate, it keeps
// nothing for later: without a web view it returns false and the request is dropped.
bool TEdgeBrowserWrapper::NavigateWithWebResourceRequest(const std::string& ActionURL, TEdgeHTTPMethod Method,
                                                         std::unique_ptr<kv::base::TStream> POSTData,
                                                         const std::string& Headers) {
    auto* view = DefaultInterface();
    if (!view) return false;
    // No stream means no body at all, which stays distinct from a stream that is present but
    // empty.
    std::optional<std::string> body;
    if (POSTData) {
        POSTData->SetPosition(0);
        body = POSTData->ReadRest();
    }
    std::string headers = Headers;
    // The form content type is filled in only when no headers are given; a caller passing any
    // header for a POST must name the content type as well.
    if (headers.empty() && Method == TEdgeHTTPMethod::httpPOST) headers = "Content-Type: application/x-www-form-urlencoded";
    return RecordResult(view->NavigateWithWebResourceRequest(
        ActionURL, Method == TEdgeHTTPMethod::httpPOST ? "POST" : "GET", body, headers));
}

// Builds a form body from the pairs: a=1 and b=2 become "a=1&b=2". Names and values are encoded
// one by one, so that an & or = inside a value can't be taken for a separator. An empty list gives
// an empty body.
bool TEdgeBrowserWrapper::NavigateWithWebResourceRequest(const std::string& ActionURL, TEdgeHTTPMethod Method,
                                                         const kv::base::TStringList& POSTDataKeyValuePairs,
                                                         const std::string& Headers) {
    std::string body;
    for (int i = 0; i < POSTDataKeyValuePairs.Count(); ++i) {
        if (i > 0) body += '&';
        body += kv::base::URLEncodeText(POSTDataKeyValuePairs.Names(i)) + "=" +
                kv::base::URLEncodeText(POSTDataKeyValuePairs.ValueFromIndex(i));
    }
    return NavigateWithWebResourceRequest(ActionURL, Method, body, Headers);
}

bool TEdgeBrowserWrapper::NavigateWithWebResourceRequest(const std::string& ActionURL, TEdgeHTTPMethod Method,
                                                         const std::string& POSTData, const std::string& Headers) {
    // The text is wrapped in a stream even when empty, so this form always sends a body, if only
    // one of zero length.
    return NavigateWithWebResourceRequest(ActionURL, Method, std::make_unique<kv::base::TMemoryStream>(POSTData), Headers);
}

void TEdgeBrowserWrapper::Refresh(bool IgnoreCache) {
    if (IgnoreCache) ExecuteScript("location.reload(true);", false);
    else TCustomEdgeBrowser_::Refresh();
}

bool TEdgeBrowserWrapper::CallDevToolsProtocolMethod(const std::string& method, const std::string& parametersAsJson) {
    auto* view = DefaultInterface();
    if (!view) return false;
    // No completion is passed, so the browser's reply is not seen here. The result tells only
    // whether the call itself gave a success code, which RecordResult also stores as
    // LastErrorCode.
    return RecordResult(view->CallDevToolsProtocolMethod(method, parametersAsJson, nullptr));
}

bool TEdgeBrowserWrapper::ClearControlsCache() { return CallDevToolsProtocolMethod("Network.clearBrowserCache", "{}"); }

bool TEdgeBrowserWrapper::ClearControlsCookies() {
    return CallDevToolsProtocolMethod("Network.clearBrowserCookies", "{}");
}

void TEdgeBrowserWrapper::ClearAuthenticationCache() {
    ExecuteScriptNoRes("document.execCommand(\"ClearAuthenticationCache\")");
}

// The value is not remembered here, so the call needs an existing web view to have an effect.
void TEdgeBrowserWrapper::SetIgnoreCertificateErrors(bool Ignore) {
    CallDevToolsProtocolMethod("Security.setIgnoreCertificateErrors",
                               std::string("{\"ignore\": ") + (Ignore ? "true" : "false") + "}");
}

void TEdgeBrowserWrapper::SetOffline(bool value) {
    if (value == FOffline) return;
    // Before the web view exists there is nothing to tell, so only the wish is stored.
    if (!WebViewCreated()) {
        FOffline = value;
        return;
    }
    // The field changes only after a successful call; after a failure it keeps the old value, and
    // a repeated call is not turned away by the equality test above.
    if (CallDevToolsProtocolMethod("Network.emulateNetworkConditions",
                                   std::string("{\"offline\": ") + (value ? "true" : "false") +
                                       ", \"latency\": 0, \"downloadThroughput\": 0, \"uploadThroughput\": 0}"))
        FOffline = value;
}

bool TEdgeBrowserWrapper::SetVirtualHostNameToFolderMapping(const std::string& hostName,
                                                            const std::string& localFolderPath,
                                                            TEdgeVirtualHostNameAccessKind accessKind) {
    auto* view = DefaultInterface();
    if (!view) return false;
    return RecordResult(view->SetVirtualHostNameToFolderMapping(
        hostName, localFolderPath, static_cast<pf::THostResourceAccessKind>(static_cast<int>(accessKind))));
}

bool TEdgeBrowserWrapper::ClearVirtualHostNameToFolderMapping(const std::string& hostName) {
    auto* view = DefaultInterface();
    if (!view) return false;
    return RecordResult(view->ClearVirtualHostNameToFolderMapping(hostName));
}

bool TEdgeBrowserWrapper::OpenDevToolsWindow() {
    auto* view = DefaultInterface();
    return view && RecordResult(view->OpenDevToolsWindow());
}

bool TEdgeBrowserWrapper::OpenTaskManagerWindow() {
    // The browser offers no task manager window on this platform.
    return false;
}

bool TEdgeBrowserWrapper::WebViewIsSuspended() {
    auto* view = DefaultInterface();
    return view && view->IsSuspended();
}

bool TEdgeBrowserWrapper::WebViewTrySuspend() {
    std::weak_ptr<bool> alive = FWrapperAlive;
    Await([this, alive] {
        // The control may be gone by the time this runs, so the token is checked before any member
        // is touched.
        auto token = alive.lock();
        if (!token || !*token || !DefaultInterface()) return;
        // The flag is shared with the completion, which may arrive after the wait has timed out
        // and this scope has ended; a plain local would then be written to after its life.
        auto done = std::make_shared<TCompletionFlag>(0);
        if (RecordResult(DefaultInterface()->TrySuspend([done](HRESULT, bool) { *done = 1; })))
            WaitForFlagProcessingMessages(*done, ScriptTimeoutMs);
    });
    return false;
}

bool TEdgeBrowserWrapper::WebViewResumeFromSuspended() {
    auto* view = DefaultInterface();
    return view && RecordResult(view->Resume());
}

}  // namespace kv::host
