// The document editor's routes: showing, saving, converting and numbering a document.
#include "appdata/app_services.h"
#include "appdata/db_handler.h"
#include "appdata/document_names.h"
#include "appdata/document_numbering.h"
#include "appdata/document_routes.h"
#include "appdata/document_values.h"
#include "appdata/script_quoting.h"
#include "appdata/text_replace.h"
#include "appdata/user_error_text.h"
#include "appdata/write_transaction.h"
#include "base/name_value_lists.h"
#include "database/sql_table.h"

namespace kv::appdata {

using base::SetStringsValue;
using base::TStringList;

namespace {

constexpr const char* kOnlyOffersToInvoices = "Nur Angebote können in eine Rechnung umgewandelt werden.";
constexpr const char* kOnlyInvoicesToCreditNotes =
    "Nur Rechnungen können mit einer Gutschrift rückerstattet werden.";
constexpr const char* kCheckDates =
    "Prüfen Sie Fälligkeitsdatum (BT-9) und Lieferdatum/Lieferzeitraum (BT-72, 73, 74).";
constexpr const char* kBuyerMissing =
    "Der Kunde wurde nicht gefunden, wählen Sie einen Kunden oder legen Sie diesen an.";
constexpr const char* kNumberTaken =
    "Ein Dokument mit der Dokumentennummer %s existiert bereits. Vergeben Sie eine eindeutige "
    "Dokumentennummer (BT-1).";
constexpr const char* kSaved = "Das Dokument wurde gespeichert.";
constexpr const char* kNotSaved = "Das Dokument wurde NICHT erfolgreich gespeichert.";
constexpr const char* kNothingPosted = "Es wurden keine Dokumentdaten übermittelt.";
constexpr const char* kDocumentMissing = "Das Dokument wurde nicht gefunden.";
constexpr const char* kSettledStaysSettled =
    "Das Dokument ist bereits bezahlt oder storniert und kann nicht erneut abgeschlossen werden. Eine "
    "Zahlung nehmen Sie in der Dokumentenliste zurück.";
constexpr const char* kNoLongerDraft =
    "Das Dokument ist inzwischen kein Entwurf mehr und kann nicht als Entwurf gespeichert werden. Öffnen "
    "Sie es erneut aus der Dokumentenliste.";

// A conversion that does not apply: the main window shows why, the requesting window gets nothing.
bool RefuseConversion(TRequest& r, const char* message) {
    Main().ExecuteScriptNoRes("ShowMessagePopup(" + QuoteJavaScriptString(message) + ", \"error\");");
    r.Body.clear();
    return true;
}

void ReplacePlaceholders(std::string& body, const TStringList& values) {
    body = ReplaceAll(body, "@@DocumentType", DocumentTypeDisplayName(values.Values("DocumentType")));
    body = ReplaceAll(body, "@@DocumentNumber", StoredValueAsHtml(values.Values("DocumentNumber")));
}

// A converted document starts again as a draft of today with a fresh buyer copy and due dates.
void StartConvertedDraft(TStringList& values, TStringList& queryParams, const std::string& newType) {
    const std::string buyerID = values.Values("DocumentBuyersID");
    const std::string today = TodayText();
    SetStringsValue(values, "DocumentType", newType);
    SetStringsValue(values, "DocumentState", "Draft");
    SetStringsValue(values, "DocumentDate", today);
    SetStringsValue(values, "DocumentNumber", NextDocumentNumber(newType, buyerID, today, "Draft"));
    const std::string dueDate = DueDateForBuyer(buyerID);
    SetStringsValue(values, "DocumentDueDate", dueDate);
    SetStringsValue(values, "DocumentDueDateLastReminder", dueDate);
    SetStringsValue(values, "DocumentSeen", "");
    const std::string snapshot = BuyerSnapshotOf(buyerID);
    SetStringsValue(values, "DocumentBuyersData", snapshot);
    if (!snapshot.empty())
        SetStringsValue(queryParams, "@InfoText", kCheckDates);
    else
        SetStringsValue(queryParams, "@FailureText", std::string(kBuyerMissing) + "<br>" + kCheckDates);
}

bool ShowEditPage(TRequest& r, std::int64_t id) {
    TDbHandler& db = Main().DbHandler();
    std::unique_ptr<TStringList> values = db.GetAllFromTable("Documents", id)->GetAsTStringList(0);
    if (values->Empty()) throw base::Exception(kDocumentMissing);
    for (const char* name : {"referer", "showDocumentType", "showDocumentState"})
        SetStringsValue(*values, name, r.QueryParams.Values(name));
    std::string fieldNames;
    for (const std::string& field : db.GetFieldNames("Documents"))
        fieldNames += (fieldNames.empty() ? "" : ";") + field;
    SetStringsValue(*values, "ignoreToSaveFields", fieldNames);

    if (!r.QueryParams.Values("changeToInvoice").empty()) {
        if (values->Values("DocumentType") != "Offer") return RefuseConversion(r, kOnlyOffersToInvoices);
        // The record number stays: saving turns the offer itself into the invoice.
        StartConvertedDraft(*values, r.QueryParams, "Invoice");
    }
    if (!r.QueryParams.Values("changeToCreditNode").empty()) {
        if (values->Values("DocumentType") != "Invoice")
            return RefuseConversion(r, kOnlyInvoicesToCreditNotes);
        const std::string invoiceNumber = values->Values("DocumentNumber");
        const std::string invoiceDate = values->Values("DocumentDate");
        SetStringsValue(*values, "DocumentRefundDocumentBT25", invoiceNumber);
        SetStringsValue(*values, "DocumentBT25", invoiceNumber);
        SetStringsValue(*values, "DocumentRefundDocumentBT26", invoiceDate);
        SetStringsValue(*values, "DocumentBT26", invoiceDate);
        // Without a record number the credit note becomes a document of its own when saved.
        SetStringsValue(*values, "ID", "NIL");
        StartConvertedDraft(*values, r.QueryParams, "CreditNote");
        SetStringsValue(*values, "DocumentTotalAmountPaid", "0.0");
    }
    PageReply(r, "documentedit.html", values.get(), GetPageMessage(r.QueryParams),
              GetPageMessageKind(r.QueryParams));
    ReplacePlaceholders(r.Body, *values);
    return true;
}

bool NamesDocumentColumn(const TStringList& list, const std::vector<std::string>& columns) {
    for (int i = 0; i < list.Count(); ++i) {
        const std::string name = list.Names(i);
        if (base::SameTextIgnoreCase(name, "ID")) continue;
        for (const std::string& column : columns)
            if (base::SameTextIgnoreCase(name, column)) return true;
    }
    return false;
}

// The draft number the document keeps or gets; raises when another document has it.
std::string DraftNumber(const TStringList& list, const std::string& formNumber) {
    std::string number = formNumber;
    number.erase(0, number.find_first_not_of(" \t\r\n"));
    number.erase(number.find_last_not_of(" \t\r\n") + 1);
    if (number.empty()) {
        // A row saved without a state takes the state Draft, so its number is a draft number too.
        std::string state = list.Values("DocumentState");
        number = NextDocumentNumber(list.Values("DocumentType"), list.Values("DocumentBuyersID"),
                                    list.Values("DocumentDate"), state.empty() ? "Draft" : state);
    }
    if (Main().DbHandler().ValueInTableExists("Documents", "DocumentNumber", number, "ID", list.Values("ID")))
        throw base::Exception(ReplaceAll(kNumberTaken, "%s", number));
    return number;
}

// A draft that is opened gets its final number; an offer keeps its own unless it is empty or taken.
void GiveFinalNumber(TStringList& list) {
    const std::string type = list.Values("DocumentType");
    const std::string number = list.Values("DocumentNumber");
    bool renumber =
        type != "Offer" || number.empty() ||
        Main().DbHandler().ValueInTableExists("Documents", "DocumentNumber", number, "ID", list.Values("ID"));
    if (renumber)
        SetStringsValue(
            list, "DocumentNumber",
            NextDocumentNumber(type, list.Values("DocumentBuyersID"), list.Values("DocumentDate"), "Open"));
    SetStringsValue(list, "DocumentDueDateLastReminder", list.Values("DocumentDueDate"));
}

bool IsSettled(const std::string& state) {
    return state == "Paid" || state == "Canceled";
}

// The state stored for the form's document, which another window may have changed since the form
// was built; empty when the form names no stored document, or turns a stored offer into an invoice
// (the converted offer keeps its record number, but is a new document in the making).
std::string StoredStateOf(TDbHandler& db, const TStringList& form) {
    const std::int64_t id = RecordNumberOf(form.Values("ID"));
    if (id == 0) return {};
    std::unique_ptr<TStringList> stored = db.GetAllFromTable("Documents", id)->GetAsTStringList(0);
    const bool convertedOffer =
        stored->Values("DocumentType") == "Offer" && form.Values("DocumentType") == "Invoice";
    return convertedOffer ? "" : stored->Values("DocumentState");
}

// Opening a paid or cancelled document would set it back to Open with its payment kept; taking a
// payment back is the state-change route's job. The stored row counts as well as the form.
void RefuseReopeningSettled(TDbHandler& db, const TStringList& form) {
    if (IsSettled(form.Values("DocumentState")) || IsSettled(StoredStateOf(db, form)))
        throw base::Exception(kSettledStaysSettled);
}

// A draft's form saved after its document was issued elsewhere would write it back as a draft and
// free its number for the next document: an issued number is never given twice.
void RefuseDraftSaveOfIssued(TDbHandler& db, const TStringList& form) {
    const std::string stored = StoredStateOf(db, form);
    if (!stored.empty() && !base::SameTextIgnoreCase(stored, "Draft")) throw base::Exception(kNoLongerDraft);
}

std::int64_t SaveDocument(const TStringList& form) {
    TDbHandler& db = Main().DbHandler();
    const std::vector<std::string> columns = db.GetFieldNames("Documents");
    if (!NamesDocumentColumn(form, columns)) throw base::Exception(kNothingPosted);
    // Numbers are drawn and checked under the same write lock that writes them, so two program
    // instances never give one number twice nor overwrite each other's documents.
    TWriteTransaction transaction(db);

    TStringList list = form;
    bool draft = true;
    const bool wasDraft = form.Values("DocumentState") == "Draft";
    if (wasDraft) RefuseDraftSaveOfIssued(db, form);
    if (!wasDraft) {
        // A final document keeps its content: only its internal note and its state may change.
        draft = false;
        for (const std::string& column : columns)
            if (!base::SameTextIgnoreCase(column, "ID") &&
                !base::SameTextIgnoreCase(column, "internDocumentNote"))
                while (list.IndexOfName(column) >= 0) list.Delete(list.IndexOfName(column));
    }
    SetStringsValue(list, "DocumentState", "NIL");
    const std::string change = form.Values("ChangeDocumentState");
    // A draft is written as a draft: a converted offer's row may still say Open.
    if (change == "Draft" || (wasDraft && change.empty())) SetStringsValue(list, "DocumentState", "Draft");
    if (change == "Open") {
        RefuseReopeningSettled(db, form);
        SetStringsValue(list, "DocumentState", "Open");
        draft = false;
        // A document that is already final keeps its number; only its state changes.
        if (wasDraft) GiveFinalNumber(list);
    }
    if (draft) SetStringsValue(list, "DocumentNumber", DraftNumber(list, form.Values("DocumentNumber")));
    // What remains of a final document is only worth writing onto that document.
    if (!wasDraft && RecordNumberOf(list.Values("ID")) == 0) throw base::Exception(kDocumentMissing);
    const std::int64_t result = draft || RecordNumberOf(list.Values("ID")) == 0
                                    ? db.SaveSettings(list, "Documents", false, "")
                                    : db.UpdateSettings(list, "Documents");
    transaction.Commit();
    return result;
}

}  // namespace

bool DocumentEditRoute(TRequest& r) {
    if (!r.QueryParams.Empty()) {
        std::int64_t id = RecordNumberOf(r.QueryParams.Values("ID"));
        return id ? ShowEditPage(r, id) : false;
    }
    std::string errorText;
    std::int64_t result = 0;
    try {
        result = SaveDocument(r.FormParams);
    } catch (const std::exception& error) {
        errorText = UserErrorText(error);
        result = 0;
    }
    if (result >= 1) {
        PageReply(r, "list.html", &r.QueryParams, kSaved, mkSuccess,
                  {TStringValue("SearchWord", std::to_string(result)),
                   TStringValue("showDocumentType", r.FormParams.Values("DocumentType"))});
        return false;
    }
    std::string message = kNotSaved;
    if (!errorText.empty()) message += "<br>" + errorText;
    PageReply(r, "/documentedit.html", &r.FormParams, message, mkError);
    ReplacePlaceholders(r.Body, r.FormParams);
    return false;
}

}  // namespace kv::appdata
