// The buyers and products lists and field lists as server-side table pages.
#include <charconv>

#include <nlohmann/json.hpp>

#include "appdata/app_services.h"
#include "appdata/datatables.h"
#include "appdata/db_handler.h"
#include "base/name_value_lists.h"

namespace kv::appdata {

using base::TStringList;

namespace {

using TJson = nlohmann::ordered_json;

// The connection of one list request, handed back also on failure.
class TListConnection {
public:
    explicit TListConnection(TDbHandler& handler)
        : FHandler(handler), FConnection(handler.GetDatabaseFromPool()) {
        // The destructor does not run when the constructor throws, so a null connection is never
        // handed back to the pool.
        if (!FConnection) throw EDbHandlerError("Die Projektdatenbank ist nicht geöffnet.");
    }
    ~TListConnection() { FHandler.ReleaseDatabaseToPool(FConnection); }
    // The reference must not outlive this object, which returns the connection when it is
    // destroyed.
    db::TSQLDatabase& Db() const { return *FConnection->Database(); }

private:
    TDbHandler& FHandler;
    db::TDatabaseFromPoolClass* FConnection;
};

// The request's counter is sent back as a number that was parsed, not as the text received: "7"
// stays "7", while "7x" or a missing value becomes "0".
std::string DrawText(const TStringList& params) {
    std::string draw = base::GetStringsValue(params, "draw");
    int value = 0;
    auto [end, error] = std::from_chars(draw.data(), draw.data() + draw.size(), value);
    return std::to_string(error == std::errc() && end == draw.data() + draw.size() ? value : 0);
}

std::string AsciiJson(const TJson& value) {
    return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

std::int64_t Count(db::TSQLDatabase& db, const std::string& sql, const db::TSQLBindValues& binds) {
    auto table = db.GetTable(sql, binds);
    return table->Eof() ? 0 : table->FieldAsInt64(0);
}

// Describes the columns of a table as rows of a list. It reads only "draw" from the parameters:
// there is no paging or search, so both counts equal the number of rows.
TJson FieldList(const TStringList& params, const std::string& tableName, const std::string& nameColumn) {
    TJson rows = TJson::array();
    {
        // The inner block gives the connection back before the reply is put together.
        TListConnection connection(Main().DbHandler());
        int position = 0;
        for (const auto& column : connection.Db().GetDefinedFieldsWithOutType(tableName, false)) {
            // Skipped columns do not advance the position, so the row ids run 1, 2, 3 without
            // gaps.
            if (column == "ID" || column == "iLastUpdate") continue;
            ++position;
            rows.push_back({{"DT_RowId", std::to_string(position)},
                            {"0", column},
                            {"1", ""},
                            {"mandatory", column == nameColumn ? "1" : "0"}});
        }
    }
    std::string count = std::to_string(rows.size());
    return {{"draw", DrawText(params)}, {"recordsTotal", count}, {"recordsFiltered", count}, {"data", rows}};
}

}  // namespace

// Runs three statements on one connection: the page itself, the number of rows that match the
// search, and the number of rows without it. The connection goes back to the pool on every way
// out, also when a statement throws.
std::string DataTablesQuery(const TStringList& params, const std::string& tableName,
                            const std::string& countColumn, const TColumnMapping& selectColumns,
                            const TColumnMapping& searchColumns, const std::string& extraCondition,
                            const std::string& joinClause, const std::string& baseCondition,
                            const std::vector<std::string>& baseBinds,
                            const std::string& recordNumberColumn) {
    TListConnection connection(Main().DbHandler());
    db::TSQLDatabase& db = connection.Db();

    std::string limit = BuildLimitClause(params);
    std::string orderBy = BuildOrderByClause(params, searchColumns);
    std::vector<std::string> searchTexts;
    std::string where = BuildWhereClause(params, searchColumns, searchTexts, recordNumberColumn);
    // The parentheses keep an OR inside a condition from weakening the others. The base condition
    // is added last, after the search terms and the extra condition, and the binds below rely on
    // that.
    for (const std::string* condition : {&extraCondition, &baseCondition})
        if (!condition->empty()) where += (where.empty() ? " WHERE " : " AND ") + ("(" + *condition + ")");
    db::TSQLBindValues binds, baseOnly;
    // Values are bound in the order of their marks: first the searches, then the base condition.
    // With two search terms and one base value, the base value is the third bind. The total count
    // contains only the base marks and therefore gets a list of its own.
    for (const auto& text : searchTexts) db::AddSQLBindValue(binds, text);
    for (const auto& value : baseBinds) {
        db::AddSQLBindValue(binds, value);
        db::AddSQLBindValue(baseOnly, value);
    }

    std::string selectList;
    for (std::size_t i = 0; i < selectColumns.size(); ++i)
        selectList += (i ? ", " : "") + selectColumns[i].db + " AS \"" + selectColumns[i].dt + "\"";

    TJson rows = TJson::array();
    {
        // The block ends the page statement before the two counts run on the same connection.
        auto table = db.GetTable("SELECT " + selectList + " FROM " + tableName + " " + joinClause + " " +
                                     " " + where + " " + orderBy + " " + limit,
                                 binds);
        for (; !table->Eof(); table->Next()) {
            TJson row = TJson::object();
            // Keys are assigned by position, which works because the select list was built from
            // the same mapping in the same order. NULL becomes an empty string, so every cell of
            // the reply is text.
            for (std::uint32_t i = 0; i < table->ColCount(); ++i)
                row[selectColumns[i].dt] =
                    table->FieldIsNull(i) ? std::string() : table->FieldAsWideString(i);
            rows.push_back(std::move(row));
        }
    }
    // Uses the same condition and binds as the page but no limit: with 35 matches and a page of 10
    // it answers 35.
    const std::int64_t filtered = Count(
        db, "SELECT COUNT(" + countColumn + ") FROM " + tableName + " " + joinClause + " " + where, binds);
    // Leaves out the searches and the extra condition, so this number stays the same while the
    // user types a search.
    const std::int64_t total =
        Count(db,
              "SELECT COUNT(" + countColumn + ") FROM " + tableName + " " + joinClause + " " +
                  (baseCondition.empty() ? std::string() : " WHERE " + baseCondition),
              baseOnly);

    // The ordered JSON type keeps the members in the order written here. The counts are sent as
    // strings, as in the field lists.
    TJson reply = {{"draw", DrawText(params)},
                   {"recordsTotal", std::to_string(total)},
                   {"recordsFiltered", std::to_string(filtered)},
                   {"data", std::move(rows)}};
    return AsciiJson(reply);
}

std::string AjaxBuyersList(const TStringList& queryParams) {
    static const TColumnMapping select = MakeMapping({{"ID", "DT_RowId"},
                                                      {"BuyerName", "0"},
                                                      {"BuyerId", "1"},
                                                      {"BuyerStreet", "2"},
                                                      {"BuyerPostcode", "3"},
                                                      {"BuyerCity", "4"},
                                                      {"BuyerCountry", "5"}});
    // Built from the select mapping, so it has to follow it. Dropping ID makes index 0 BuyerName,
    // in line with the key "0" above; a new column has to keep index and key in step.
    static const TColumnMapping search = PageColumns(select, 1);
    return DataTablesQuery(queryParams, "Buyers", "ID", select, search, "", "", "");
}

std::string AjaxProductsList(const TStringList& queryParams) {
    static const TColumnMapping select = MakeMapping({{"ID", "DT_RowId"},
                                                      {"ProductName", "0"},
                                                      {"ProductId", "1"},
                                                      {"ProductPrice", "2"},
                                                      {"ProductDescription", "3"}});
    // Here too the ID is only selected, as the row id, and can be neither searched nor sorted by
    // the page.
    static const TColumnMapping search = PageColumns(select, 1);
    return DataTablesQuery(queryParams, "Products", "ID", select, search, "", "", "");
}

// BuyerName is the one field that gets "mandatory" = "1"; the others get "0".
std::string AjaxGetBuyersFields(const TStringList& queryParams) {
    return AsciiJson(FieldList(queryParams, "Buyers", "BuyerName"));
}

std::string AjaxGetProductsFields(const TStringList& queryParams) {
    return AsciiJson(FieldList(queryParams, "Products", "ProductName"));
}

}  // namespace kv::appdata
