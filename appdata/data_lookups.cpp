// "/ajaxgetdata.php": the lookup data the pages' scripts ask for by option.
#include "appdata/data_lookups.h"

#include "appdata/app_services.h"
#include "appdata/db_handler.h"
#include "appdata/db_lease.h"
#include "appdata/documents_list.h"
#include "appdata/json_body.h"
#include "appdata/text_values.h"
#include "base/json_text.h"
#include "base/name_value_lists.h"
#include "base/registry_settings.h"

namespace kv::appdata {

using base::TStringList;

namespace {

constexpr const char* kJsonContentType = "application/json; charset=UTF-8";

// Without registry settings an empty list is serialized, so the option still answers JSON instead
// of an empty body.
std::string RecentProjects() {
    base::TRegistrySettings* settings = Main().RegistrySettings();
    return base::IndexedListToJSON(settings ? settings->ProgramSettings.RecentProjects : TStringList());
}

// Collects the names first and then looks up the id of each, so the reply maps a provider name to
// its id.
std::string OAuth2Providers() {
    TStringList names, providers;
    Main().GetOAuth2Providers(names);
    for (int i = 0; i < names.Count(); ++i)
        base::SetStringsValue(providers, names[i], Main().GetOAuth2ProviderIdFromName(names[i]));
    return base::StringListToJSON(providers);
}

// The data is quoted as a JSON string, so the page has to parse twice: [{"ID":1}] travels as
// [{"data":"[{\"ID\":1}]"}].
std::string DataReply(const std::string& data) {
    return "[{\"data\":" + base::JSONQuotedString(data) + "}]";
}

// Tests the options one after the other and falls through to an empty string, which AjaxGetData
// takes as "no answer".
std::string GetDataFor(const std::string& option, const nlohmann::json& body) {
    TDbHandler& db = Main().DbHandler();
    // The id 0 is no positive number, so these three options return their whole table.
    if (option == "getunits") return db.GetAllFromTableAsJSON("Units", 0, "", "");
    if (option == "gettaxes") return db.GetAllFromTableAsJSON("Taxes", 0, "", "");
    if (option == "getreminderlevels") return db.GetAllFromTableAsJSON("DocumentReminders", 0, "", "");
    if (option == "getrecentdatabases") return RecentProjects();
    // An id that is no positive number selects every row.
    if (option == "getbuyerdata")
        return DataReply(GetBuyerSnapshot(IntegerFromText(JsonBodyMember(body, "DocumentBuyersID"), -1)));
    // The row array travels as a JSON string, like the buyer's snapshot, so the reply stays JSON.
    if (option == "getproductdata")
        return DataReply(db.GetAllFromTableAsJSON("Products", IntegerFromText(JsonBodyMember(body, "ProductsID"), -1), "", ""));
    if (option == "GetOAuth2Providers") return OAuth2Providers();
    if (option == "GetOAuth2AppsWithoutClientID")
        return nlohmann::json(Main().OAuth2AppsWithoutClientID()).dump();
    if (option == "GetDocumentTemplates") return db.GetDocumentTemplates(JsonBodyMember(body, "DocumentType"));
    // A project path may contain backslashes or quotes, which would break the reply if it were
    // inserted unquoted.
    if (option == "databasefolder")
        return "{\"databasefolderfilename\":" + base::JSONQuotedString(Main().ProjectFileName()) + "}";
    return {};
}

// Counts the documents that refer to the buyer. The table is declared after the lease and so
// destroyed before it: the result is gone by the time the connection is given back.
bool BuyerHasDocuments(std::int64_t buyerId) {
    TDbLease lease(Main().DbHandler(), db::opReading);
    db::TSQLBindValues binds;
    db::AddSQLBindValue(binds, buyerId);
    auto table = lease.Db().GetTable("SELECT COUNT(ID) FROM Documents WHERE DocumentBuyersID=?", binds);
    return !table->Eof() && table->FieldAsInt64(0) > 0;
}

// Only documents that were never issued may go: offers, and invoices and credit notes still in draft.
constexpr const char* kRemovableDocument =
    "((DocumentType IN (\"Invoice\", \"CreditNote\") AND DocumentState=\"Draft\") OR DocumentType=\"Offer\")";

// Removes at most one record per call: the first member that is not empty wins, in the order
// buyer, product, document. {"buyerId":"","productId":"1"} therefore removes product 1. Each
// branch sets anyMember before it touches the database, so the caller can tell a failed removal
// from a body that names nothing.
bool Remove(const nlohmann::json& body, bool& anyMember) {
    TDbHandler& db = Main().DbHandler();
    if (std::string id = JsonBodyMember(body, "buyerId"); !id.empty()) {
        anyMember = true;
        const std::int64_t buyerId = IntegerFromText(id, 0);
        // This has to come before the removal. The exception text reaches the user, because
        // AjaxRemoveData puts it into the reply.
        if (BuyerHasDocuments(buyerId))
            throw base::Exception("Das Löschen ist nicht möglich, da der Kunde Dokumente besitzt.");
        return db.RemoveFromTable("Buyers", buyerId, "");
    }
    if (std::string id = JsonBodyMember(body, "productId"); !id.empty()) {
        anyMember = true;
        return db.RemoveFromTable("Products", IntegerFromText(id, 0), "");
    }
    if (std::string id = JsonBodyMember(body, "documentId"); !id.empty()) {
        anyMember = true;
        // The condition goes along with the id, so an issued invoice does not match and the answer
        // is false, without a separate query for its state.
        return db.RemoveFromTable("Documents", IntegerFromText(id, 0), kRemovableDocument);
    }
    return false;
}

}  // namespace

// A body that is no JSON makes the parser throw, and nothing here catches it: the exception goes
// on to the caller.
std::string AjaxGetData(const std::string& rawBody, TStringList& responseHeaders) {
    if (rawBody.empty()) return {};
    const nlohmann::json body = ParseJsonBody(rawBody);
    std::string reply = GetDataFor(JsonBodyMember(body, "option"), body);
    // The header is set only with a reply, so an unknown option leaves the response headers
    // untouched.
    if (!reply.empty()) base::SetStringsValue(responseHeaders, "Content-Type", kJsonContentType);
    return reply;
}

// Only the removal runs inside the try block. Its errors become part of the reply, while a body
// that cannot be parsed throws to the caller, with the Content-Type already set.
std::string AjaxRemoveData(const std::string& rawBody, TStringList& responseHeaders) {
    if (rawBody.empty()) return {};
    base::SetStringsValue(responseHeaders, "Content-Type", kJsonContentType);
    const nlohmann::json body = ParseJsonBody(rawBody);
    TStringList result;
    bool anyMember = false;
    try {
        result.Add(std::string("Result=") + (Remove(body, anyMember) ? "TRUE" : "FALSE"));
    } catch (const std::exception& e) {
        result.Clear();
        result.Add("Result=FALSE");
        result.Add(std::string("Exception=") + e.what());
    }
    // A body that names no record answers an empty string rather than "FALSE".
    return anyMember ? base::StringListToJSON(result) : std::string();
}

// The checks run from left to right, so the database is asked only with a non-zero id and a number
// that is not blank. "id=x" becomes 0 and answers "0" at once; surrounding blanks and tabs are cut
// off before the number is stored.
std::string AjaxChangeDocumentNumber(const TStringList& queryParams, TStringList& responseHeaders) {
    base::SetStringsValue(responseHeaders, "Content-Type", kJsonContentType);
    const std::int64_t id = IntegerFromText(queryParams.Values("id"), 0);
    const std::string number = Trim(queryParams.Values("newDocumentNumber"));
    const bool changed = id != 0 && !number.empty() && Main().DbHandler().UpdateDocumentNumber(id, number);
    return changed ? "{\"RESULT\": \"1\"}" : "{\"RESULT\": \"0\"}";
}

bool GetDataRoute(TRequest& r) {
    r.Body = AjaxGetData(r.RawBody, r.ResponseHeaders);
    return false;
}

bool RemoveDataRoute(TRequest& r) {
    r.Body = AjaxRemoveData(r.RawBody, r.ResponseHeaders);
    return false;
}

// Unlike the two routes above, this one takes its input from the query and ignores the body.
bool ChangeDocumentNumberRoute(TRequest& r) {
    r.Body = AjaxChangeDocumentNumber(r.QueryParams, r.ResponseHeaders);
    return false;
}

}  // namespace kv::appdata
