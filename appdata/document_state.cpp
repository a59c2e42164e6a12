// The routes that change a document's state, cancel it into a draft copy and save its template.
#include "appdata/app_services.h"
#include "appdata/db_handler.h"
#include "appdata/document_numbering.h"
#include "appdata/document_routes.h"
#include "appdata/document_values.h"
#include "appdata/number_bounds.h"
#include "appdata/write_transaction.h"
#include "base/name_value_lists.h"
#include "database/sql_table.h"

namespace kv::appdata {

using base::SetStringsValue;
using base::TStringList;

namespace {

constexpr const char* kStatusOK = "{\"Status\": \"OK\"}";
constexpr const char* kStatusError = "{\"Status\": \"ERROR\"}";

std::string StatusOf(bool ok) {
    return ok ? kStatusOK : kStatusError;
}

// Every column the query names is stored with the state; false when no document was changed. A
// database error (a read-only or locked project) leaves the route, so the page shows its reason.
bool UpdateDocument(const TStringList& values) {
    if (RecordNumberOf(values.Values("ID")) == 0) return false;
    try {
        return Main().DbHandler().UpdateSettings(values, "Documents") >= 1;
    } catch (const ENumberOutOfBounds&) {
        return false;  // refused before anything was written
    }
}

// Cancels the document and continues it as a draft copy, in one transaction: the original is
// cancelled only once its copy is written. Returns the copy's record number, 0 when nothing changed.
std::int64_t CancelIntoDraftCopy(const TStringList& queryParams) {
    const std::int64_t sourceID = RecordNumberOf(queryParams.Values("ID"));
    if (sourceID == 0) return 0;
    TDbHandler& db = Main().DbHandler();
    TWriteTransaction transaction(db);
    std::unique_ptr<TStringList> source = db.GetAllFromTable("Documents", sourceID)->GetAsTStringList(0);
    if (source->Empty()) return 0;
    const std::string draftNumber =
        NextDocumentNumber(source->Values("DocumentType"), source->Values("DocumentBuyersID"),
                           source->Values("DocumentDate"), "Draft");

    const std::int64_t copyID = db.DuplicateDocument(sourceID, draftNumber);
    if (copyID <= 0) return 0;
    TStringList copyValues = queryParams;
    SetStringsValue(copyValues, "ID", std::to_string(copyID));
    SetStringsValue(copyValues, "DocumentNumber", "NIL");
    if (db.UpdateSettings(copyValues, "Documents") < 1) return 0;

    TStringList sourceValues = copyValues;
    SetStringsValue(sourceValues, "ID", std::to_string(sourceID));
    SetStringsValue(sourceValues, "DocumentState", "Canceled");
    if (db.UpdateSettings(sourceValues, "Documents") < 1) return 0;
    transaction.Commit();
    return copyID;
}

}  // namespace

bool SaveDocumentTemplateRoute(TRequest& r) {
    SetStringsValue(r.ResponseHeaders, "Content-Type", "application/json; charset=UTF-8");
    const TStringList& q = r.QueryParams;
    r.Body = StatusOf(Main().DbHandler().SaveDocumentTemplate(
        q.Values("DocumentTemplateName"), q.Values("DocumentType"), q.Values("DocumentTemplate")));
    return false;
}

bool ChangeDocumentStateRoute(TRequest& r) {
    SetStringsValue(r.ResponseHeaders, "Content-Type", "application/json; charset=UTF-8");
    const std::string state = r.QueryParams.Values("DocumentState");
    if (state.empty()) {
        // No state is no change of state; an empty one would wipe the document's state.
        r.Body = kStatusError;
        return false;
    }
    if (state == "Paid") {
        r.Body = StatusOf(UpdateDocument(r.QueryParams));
        return true;
    }
    if (state == "DONTCHANGE") {
        // Only the other given columns are stored; state and paid date stay as they are.
        TStringList values = r.QueryParams;
        SetStringsValue(values, "DocumentPaidDate", "NIL");
        SetStringsValue(values, "DocumentState", "NIL");
        r.Body = StatusOf(UpdateDocument(values));
        return true;
    }
    if (state == "Draft") {
        std::int64_t copyID = 0;
        try {
            copyID = CancelIntoDraftCopy(r.QueryParams);
        } catch (const ENumberOutOfBounds&) {
            copyID = 0;  // the transaction is rolled back; other errors leave with their reason
        }
        r.Body = copyID ? "{\"Status\": \"OK\", \"ID\": " + std::to_string(copyID) + "}" : kStatusError;
        return true;
    }
    r.Body = StatusOf(UpdateDocument(r.QueryParams));
    return false;
}

}  // namespace kv::appdata
