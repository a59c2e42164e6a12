// "/buyeredit.php" and "/productedit.php": the edit page of one buyer or product and its save.
#include "appdata/master_data_pages.h"

#include <vector>

#include "appdata/app_services.h"
#include "appdata/csv_import.h"
#include "appdata/db_handler.h"
#include "appdata/free_number.h"
#include "appdata/user_error_text.h"
#include "appdata/write_transaction.h"
#include "appdata/text_replace.h"
#include "appdata/text_values.h"
#include "base/name_value_lists.h"
#include "base/url_encoding.h"

namespace kv::appdata {

using base::TStringList;

namespace {

// What tells the buyer and the product pages apart.
struct TEditKind {
    const char* Table;
    const char* Page;          // page of the edit form
    const char* FailurePage;   // page of a failed save
    const char* NumberColumn;  // customer or article number, unique
    const char* NameColumn;    // search word of the list after a save
    const char* ListPath;
    const char* FromDocumentEditMessage;
    const char* FromNewMessage;  // null: there is no pop-up for new records of this kind
    std::vector<const char*> CheckBoxes;
    std::vector<const char*> NewRecordValues;
    const char* NameFromEditor;  // the field a new record takes from the document editor, or null
    const char* NumberMissing;
    const char* NumberTaken;  // %s: the number
    const char* Saved;
    const char* NotSaved;
};

const TEditKind kBuyer{"Buyers",
                       "buyeredit.html",
                       "/buyeredit.html",
                       "BuyerId",
                       "BuyerName",
                       "/buyerslist.php",
                       "_fromDocumentEdit:",
                       "_fromNewBuyer:",
                       {"BuyerActive", "BuyerContactNewsletter"},
                       {"BuyerActive=(bool)1", "BuyerPaymentDueDays=30"},
                       nullptr,
                       "Vergeben Sie eine eindeutige Kundennummer (BT-46), dies ist ein Pflichtfeld.",
                       "Ein Kunde mit der Kundenummer %s existiert bereits. Vergeben Sie eine eindeutige "
                       "Kundenummer (BT-46).",
                       "Der Kunde wurde erfolgreich gespeichert.",
                       "Der Kunde wurde NICHT erfolgreich gespeichert."};

const TEditKind kProduct{"Products",
                         "productedit.html",
                         "/productedit.html",
                         "ProductId",
                         "ProductName",
                         "/productslist.php",
                         "_fromDocumentProductEdit:",
                         nullptr,
                         {},
                         {},
                         "ProductName",
                         "Vergeben Sie eine eindeutige Artikelnummer, dies ist ein Pflichtfeld.",
                         "Ein Artikel mit der Artikelnummer %s existiert bereits. Vergeben Sie eine "
                         "eindeutige Artikelnummer.",
                         "Der Artikel wurde erfolgreich gespeichert.",
                         "Der Artikel wurde NICHT erfolgreich gespeichert."};

// Hidden field of the edit pages: the number the program offered a new record. When another user
// takes it before this one is saved, the save takes the next free number instead of failing.
constexpr const char* kProposedNumber = "ProposedNumber";

std::int64_t RecordNumber(const std::string& text) {
    return IntegerFromText(text, 0);
}

bool IsPopUp(const std::string& referer) {
    return referer == "_fromNew" || referer == "_fromDocumentEdit";
}

// Check boxes are shown from "(bool)<value>", which the page template turns into their state.
void MarkCheckBoxes(const TEditKind& kind, TStringList& values) {
    for (const char* box : kind.CheckBoxes)
        base::SetStringsValue(values, box, "(bool)" + base::GetStringsValue(values, box));
}

// The row as column=value entries; empty when there is none. Record number 0 reads the first row.
TStringList RowValues(const TEditKind& kind, std::int64_t id) {
    auto table = Main().DbHandler().GetAllFromTable(kind.Table, id);
    return table->Eof() ? TStringList() : *table->GetAsTStringList(0);
}

void ShowRecord(TRequest& r, const TEditKind& kind, TStringList values) {
    MarkCheckBoxes(kind, values);
    base::SetStringsValue(values, "referer", r.QueryParams.Values("referer"));
    PageReply(r, kind.Page, &values, GetPageMessage(r.QueryParams), GetPageMessageKind(r.QueryParams));
}

void ShowNewRecord(TRequest& r, const TEditKind& kind) {
    TStringList values;
    for (const char* value : kind.NewRecordValues) values.Add(value);
    const std::string number = FreeRecordNumber(Main().DbHandler(), kind.Table, kind.NumberColumn);
    base::SetStringsValue(values, kind.NumberColumn, number);
    base::SetStringsValue(values, kProposedNumber, number);
    const std::string referer = r.QueryParams.Values("referer");
    base::SetStringsValue(values, "referer", referer);
    // The document editor passes the name typed into a position.
    if (kind.NameFromEditor && referer == "_fromDocumentEdit")
        base::SetStringsValue(values, kind.NameFromEditor, r.QueryParams.Values(kind.NameFromEditor));
    PageReply(r, kind.Page, &values, GetPageMessage(r.QueryParams), GetPageMessageKind(r.QueryParams));
}

// Validates and writes the form; the record number, or 0 with the reason in error.
std::int64_t SaveRecord(TRequest& r, const TEditKind& kind, std::string& error) {
    TStringList& form = r.FormParams;
    for (const char* box : kind.CheckBoxes) {
        const std::string state = form.Values(box);
        if (state.empty()) base::SetStringsValue(form, box, "0");
        if (state == "on") base::SetStringsValue(form, box, "1");
    }
    try {
        TDbHandler& db = Main().DbHandler();
        std::string number = Trim(form.Values(kind.NumberColumn));
        if (number.empty()) throw base::Exception(kind.NumberMissing);
        // The check and the write share one write lock: no other program instance can take the
        // number in between.
        TWriteTransaction transaction(db);
        // A new record has no ID yet: then every row holding the number counts.
        const bool isNew = RecordNumber(form.Values("ID")) == 0;
        const std::string ownId = isNew ? "0" : form.Values("ID");
        if (db.ValueInTableExists(kind.Table, kind.NumberColumn, number, "ID", ownId)) {
            if (!isNew || number != Trim(form.Values(kProposedNumber)))
                throw base::Exception(ReplaceAll(kind.NumberTaken, "%s", number));
            number = FreeRecordNumber(db, kind.Table, kind.NumberColumn);
        }
        base::SetStringsValue(form, kind.NumberColumn, number);
        const std::int64_t id = db.SaveSettings(form, kind.Table, false, "");
        transaction.Commit();
        return id;
    } catch (const std::exception& e) {
        error = UserErrorText(e);
        return 0;
    }
}

bool EditRoute(TRequest& r, const TEditKind& kind) {
    if (!r.QueryParams.Empty() && RecordNumber(r.QueryParams.Values("ID")) >= 1) {
        ShowRecord(r, kind, RowValues(kind, RecordNumber(r.QueryParams.Values("ID"))));
        return true;
    }
    if (r.FormParams.Empty()) {
        try {
            ShowNewRecord(r, kind);
        } catch (const std::exception&) {
            // Best effort: without a page the host answers for the path itself.
        }
        return false;
    }
    if (r.FormParams.IndexOfName("editing") < 0) {
        std::string id = r.FormParams.Values("ID");
        if (id.empty()) id = r.FormParams.Values("id");
        TStringList values;
        try {
            values = RowValues(kind, RecordNumber(id));
        } catch (const std::exception&) {
        }
        ShowRecord(r, kind, std::move(values));
        return false;
    }

    std::string error;
    const std::int64_t id = SaveRecord(r, kind, error);
    const std::string referer = r.FormParams.Values("referer");
    if (id >= 1) {
        const std::string idText = std::to_string(id);
        if (referer == "list") {
            Redirect(r, RedirectURLToPath(kind.ListPath, true, kind.Saved) + "&ID=" + idText + "&SearchWord=" +
                            base::URLEncodeText(r.FormParams.Values(kind.NameColumn)));
            return false;
        }
        if (referer == "_fromNew" && kind.FromNewMessage) {
            ScriptReply(r, kind.FromNewMessage + idText);
            return true;
        }
        if (referer == "_fromDocumentEdit") {
            ScriptReply(r, kind.FromDocumentEditMessage + idText);
            return true;
        }
        Redirect(r, RedirectURL(r.URL, true, kind.Saved) + "&ID=" + idText);
        return false;
    }
    if (IsPopUp(referer)) {
        ErrorScriptReply(r, error);
        return true;
    }
    TStringList values = r.FormParams;
    MarkCheckBoxes(kind, values);
    PageReply(r, kind.FailurePage, &values, kind.NotSaved + (error.empty() ? "" : "<br>" + error), mkError);
    return false;
}

bool ImportRoute(TRequest& r, const char* page, const char* listPath,
                 bool (*import)(const TStringList&, std::string&)) {
    if (r.FormParams.Empty()) {
        PageReply(r, page, &r.FormParams,
                  "Es sind keine Daten für den Import verfügbar oder die Parameter sind unvollständig.", mkError);
        return true;
    }
    std::string message;
    const bool imported = import(r.FormParams, message);
    Redirect(r, RedirectURLToPath(listPath, imported, message));
    return false;
}

}  // namespace

bool BuyerEditRoute(TRequest& r) {
    return EditRoute(r, kBuyer);
}

bool ProductEditRoute(TRequest& r) {
    return EditRoute(r, kProduct);
}

bool BuyersImportRoute(TRequest& r) {
    return ImportRoute(r, "/buyers_import.html", "/buyerslist.php", ImportBuyersCSV);
}

bool ProductsImportRoute(TRequest& r) {
    return ImportRoute(r, "/products_import.html", "/productslist.php", ImportProductsCSV);
}

}  // namespace kv::appdata
