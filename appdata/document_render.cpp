// One document as a page for viewing, PDF printing and mails, by the seller's template.
#include "appdata/document_render.h"

#include <nlohmann/json.hpp>

#include "appdata/ansi_file.h"
#include "appdata/app_services.h"
#include "appdata/base64.h"
#include "appdata/db_handler.h"
#include "appdata/documents_list.h"
#include "appdata/page_template.h"
#include "base/name_value_lists.h"
#include "base/tag_blocks.h"
#include "base/text_encoding.h"
#include "base/text_search.h"
#include "database/sql_table.h"

namespace kv::appdata {

using base::SetStringsValue;

namespace {

constexpr const char* kGeneratorTag = "<document_generator>";

// The seller row as the document shows it, its key "ID" renamed so it cannot be taken for the
// document's own. The mail account, with its password, is no part of any document: the page, its
// source and whatever a template does with it never see it.
std::string SellerDataForDocument() {
    std::string json = Main().DbHandler().GetAllFromTableAsJSON("SellerSettings", 0, "", "");
    const std::string key = "\"id\":";
    int at = base::PosIgnoreCase(key, json);
    if (at) json.replace(static_cast<std::size_t>(at - 1), key.size(), "\"DocumentSellersID\":");
    return Base64EncodeString(SellerRowsWithoutMailAccount(json).dump());
}

// The settings page stores a template as the file's bytes read one by one as characters and then
// written as UTF-8; this undoes that. A template stored as plain UTF-8 comes back as it is.
std::string StoredTemplateText(const std::string& stored) {
    std::string text = Base64DecodeString(stored);
    bool lossless = true;
    std::string bytes = base::EncodeToCodePage(text, base::SystemCodePage, &lossless);
    return lossless ? base::AutoDecodeUTF8(bytes) : text;
}

}  // namespace

std::string RenderDocument(std::int64_t id, bool asDeliveryNote) {
    TDbHandler& db = Main().DbHandler();
    std::unique_ptr<base::TStringList> values = db.GetAllFromTable("Documents", id)->GetAsTStringList(0);
    if (asDeliveryNote && values->Values("DocumentType") == "Invoice")
        SetStringsValue(*values, "DocumentType", "DeliveryNote");
    SetStringsValue(*values, "DocumentSellersData", SellerDataForDocument());
    // A reminder asks for the fee of its level within the level's days, as its mail does.
    const std::string state = values->Values("DocumentState");
    SetStringsValue(*values, "ReminderLevelCharge", db.GetReminderLevelCharge(state));
    SetStringsValue(*values, "ReminderLevelDays", db.GetReminderLevelDays(state));

    const std::string defaultTemplate = LoadPageFile(Main().UIRootFolder() + "document_template.html");
    const std::string stored = db.GetSellerSetting("CompanyDocumentTemplate");
    std::string page = stored.empty() ? defaultTemplate : StoredTemplateText(stored);
    // The generator section always comes from the current UI files, the layout from the seller.
    page = base::ReplaceTagContent(page, kGeneratorTag, "",
                                   base::ExtractTagContent(defaultTemplate, kGeneratorTag));
    SetStringsValue(*values, "showDocumentAsHTMLPDF", "1");
    return ExpandPageTemplate({"name", "#", "."}, values.get(), page, "", mkNone);
}

}  // namespace kv::appdata
