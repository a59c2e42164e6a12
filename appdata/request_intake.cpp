// The single entry of the pages' ".php" requests: parsing them and handing them to their routes.
#include "appdata/request_intake.h"

#include "appdata/dispatcher.h"
#include "appdata/request_params.h"
#include "base/exceptions.h"
#include "base/name_value_lists.h"

namespace kv::appdata {

using base::TStringList;

namespace {

// An Expires date in the past marks a reply as already stale, so a cache asks for the page again.
constexpr const char* kExpires = "Mon, 26 Jul 1997 05:00:00 GMT";
constexpr const char* kDefaultContentType = "text/html; charset=UTF-8";

// The query of a URL: after the first "?", up to a "#".
std::string_view QueryOf(std::string_view url) {
    std::size_t question = url.find('?');
    if (question == std::string_view::npos) return {};
    std::string_view query = url.substr(question + 1);
    // Without a "#", find gives npos and substr keeps the whole rest. "a.php?x=1&y[]=2#frag"
    // yields "x=1&y[]=2".
    return query.substr(0, query.find('#'));
}

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text;
}

// Copies each entry with its nested list; the text alone would lose the values below names such as
// "y[]".
void AppendParsed(TStringList& target, TStringList& parsed) {
    for (const auto& entry : parsed) target.AddNested(entry.Text, entry.Nested);
}

// An empty body leaves the headers untouched, since it means no answer. Expires is overwritten,
// but a Content-Type that is already set stays, which is how the failure reply keeps its
// text/plain.
void CompleteHeaders(const std::string& body, TStringList& responseHeaders) {
    if (body.empty()) return;
    base::SetStringsValue(responseHeaders, "Expires", kExpires);
    if (responseHeaders.IndexOfName("Content-Type") < 0)
        base::SetStringsValue(responseHeaders, "Content-Type", kDefaultContentType);
}

}  // namespace

void ProcessRequest(std::string& body, const std::string& url, const std::string& method,
                    const TStringList* requestHeaders, base::TStream* bodyStream,
                    TStringList& responseHeaders, bool parseOnly) {
    body.clear();
    if (bodyStream) bodyStream->SetPosition(0);
    TStringList queryParams, formParams;
    std::string rawBody;

    // The destructor runs at every return below. It holds references, so it sees the body as it is
    // on leaving, not as it was here.
    struct TFinally {
        std::string& Body;
        TStringList& Headers;
        ~TFinally() { CompleteHeaders(Body, Headers); }
    } completeHeaders{body, responseHeaders};

    try {
        // Method names are compared in exact case. Any other method leaves both lists empty but is
        // still dispatched.
        if (method == "GET") {
            AddQueryParams(queryParams, QueryOf(url));
        } else if (method == "POST") {
            std::string contentType = LowerAscii(
                requestHeaders ? base::GetStringsValue(*requestHeaders, "Content-Type") : std::string());
            if (contentType.find("application/json") != std::string::npos && bodyStream) {
                // JSON is not split into parameters. The form list stays empty, so the marker is
                // added below and the route finds the text in rawBody.
                rawBody = bodyStream->ReadRest();
            } else if (contentType == "application/x-www-form-urlencoded" && bodyStream) {
                rawBody = bodyStream->ReadRest();
                // Only the body counts: the pages post forms to the bare path.
                AddQueryParams(formParams, rawBody);
            } else if (contentType.find("multipart/form-data") != std::string::npos && bodyStream) {
                // Leaves before the marker and the dispatch, with the body still empty.
                return;
            }
        }
    } catch (const base::EConvertError& error) {
        // A malformed percent escape: answer with a failure instead of leaving the page without a reply.
        body = std::string("Die Anfrage konnte nicht gelesen werden: ") + error.what();
        base::SetStringsValue(responseHeaders, "Content-Type", "text/plain; charset=UTF-8");
        return;
    }
    // Added only when no form parameter was stored, also after a form such as "a=nil", whose entry
    // is removed again.
    if (method == "POST" && formParams.Empty())
        formParams.Add(std::string(kPostMarkerName) + "=" + kPostMarkerValue);

    if (parseOnly) {
        if (method == "GET") AppendParsed(responseHeaders, queryParams);
        if (method == "POST") AppendParsed(responseHeaders, formParams);
        return;
    }
    TRequest request{body, url, queryParams, formParams, rawBody, responseHeaders};
    // Outside the try block: an EConvertError raised by a route is not turned into the failure
    // text above.
    DispatchRequest(request);
}

}  // namespace kv::appdata
