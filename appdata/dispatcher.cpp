// Requests handed to their routes, and the replies the routes give: redirects, scripts, JSON.
#include "appdata/dispatcher.h"

#include "appdata/app_services.h"
#include "appdata/request_intake.h"
#include "appdata/script_quoting.h"
#include "base/json_text.h"
#include "base/name_value_lists.h"
#include "base/url_encoding.h"

namespace kv::appdata {

namespace {

// Only the message is URL-encoded; the parameter name and its '=' stay literal. The result has no
// leading '?' or '&', so the caller has to supply the right one.
std::string MessagePair(bool success, const std::string& message) {
    return std::string(success ? "@SuccessText=" : "@FailureText=") + base::URLEncodeText(message);
}

}  // namespace

// A handler that returns false does not end the loop: later matching routes still run and may
// overwrite request.Body. If no route matches, the request is left as it came.
void DispatchRequest(TRequest& request) {
    int count = 0;
    const TRoute* routes = RouteTable(count);
    for (int i = 0; i < count; ++i) {
        if (request.URL.find(routes[i].Path) == std::string::npos || !routes[i].Handler) continue;
        if (routes[i].Handler(request)) return;
    }
}

void PageReply(TRequest& request, const std::string& fileName, const base::TStringList* values,
               const std::string& messageText, int messageKind, const TStringValueArray& extraValues) {
    request.Body = LoadAndExpandPage({"name"}, values, fileName, messageText, messageKind, extraValues);
}

// A URL that already has a query is extended: "/a.php?ID=4" continues with "&@SuccessText=", while
// "/a.php" continues with "?@SuccessText=".
std::string RedirectURL(const std::string& requestURL, bool success, const std::string& message) {
    return requestURL + (requestURL.find('?') != std::string::npos ? "&" : "?") +
           MessagePair(success, message);
}

std::string RedirectURLToPath(const std::string& path, bool success, const std::string& message) {
    return Main().UIOrigin() + path + "?" + MessagePair(success, message);
}

void Redirect(TRequest& request, const std::string& url) {
    ProcessRequest(request.Body, url, "GET", nullptr, nullptr, request.ResponseHeaders, false);
}

void ScriptReply(TRequest& request, const std::string& message) {
    // The page has to be built first, because PageReply assigns the whole Body and would discard a
    // script inserted earlier.
    PageReply(request, "/blank.html", &request.QueryParams, "", mkInfo);
    // The message is written into an inline script: it must not be able to end the element.
    std::string script =
        "<script>window.chrome.webview.postMessage(\"" + EscapeForInlineScript(message) + "\");</script>";
    // Without a closing body tag the script goes to position 0, since inserting at npos would
    // throw std::out_of_range.
    std::size_t at = request.Body.find("</body>");
    request.Body.insert(at == std::string::npos ? 0 : at, script);
}

// The text is escaped here as a JavaScript string, and ScriptReply then escapes the complete
// message again for the inline script, so the inner escaping is part of what the host receives.
void ErrorScriptReply(TRequest& request, const std::string& errorText) {
    ScriptReply(request,
                "ClosenewWindowAndShowErrorMessage: " + base::EscapeJavaScriptString(errorText, '"'));
}

void JsonReply(TRequest& request, std::string json) {
    request.Body = std::move(json);
    base::SetStringsValue(request.ResponseHeaders, "Content-Type", "application/json; charset=UTF-8");
}

}  // namespace kv::appdata
