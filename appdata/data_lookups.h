#pragma once

#include <string>

#include "appdata/dispatcher.h"

namespace kv::appdata {

// "/ajaxgetdata.php": lookup data for the pages' scripts, chosen by the JSON body's "option" (exact
// case). Empty for an empty body, a missing or unknown option.
std::string AjaxGetData(const std::string& rawBody, base::TStringList& responseHeaders);
// "/ajaxremovedata.php": deletes the buyer, product or document the body names ("buyerId",
// "productId", "documentId"). Answers [{"Result":"TRUE"}] or [{"Result":"FALSE"[,"Exception":...]}].
std::string AjaxRemoveData(const std::string& rawBody, base::TStringList& responseHeaders);
// "/ajaxchangedocumentnumber.php?id=&newDocumentNumber=": gives a document a free number typed by
// the user. Answers {"RESULT": "1"} when it changed, else {"RESULT": "0"}.
std::string AjaxChangeDocumentNumber(const base::TStringList& queryParams, base::TStringList& responseHeaders);

bool GetDataRoute(TRequest& request);
bool RemoveDataRoute(TRequest& request);
bool ChangeDocumentNumberRoute(TRequest& request);

}  // namespace kv::appdata
