#pragma once

#include <string>

#include "appdata/page_template.h"
#include "base/string_list.h"

namespace kv::appdata {

// One parsed request as the routes see it.
struct TRequest {
    std::string& Body;
    const std::string& URL;
    base::TStringList& QueryParams;
    base::TStringList& FormParams;
    const std::string& RawBody;
    base::TStringList& ResponseHeaders;
};

// Runs every route whose path occurs in the URL (exact case, query included), in table order.
void DispatchRequest(TRequest& request);

// A route answers into request.Body; it returns true when no later route may run.
using TRouteHandler = bool (*)(TRequest& request);

struct TRoute {
    const char* Path;
    TRouteHandler Handler;  // null: the route's page is not served by the handler yet
};

// The fixed route table, in matching order.
const TRoute* RouteTable(int& count);

// --- Reply forms shared by the routes ---

// A page of the UI folder filled with values (form fields by name) and a message pop-up.
void PageReply(TRequest& request, const std::string& fileName, const base::TStringList* values,
               const std::string& messageText, int messageKind, const TStringValueArray& extraValues = {});
// Target of an internal redirect back to the request URL, carrying a message.
std::string RedirectURL(const std::string& requestURL, bool success, const std::string& message);
// Target of an internal redirect to a fixed path of the UI origin, carrying a message.
std::string RedirectURLToPath(const std::string& path, bool success, const std::string& message);
// Answers with the page of url (a nested GET with the same response headers).
void Redirect(TRequest& request, const std::string& url);
// blank.html that posts message to the host as soon as it is loaded.
void ScriptReply(TRequest& request, const std::string& message);
// The pop-up's error report: the host closes the window and shows the text.
void ErrorScriptReply(TRequest& request, const std::string& errorText);
// A JSON body with the JSON content type.
void JsonReply(TRequest& request, std::string json);

}  // namespace kv::appdata
