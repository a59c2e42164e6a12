// The route that starts a new document, with the buyer it is for.
#include "appdata/app_services.h"
#include "appdata/base64.h"
#include "appdata/db_handler.h"
#include "appdata/document_numbering.h"
#include "appdata/document_routes.h"
#include "appdata/document_search.h"
#include "appdata/document_values.h"
#include "appdata/documents_list.h"
#include "appdata/user_error_text.h"
#include "appdata/write_transaction.h"
#include "base/json_text.h"
#include "base/name_value_lists.h"

namespace kv::appdata {

using base::SetStringsValue;
using base::TStringList;

namespace {

constexpr const char* kSellerMissing =
    "Füllen Sie für ordnungsgemäße Dokumente zuerst die Angaben unter \"Meine Firma\" korrekt aus.";
constexpr const char* kCreated = "Das Dokument wurde erstellt, vervollständigen Sie das Dokument jetzt.";
constexpr const char* kCheckTemplatePrices = "Prüfen Sie die Einzelpreise der Positionen auf Korrektheit.";
constexpr const char* kBuyerNotFound = "Buyer not found.";

// The buyer's display line as the search box shows it.
std::string BuyerVisibleName(const std::string& buyerID) {
    TStringList query, headers;
    SetStringsValue(query, "term", buyerID);
    SetStringsValue(query, "putinResponseHeaders", "1");
    SearchBuyers(query, headers);
    return headers.Values("text");
}

// Fills the columns a new draft gets besides the form's own; true when a document template gave
// the positions.
bool CompleteNewDocument(TStringList& form) {
    const std::string buyerID = form.Values("DocumentBuyersID");
    // Every id that names no buyer, also one that is no number, gets the same answer.
    std::string snapshot = BuyerSnapshotOf(buyerID);
    if (snapshot.empty()) throw base::Exception(kBuyerNotFound);
    SetStringsValue(form, "DocumentState", "Draft");
    SetStringsValue(form, "DocumentNumber",
                    NextDocumentNumber(form.Values("DocumentType"), buyerID, form.Values("DocumentDate"),
                                       form.Values("DocumentState")));
    SetStringsValue(form, "DocumentBuyersData", snapshot);

    // The date chosen on the page is the document's date: the payment terms count from it, and
    // the service is taken to be rendered on it until the editor says otherwise.
    const std::string documentDate = form.Values("DocumentDate");
    const std::string dueDate = DueDateForBuyer(buyerID, documentDate);
    SetStringsValue(form, "DocumentDueDate", dueDate);
    SetStringsValue(form, "DocumentDueDateLastReminder",
                    form.Values("DocumentType") == "Offer" ? dueDate : "");

    TStringList documentData;
    SetStringsValue(documentData, "DocumentEffectiveSpecifiedPeriodAsCompleteDate", documentDate);
    SetStringsValue(form, "DocumentData", Base64EncodeString(base::StringListToJSON(documentData)));

    bool fromTemplate = false;
    const std::string templatePositions = form.Values("DocumentTemplates");
    if (!templatePositions.empty()) {
        SetStringsValue(form, "DocumentPositions", templatePositions);
        SetStringsValue(form, "DocumentTemplates", "NIL");
        fromTemplate = true;
    }
    if (form.Values("DocumentBuyersVisibleName").empty() && !buyerID.empty())
        SetStringsValue(form, "DocumentBuyersVisibleName", BuyerVisibleName(buyerID));
    return fromTemplate;
}

}  // namespace

bool NewDocumentRoute(TRequest& r) {
    TDbHandler& db = Main().DbHandler();
    if (db.GetSellerSetting("ID").empty()) {
        Redirect(r, RedirectURLToPath("/settings.php", false, kSellerMissing));
        return true;
    }
    if (r.FormParams.Empty()) {
        SetStringsValue(r.QueryParams, "DocumentDate", TodayText());
        const std::string shownType = r.QueryParams.Values("showDocumentType");
        if (!shownType.empty()) SetStringsValue(r.QueryParams, "DocumentType", shownType);
        PageReply(r, "/new.html", &r.QueryParams, "", mkError);
        return false;
    }

    std::string errorText;
    std::int64_t newID = 0;
    bool fromTemplate = false;
    try {
        // The number is drawn under the write lock that writes the document.
        TWriteTransaction transaction(db);
        fromTemplate = CompleteNewDocument(r.FormParams);
        newID = db.SaveSettings(r.FormParams, "Documents", false, "");
        transaction.Commit();
    } catch (const std::exception& error) {
        errorText = UserErrorText(error);
        newID = 0;
    }
    if (newID >= 1) {
        std::string message = kCreated;
        if (fromTemplate) message += std::string(" ") + kCheckTemplatePrices;
        Redirect(r, RedirectURLToPath("/documentedit.php", true, message) + "&ID=" + std::to_string(newID));
        return false;
    }
    PageReply(r, "/new.html", &r.FormParams, errorText, mkError);
    return false;
}

}  // namespace kv::appdata
