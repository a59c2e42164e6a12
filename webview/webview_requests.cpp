// The page's requests: every one is paused by the interception and answered here, by the program
// (app origin), from a mapped folder, from the text of NavigateToString, by the network (outside
// origins this browser was allowed) or not at all.
#include "webview/webview.h"

#include "base/base64.h"
#include "webview/url_parts.h"
#include "webview/virtual_host_files.h"
#include "webview/webview_environment.h"

#include <algorithm>

namespace kv::platform {

namespace {

// The names are compared exactly, case included. One that is not in the table, such as the "Other"
// that ArgsOf fills in for a missing type, ends as Other.
TWebResourceContext ContextOf(const std::string& resourceType) {
    static const std::pair<const char*, TWebResourceContext> kTypes[] = {
        {"Document", TWebResourceContext::Document}, {"Stylesheet", TWebResourceContext::Stylesheet},
        {"Image", TWebResourceContext::Image},       {"Media", TWebResourceContext::Media},
        {"Font", TWebResourceContext::Font},         {"Script", TWebResourceContext::Script},
        {"XHR", TWebResourceContext::XmlHttpRequest}, {"Fetch", TWebResourceContext::Fetch},
        {"TextTrack", TWebResourceContext::TextTrack}, {"EventSource", TWebResourceContext::EventSource},
        {"WebSocket", TWebResourceContext::Websocket}, {"Manifest", TWebResourceContext::Manifest},
        {"SignedExchange", TWebResourceContext::SignedExchange}, {"Ping", TWebResourceContext::Ping},
        {"CSPViolationReport", TWebResourceContext::CspViolationReport}};
    for (auto& [name, context] : kTypes)
        if (resourceType == name) return context;
    return TWebResourceContext::Other;
}

// The runtime's filters know one wildcard, '*', for any run of characters.
bool WildcardMatch(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // A mismatch after a star is no failure yet: the star takes one more character and the
            // pattern behind it starts again. Only the last star needs this, because the earlier
            // ones already matched at the first place possible.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The text is used up here, so only stars, which may stand for nothing, can be left over: "a*"
    // matches "a", "a*b" does not.
    return p == pattern.size();
}

// An array of name/value pairs, not an object, so that a header name may occur more than once. It
// is made an array up front so that empty header text gives [] and not null.
json HeadersToCdp(const std::string& headerText) {
    json headers = json::array();
    for (auto& [name, value] : ParseHeaderLines(headerText)) headers.push_back({{"name", name}, {"value", value}});
    return headers;
}

TWebResourceRequestedArgs ArgsOf(const json& params, const std::string& uri) {
    TWebResourceRequestedArgs args;
    const json& request = params["request"];
    args.ResourceContext = ContextOf(params.value("resourceType", std::string("Other")));
    args.Request.Uri = uri;
    args.Request.Method = request.value("method", std::string("GET"));
    auto headers = request.find("headers");
    // A header value that is not a string is passed on as its JSON text; bad UTF-8 in it is
    // replaced, as dump would otherwise throw and leave the request unanswered.
    if (headers != request.end() && headers->is_object())
        for (auto it = headers->begin(); it != headers->end(); ++it)
            args.Request.Headers.emplace_back(
                it.key(), it->is_string() ? it->get<std::string>() : it->dump(-1, ' ', false, json::error_handler_t::replace));
    if (request.value("hasPostData", false)) {
        // postData is cut at the first byte that is not UTF-8; the entries hold the exact bytes.
        std::string body;
        auto entries = request.find("postDataEntries");
        // Each entry is Base64 of its own, so the entries are decoded one by one and the bytes
        // joined; joining the Base64 first would put padding in the middle.
        if (entries != request.end() && entries->is_array())
            for (const auto& entry : *entries) body += base::Base64Decode(entry.value("bytes", ""));
        args.Request.Content = std::move(body);
    }
    return args;
}

// Without a '#', find gives npos and substr returns the whole address.
std::string WithoutFragment(const std::string& uri) { return uri.substr(0, uri.find('#')); }

}  // namespace

HRESULT TWebView::AddWebResourceRequestedFilter(const std::string& uri, TWebResourceContext context) {
    if (FClosed) return HRESULT_INVALID_STATE;
    FFilters.emplace_back(uri, context);
    return S_OK;
}

// Takes out one entry whose text and context are both equal to the given ones; the pattern is not
// applied as a wildcard. A filter added twice therefore has to be removed twice.
HRESULT TWebView::RemoveWebResourceRequestedFilter(const std::string& uri, TWebResourceContext context) {
    auto it = std::find(FFilters.begin(), FFilters.end(), std::make_pair(uri, context));
    if (it == FFilters.end()) return E_INVALIDARG;
    FFilters.erase(it);
    return S_OK;
}

HRESULT TWebView::SetVirtualHostNameToFolderMapping(const std::string& hostName, const std::filesystem::path& folder,
                                                    THostResourceAccessKind accessKind) {
    if (FClosed) return HRESULT_INVALID_STATE;
    std::error_code ec;
    if (hostName.empty() || !std::filesystem::is_directory(folder, ec)) return E_INVALIDARG;
    // Mapping a name again replaces its folder. The lower-case key lets Clear find the entry
    // however the name is written, and the canonical path has its symbolic links resolved now, not
    // at each request.
    FVirtualHosts[LowerAscii(hostName)] = {std::filesystem::canonical(folder, ec), accessKind};
    return S_OK;
}

HRESULT TWebView::ClearVirtualHostNameToFolderMapping(const std::string& hostName) {
    return FVirtualHosts.erase(LowerAscii(hostName)) ? S_OK : E_INVALIDARG;
}

// Without an app origin no address counts as the app's, whatever OriginOf makes of it.
bool TWebView::IsAppOrigin(const std::string& uri) const {
    const std::string& origin = FEnvironment->Options().AppOrigin;
    return !origin.empty() && SameOrigin(OriginOf(uri), origin);
}

// Tells the origin only; whether the address is that of the text now shown is for
// ServeStringContent to check.
bool TWebView::IsStringContentUri(const std::string& uri) const {
    return SameOrigin(OriginOf(uri), FEnvironment->Options().StringContentOrigin);
}

// Settles the navigation first, then picks who answers. Each path has to end in one continue,
// fulfill or fail, or the page waits. The order of the tests counts: string content comes before a
// mapped folder, and a folder mapped on the app's own host comes before the program's handler.
void TWebView::OnRequestPaused(const json& params) {
    const json& request = params["request"];
    TPausedRequest paused;
    paused.Id = params.value("requestId", std::string());
    paused.RedirectedFromId = params.value("redirectedRequestId", std::string());
    paused.FrameId = params.value("frameId", std::string());
    // The protocol reports the fragment apart from the address; they are joined again because the
    // comparisons below use the full address.
    paused.Uri = request.value("url", std::string()) + request.value("urlFragment", std::string());
    paused.Document = params.value("resourceType", std::string()) == "Document";
    // In Chromium a page's main frame has the same id as its target.
    paused.MainFrame = paused.FrameId == FTargetId;

    TWebResourceRequestedArgs args = ArgsOf(params, paused.Uri);
    // Copied before the override adds its headers, so the guard and the Referer test below judge
    // what the browser sent and not what the host put in.
    paused.Headers = args.Request.Headers;
    if (paused.Document && paused.MainFrame && FRequestOverride && FRequestOverride->Uri == paused.Uri) {
        args.Request.Method = FRequestOverride->Method;
        args.Request.Content = FRequestOverride->Body;
        for (auto& header : FRequestOverride->Headers) args.Request.Headers.push_back(header);
    }
    // The next main-frame document uses the override up even when its address differs, so it
    // cannot stick to a later navigation.
    if (paused.Document && paused.MainFrame) FRequestOverride.reset();

    if (paused.Document) {
        bool cancelled = false;
        // A navigation the host began is not started a second time here. Clearing the address
        // makes it count for one request, so a later one to the same address is treated as a new
        // navigation.
        if (paused.MainFrame && FNavigation.Pending && FNavigation.StartedByHost == paused.Uri) {
            FNavigation.StartedByHost.clear();
        } else if (paused.MainFrame) {
            StartNavigation(paused.Uri, true, cancelled);
        } else {
            TNavigationStartingArgs frameArgs;
            frameArgs.Uri = paused.Uri;
            FrameNavigationStarting.Raise(frameArgs);
            cancelled = frameArgs.Cancel;
        }
        // A cancelled request is still paused and needs its answer. Only the main frame has a
        // navigation to complete; a cancelled inner frame just fails.
        if (cancelled) {
            Refuse(paused, "Aborted");
            if (paused.MainFrame) CompleteNavigation(false, TWebErrorStatus::OperationCanceled);
            return;
        }
    }

    TUrlParts parts = SplitUrl(paused.Uri);
    auto host = FVirtualHosts.find(parts.Host);
    if (IsStringContentUri(paused.Uri)) {
        ServeStringContent(paused);
    } else if (parts.Scheme == "https" && host != FVirtualHosts.end()) {
        // With Deny, only documents and requests whose Referer is on the mapped host itself get
        // files: an image in one of the folder's own pages loads, the same image in an app page
        // does not.
        bool allowed = host->second.AccessKind != THostResourceAccessKind::Deny ||
                       SameOrigin(OriginOf(HeaderValue(paused.Headers, "Referer")), OriginOf(paused.Uri)) ||
                       paused.Document;
        if (allowed) {
            // The guard hears of the document before the answer goes out, so it knows the frame's
            // new address before that page can send requests.
            if (paused.Document) FGuard.DocumentAllowed(paused.FrameId, paused.Uri);
            ServeVirtualHost(paused.Id, host->second, parts.Path);
        } else {
            Refuse(paused, "AccessDenied");
        }
    } else if (IsAppOrigin(paused.Uri)) {
        ServeAppOrigin(paused, args);
    } else if (FEnvironment->FOutsideOrigins.Allows(paused.Uri)) {
        if (paused.Document) FGuard.DocumentAllowed(paused.FrameId, paused.Uri);
        Send("Fetch.continueRequest", {{"requestId", paused.Id}});
    } else {
        // Whatever no test above claimed ends here. A mapped host asked for over http, for
        // example, is not served from its folder.
        Refuse(paused, "BlockedByClient");
    }
}

void TWebView::ServeAppOrigin(const TPausedRequest& paused, TWebResourceRequestedArgs& args) {
    // Asked before DocumentAllowed records the new document, so the answer rests on what the frame
    // held until now.
    const bool allowed = FGuard.Allows(paused);
    // A refused document still gets an answer of the app origin: an empty page.
    if (paused.Document) FGuard.DocumentAllowed(paused.FrameId, paused.Uri);
    if (!allowed) {
        // Only the main frame's status belongs to the navigation; a 403 in an inner frame must not
        // show up as the page's result.
        if (paused.Document && paused.MainFrame) FNavigation.HttpStatus = 403;
        Fulfill(paused.Id, TWebResourceResponse{403, "Forbidden", "Content-Type: text/plain", std::string()});
        return;
    }
    // The address still has its fragment here: a pattern ending in "/page" misses "/page#part",
    // while "/page*" matches it.
    bool filtered = std::any_of(FFilters.begin(), FFilters.end(), [&](const auto& filter) {
        return (filter.second == TWebResourceContext::All || filter.second == args.ResourceContext) &&
               WildcardMatch(filter.first, paused.Uri);
    });
    if (filtered && !WebResourceRequested.Empty()) {
        try {
            WebResourceRequested.Raise(args);
        } catch (...) {
            // A paused request must always be answered, or the page waits for it forever.
            args.Response = TWebResourceResponse{500, "Internal Server Error", "Content-Type: text/plain", std::string()};
        }
    }
    // No response means that no filter matched or no handler answered; the browser then carries on
    // with the request itself.
    if (args.Response) {
        if (paused.Document && paused.MainFrame) FNavigation.HttpStatus = args.Response->StatusCode;
        Fulfill(paused.Id, *args.Response);
    } else {
        Send("Fetch.continueRequest", {{"requestId", paused.Id}});
    }
}

void TWebView::ServeStringContent(const TPausedRequest& paused) {
    // Only the main frame's document is there; whatever it refers to on its own origin is not.
    if (!paused.Document || !paused.MainFrame || !FStringContent ||
        WithoutFragment(paused.Uri) != FStringContent->Uri) {
        Refuse(paused, "BlockedByClient");
        return;
    }
    FGuard.DocumentAllowed(paused.FrameId, paused.Uri);
    FNavigation.HttpStatus = 200;
    // The text stays in FStringContent, and no-store keeps the browser from storing a copy, so a
    // reload comes back here and is checked again.
    Fulfill(paused.Id, TWebResourceResponse{200, "OK", "Content-Type: text/html; charset=utf-8\r\nCache-Control: no-store",
                                            FStringContent->Html});
}

// For requests the guard has not yet been told to allow: a document is reported as dropped before
// it fails. Fulfill's error path calls FailRequest directly, since there the guard has already
// been told.
void TWebView::Refuse(const TPausedRequest& paused, const char* reason) {
    if (paused.Document) FGuard.DocumentDropped(paused.FrameId);
    FailRequest(paused.Id, reason);
}

void TWebView::Fulfill(const std::string& requestId, const TWebResourceResponse& response) {
    // The body travels as Base64 because the JSON message cannot carry arbitrary bytes; a response
    // without content is sent with an empty body.
    json params{{"requestId", requestId},
                {"responseCode", response.StatusCode},
                {"responseHeaders", HeadersToCdp(response.Headers)},
                {"body", base::Base64Encode(response.Content.value_or(std::string()))}};
    if (!response.ReasonPhrase.empty()) params["responsePhrase"] = response.ReasonPhrase;
    // The id is captured by value: the reply comes later, when the paused request it was taken
    // from is gone.
    Send("Fetch.fulfillRequest", params, [this, requestId](const json&, const std::string& error) {
        // Header text the browser refuses still gets an answer.
        if (!error.empty()) FailRequest(requestId, "Failed");
    });
}

void TWebView::FailRequest(const std::string& requestId, const char* reason) {
    Send("Fetch.failRequest", {{"requestId", requestId}, {"errorReason", reason}});
}

void TWebView::ServeVirtualHost(const std::string& requestId, const TVirtualHost& host, const std::string& path) {
    TWebResourceResponse response;
    std::string bytes;
    if (ReadVirtualHostFile(host.Folder, path, bytes)) {
        response.StatusCode = 200;
        response.ReasonPhrase = "OK";
        response.Headers = "Content-Type: " + ContentTypeOfFile(path);
        // Without this header other origins can still show the file, as an image for instance, but
        // their scripts cannot read it with a cross-origin fetch.
        if (host.AccessKind == THostResourceAccessKind::Allow) response.Headers += "\r\nAccess-Control-Allow-Origin: *";
        response.Content = std::move(bytes);
    } else {
        response.StatusCode = 404;
        response.ReasonPhrase = "Not Found";
    }
    Fulfill(requestId, response);
}

}  // namespace kv::platform
