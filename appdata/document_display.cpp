// The routes that show one document and prepare its mail.
#include "appdata/app_services.h"
#include "appdata/db_handler.h"
#include "appdata/document_names.h"
#include "appdata/document_render.h"
#include "appdata/document_routes.h"
#include "appdata/document_values.h"
#include "appdata/documents_list.h"
#include "appdata/text_replace.h"
#include "base/name_value_lists.h"
#include "database/sql_table.h"

namespace kv::appdata {

using base::SetStringsValue;
using base::TStringList;

// Both parameters are checked before anything is rendered, so an incomplete query raises without
// touching the document. The final false lets later matching routes run after this one.
bool ShowDocumentRoute(TRequest& r) {
    const std::int64_t id = RecordNumberOf(r.QueryParams.Values("ID"));
    if (id == 0) throw base::Exception("No ID");
    const std::string type = r.QueryParams.Values("type");
    if (type.empty()) throw base::Exception("No type");
    // The delivery note is requested by the exact value "create"; another value such as "yes"
    // shows the document as it is.
    r.Body = RenderDocument(id, r.QueryParams.Values("DeliveryNote") == "create");
    if (type == "PDF") {
        // The page's form field CreatePDF tells its scripts to lay the document out for printing.
        const std::string field = "name=\"CreatePDF\"";
        // The value is inserted right behind the name attribute, giving name="CreatePDF"
        // value="1". A page without the field is returned unchanged.
        std::size_t at = r.Body.find(field);
        if (at != std::string::npos) r.Body.insert(at + field.size(), " value=\"1\"");
    } else {
        // Runs after rendering, so a document whose rendering throws is not marked as seen.
        Main().DbHandler().SetDocumentSeen(id);
    }
    return false;
}

// Without a usable record number it returns false and leaves Body alone; otherwise it fills the
// mail page and returns true, which ends the dispatch.
bool MailSendRoute(TRequest& r) {
    const std::int64_t id = RecordNumberOf(r.QueryParams.Values("ID"));
    if (r.QueryParams.Empty() || id == 0) return false;
    TDbHandler& db = Main().DbHandler();
    std::unique_ptr<TStringList> values = db.GetAllFromTable("Documents", id)->GetAsTStringList(0);
    const std::string type = values->Values("DocumentType");
    const std::string state = values->Values("DocumentState");
    for (const char* name : {"referer", "showDocumentType", "showDocumentState"})
        SetStringsValue(*values, name, r.QueryParams.Values(name));
    SetStringsValue(*values, "CompanyEMailSettings", db.GetSellerSetting("CompanyEMailSettings"));
    // The two lists pair up by position: DocumentType is matched with type, DocumentState with
    // state.
    SetStringsValue(
        *values, "DocumentTemplate",
        db.GetMailTemplateSetting("DocumentTemplate", {"DocumentType", "DocumentState"}, {type, state}));
    SetStringsValue(*values, "CompanySettings", GetSellerSnapshot());
    // The stored state selects the reminder level, so a document in state Reminder2 gets that
    // level's charge and days.
    SetStringsValue(*values, "ReminderLevelCharge", db.GetReminderLevelCharge(state));
    SetStringsValue(*values, "ReminderLevelDays", db.GetReminderLevelDays(state));

    PageReply(r, "mailedit.html", values.get(), GetPageMessage(r.QueryParams),
              GetPageMessageKind(r.QueryParams));
    // The placeholders are replaced in the finished page, so this has to follow PageReply, which
    // assigns Body. The number is stored text and therefore goes through StoredValueAsHtml.
    r.Body = ReplaceAll(r.Body, "@@DocumentType", DocumentTypeDisplayName(type));
    r.Body = ReplaceAll(r.Body, "@@DocumentState", DocumentStateDisplayName(state));
    r.Body = ReplaceAll(r.Body, "@@DocumentNumber", StoredValueAsHtml(values->Values("DocumentNumber")));
    return true;
}

}  // namespace kv::appdata
