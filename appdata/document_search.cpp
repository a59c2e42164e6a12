// The document editor's search boxes and the host's look-up of one buyer or product.
#include "appdata/document_search.h"

#include "appdata/app_services.h"
#include "appdata/db_lease.h"
#include "appdata/document_routes.h"
#include "appdata/text_replace.h"
#include "base/message_box.h"
#include "base/name_value_lists.h"
#include "database/sql_table.h"

namespace kv::appdata {

using base::TStringList;

namespace {

struct TSearchMode {
    std::string Term;
    bool Active = false;  // false: nothing to search, the reply stays empty
    bool LookUp = false;  // reply with the first match's text only
    bool ById = false;
};

TSearchMode ReadSearchMode(const TStringList& queryParams) {
    TSearchMode mode;
    mode.Term = queryParams.Values("term");
    mode.Active = !mode.Term.empty() || queryParams.Values("_type") == "query";
    mode.LookUp = queryParams.Values("putinResponseHeaders") == "1";
    mode.ById = mode.LookUp || queryParams.Values("ID") == "find";
    return mode;
}

// " AND (c1 LIKE '%' || ? || '%' OR ...)" with the term bound once per column, or the id match.
std::string TermCondition(const TSearchMode& mode, const db::TDatabaseStringArray& columns,
                          const std::string& idColumn, db::TSQLBindValues& binds) {
    if (mode.Term.empty()) return {};
    if (mode.ById) {
        db::AddSQLBindValue(binds, mode.Term);
        return " AND (" + idColumn + "=?)";
    }
    std::string terms;
    for (const std::string& column : columns) {
        if (!terms.empty()) terms += " OR ";
        terms += column + " LIKE '%' || ? || '%'";
        db::AddSQLBindValue(binds, mode.Term);
    }
    return " AND (" + terms + ")";
}

// The reply of a finished query: the first row's text, or the rows as {"data":[...]} in ASCII.
// An empty result in look-up mode is the empty text. Values are stored HTML-encoded; the search
// boxes show them as text and the editor copies them into positions, so they travel as the text the
// user typed.
std::string ReplyOf(db::TSQLTable& table, const TSearchMode& mode) {
    if (mode.LookUp) return table.Eof() ? std::string() : HTMLEntityDecode(table.FieldAsWideString(1u));
    nlohmann::ordered_json reply = table.GetAsJSON("data", -1);
    for (auto& row : reply["data"])
        for (auto& value : row)
            if (value.is_string()) value = HTMLEntityDecode(value.get<std::string>());
    return reply.dump(-1, ' ', true);
}

void SetReplyHeaders(const std::string& reply, const TSearchMode& mode, TStringList& responseHeaders) {
    if (reply.empty()) return;
    base::SetStringsValue(responseHeaders, "Content-Type", "application/json; charset=UTF-8");
    if (mode.LookUp) base::SetStringsValue(responseHeaders, "text", reply);
}

// A comma and the column's text when it has one; nothing otherwise.
std::string CommaAndPartIfAny(const std::string& column) {
    return ", CASE WHEN " + column + " <> '' THEN concat(',', " + column + ") ELSE '' END";
}

std::string JoinFrom(const db::TDatabaseStringArray& columns, std::size_t first) {
    std::string joined;
    for (std::size_t i = first; i < columns.size(); ++i) joined += (joined.empty() ? "" : ",") + columns[i];
    return joined;
}

}  // namespace

std::string SearchBuyers(const TStringList& queryParams, TStringList& responseHeaders) {
    TSearchMode mode = ReadSearchMode(queryParams);
    if (!mode.Active) return {};
    TDbLease lease(Main().DbHandler(), db::opReading);
    db::TSQLDatabase& connection = lease.Db();
    db::TDatabaseStringArray columns = connection.GetDefinedFieldsWithOutType("Buyers", false);
    db::TSQLBindValues binds;
    // The display line joins the parts that are there, each once, so a missing street leaves the
    // postcode apart from the name. The name rides along on its own: it may hold a comma itself.
    std::string sql = "SELECT ID as id, concat(BuyerName" + CommaAndPartIfAny("BuyerStreet") +
                      CommaAndPartIfAny("BuyerPostcode") + CommaAndPartIfAny("BuyerCity") +
                      ") AS \"text\", BuyerName AS name FROM Buyers WHERE (BuyerName <> " +
                      connection.quote("") + " AND BuyerActive > 0)" + TermCondition(mode, columns, "ID", binds);
    std::string reply;
    try {
        auto table = connection.GetTable(sql, binds);
        reply = ReplyOf(*table, mode);
    } catch (const std::exception&) {
        // The search box shows no candidates; it asks again with the next key stroke.
        return {};
    }
    SetReplyHeaders(reply, mode, responseHeaders);
    return reply;
}

std::string SearchProducts(const TStringList& queryParams, TStringList& responseHeaders) {
    TSearchMode mode = ReadSearchMode(queryParams);
    if (!mode.Active) return {};
    TDbLease lease(Main().DbHandler(), db::opReading);
    db::TSQLDatabase& connection = lease.Db();
    db::TDatabaseStringArray productColumns = connection.GetDefinedFieldsWithOutType("Products", true);
    db::TDatabaseStringArray taxColumns = connection.GetDefinedFieldsWithOutType("Taxes", true);
    db::TSQLBindValues binds;
    std::string sql = "SELECT Products.ID AS id, ProductName AS \"text\", " + JoinFrom(productColumns, 1) +
                      ", " + JoinFrom(taxColumns, 1) +
                      " FROM Products LEFT JOIN Taxes ON Products.ProductTaxes_Name=Taxes.TaxName WHERE 1 " +
                      TermCondition(mode, productColumns, "Products.ID", binds);
    std::string reply;
    try {
        auto table = connection.GetTable(sql, binds);
        // An id without a product is an ordinary answer of the look-up: nothing found.
        reply = ReplyOf(*table, mode);
    } catch (const std::exception& error) {
        base::ShowMsgBox(error.what(), "Kalvora", base::mtError, base::mbOK);
        return {};
    }
    SetReplyHeaders(reply, mode, responseHeaders);
    return reply;
}

bool SearchBuyerRoute(TRequest& r) {
    r.Body = SearchBuyers(r.QueryParams, r.ResponseHeaders);
    return false;
}

bool SearchProductRoute(TRequest& r) {
    r.Body = SearchProducts(r.QueryParams, r.ResponseHeaders);
    return false;
}

}  // namespace kv::appdata
