// The documents of a period, type and state as a server-side table page.
#include "appdata/documents_list.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "appdata/app_services.h"
#include "appdata/base64.h"
#include "appdata/datatables.h"
#include "appdata/db_handler.h"
#include "base/name_value_lists.h"

namespace kv::appdata {

using base::TStringList;

namespace {

int CurrentYear() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// A filter value from the query, or its default (written back into the query).
std::string Filter(TStringList& params, const std::string& name, const std::string& fallback) {
    std::string value = base::GetStringsValue(params, name);
    if (value.empty()) {
        value = fallback;
        base::SetStringsValue(params, name, value);
    }
    return value;
}

// The last reminder's date, once a document was reminded. Opening a document writes its due date
// there, so that date alone names no reminder: it shows while the document is in a reminder state,
// or when a reminder moved it away from the due date (a reminded invoice paid later).
constexpr const char* kLastReminderShown =
    "(CASE WHEN DocumentState IN ('Reminder', 'Reminder1', 'Reminder2', 'Reminder3', 'DebtCollection', "
    "'ReminderNotice', 'Irrecoverable') OR (DocumentState <> 'Draft' AND DocumentDueDateLastReminder <> "
    "DocumentDueDate) THEN DocumentDueDateLastReminder ELSE '' END)";

}  // namespace

std::string AjaxDocumentsList(TStringList& queryParams) {
    const std::string year = std::to_string(CurrentYear());
    const std::string start = Filter(queryParams, "viewStartDate", year + "-01-01");
    const std::string end = Filter(queryParams, "viewEndDate", year + "-12-31");
    const std::string type = Filter(queryParams, "viewDocumentType", "Invoice");
    const std::string state = Filter(queryParams, "viewDocumentState", "all");

    // The filters come from the page's query: each enters the condition as a bound value.
    std::vector<std::string> binds{start, end, type};
    std::string condition = "((DocumentDate>=? AND DocumentDate<=?) AND DocumentType=?";
    if (state != "all") {
        condition += " AND DocumentState=?";
        binds.push_back(state);
    }
    condition += ")";

    static const TColumnMapping select = MakeMapping({{"Documents.ID", "DT_RowId"},
                                                      {"DocumentCurrency", "DocumentCurrency"},
                                                      {"BuyerReferenceRouteId", "BuyerReferenceRouteId"},
                                                      {"DocumentDate", "0"},
                                                      {"DocumentNumber", "1"},
                                                      {"BuyerId", "2"},
                                                      {"DocumentBuyersVisibleName", "3"},
                                                      {"DocumentTotalAmount", "4"},
                                                      {"DocumentTotalAmountPaid", "5"},
                                                      {"DocumentDueDate", "6"},
                                                      {kLastReminderShown, "7"},
                                                      {"DocumentState", "8"}});
    // The page columns are the numbered reply keys.
    static const TColumnMapping search = PageColumns(select, 3);
    return DataTablesQuery(queryParams, "Documents", "Documents.ID", select, search, "",
                           "LEFT JOIN Buyers ON Documents.DocumentBuyersID=Buyers.ID", condition, binds,
                           "Documents.ID");
}

std::string GetBuyerSnapshot(std::int64_t id) {
    // Record number 0 would read every row of the table: an id that can name no buyer copies none.
    if (id < 1) return Base64EncodeString("[]");
    std::string json = Main().DbHandler().GetAllFromTableAsJSON("Buyers", id);
    // The buyer's own row id travels as the document's buyer reference.
    for (std::size_t at = 0; at + 5 <= json.size(); ++at) {
        if (json[at] == '"' && (json[at + 1] == 'i' || json[at + 1] == 'I') &&
            (json[at + 2] == 'd' || json[at + 2] == 'D') && json[at + 3] == '"' && json[at + 4] == ':') {
            json.replace(at, 5, "\"DocumentBuyersID\":");
            break;
        }
    }
    return Base64EncodeString(json);
}

std::string GetSellerSnapshot() {
    const nlohmann::ordered_json rows =
        SellerRowsWithoutMailAccount(Main().DbHandler().GetAllFromTableAsJSON("SellerSettings", 0));
    return Base64EncodeString(rows.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
}

nlohmann::ordered_json SellerRowsWithoutMailAccount(const std::string& json) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::parse(json, nullptr, false);
    if (!rows.is_array()) return nlohmann::ordered_json::array();
    for (auto& row : rows)
        if (row.is_object()) row.erase("CompanyEMailSettings");
    return rows;
}

}  // namespace kv::appdata
