// The ordering, search and limit clauses of the server-side list tables, built from their parameters.
#include <algorithm>
#include <charconv>

#include "appdata/datatables.h"
#include "appdata/request_params.h"
#include "base/name_value_lists.h"

namespace kv::appdata {

using base::TStringList;

namespace {

// The value as an integer, fallback when it is no number.
int ToIntDef(const std::string& text, int fallback) {
    // The number counts only if it uses up the whole text: "12" gives 12, while "12a", " 5", "+5",
    // an empty text and a value too large for int give the fallback.
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() ? value : fallback;
}

const TStringList* PageColumn(const TStringList& params, int column) {
    return NestedList(NestedList(&params, "columns[]"), std::to_string(column));
}

// A column index taken from the request is used only when the mapping has such a column.
const base::TDatatablesHelperObject* MappingAt(const TColumnMapping& mapping, int index) {
    // The returned pointer leads into the mapping itself, so it is valid only as long as the
    // mapping lives unchanged.
    if (index < 0 || index >= static_cast<int>(mapping.size())) return nullptr;
    return &mapping[static_cast<std::size_t>(index)];
}

// The search text may be stored under "value" or "[value]"; the second name is tried only when the
// first gives nothing.
std::string ColumnSearchText(const TStringList* column) {
    const TStringList* search = NestedListAt(NestedList(column, "[search]"), 0);
    std::string value = ValueOf(search, "value");
    return value.empty() ? ValueOf(search, "[value]") : value;
}

// A sign, a blank or an empty text does not pass: "42" does, "-4" and "4 2" do not.
bool IsDigitsOnly(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? separator : "") + parts[i];
    return text;
}

}  // namespace

// The order of the pairs matters, since the column numbers of a request are positions in such a
// mapping.
TColumnMapping MakeMapping(std::initializer_list<std::pair<const char*, const char*>> columns) {
    TColumnMapping mapping;
    for (const auto& [db, dt] : columns) mapping.emplace_back(db, dt, "");
    return mapping;
}

// With first = 1 the leading ID entry drops out and page column 0 is the second select column. A
// first beyond the end gives an empty mapping instead of an invalid range.
TColumnMapping PageColumns(const TColumnMapping& selectColumns, std::size_t first) {
    return TColumnMapping(
        selectColumns.begin() + static_cast<std::ptrdiff_t>(std::min(first, selectColumns.size())),
        selectColumns.end());
}

// Both values pass through an integer, so no text of the request gets into the SQL: start=20 and
// length=10 give "LIMIT 20, 10", and start=abc counts as 0. A length that is no number acts like
// -1, which means no limit.
std::string BuildLimitClause(const TStringList& params) {
    std::string start = base::GetStringsValue(params, "start");
    int length = ToIntDef(base::GetStringsValue(params, "length"), -1);
    if (start.empty() || length == -1) return {};
    return "LIMIT " + std::to_string(ToIntDef(start, 0)) + ", " + std::to_string(length);
}

std::string BuildOrderByClause(const TStringList& params, const TColumnMapping& searchColumns) {
    const TStringList* orders = NestedList(&params, "order[]");
    if (!orders) return {};
    std::vector<std::string> terms;
    for (int k = 0; k < orders->Count(); ++k) {
        const TStringList* order = NestedListAt(orders, k);
        int column = ToIntDef(ValueOf(order, "[column]"), 0);
        const auto* mapping = MappingAt(searchColumns, column);
        // An ordering on an unknown or non-orderable column is skipped, and the remaining ones
        // still apply.
        if (!mapping || ValueOf(PageColumn(params, column), "[orderable]") != "true") continue;
        // Everything but "asc" sorts descending. Column 1 with "asc" in the buyers list gives
        // "ORDER BY BuyerId ASC".
        terms.push_back(mapping->db + " " + (ValueOf(order, "[dir]") == "asc" ? "ASC" : "DESC"));
    }
    return terms.empty() ? std::string() : "ORDER BY " + Join(terms, ", ");
}

// The binds of the global search come first, then those of the columns, as their marks do in the
// text. A caller that appends conditions has to append their values afterwards.
std::string BuildWhereClause(const TStringList& params, const TColumnMapping& searchColumns,
                             std::vector<std::string>& binds, const std::string& recordNumberColumn) {
    const TStringList* columns = NestedList(&params, "columns[]");
    const int columnCount = columns ? columns->Count() : 0;

    std::vector<std::string> globalTerms;
    std::string globalSearch = ValueOf(NestedList(&params, "search[]"), "value");
    if (!globalSearch.empty()) {
        for (int i = 0; i < columnCount; ++i) {
            const TStringList* column = PageColumn(params, i);
            // The column's "[data]" picks the mapping entry, not its position i; a value that is
            // no integer picks entry 0.
            const auto* mapping = MappingAt(searchColumns, ToIntDef(ValueOf(column, "[data]"), 0));
            if (!mapping || mapping->db.empty() || ValueOf(column, "[searchable]") != "true") continue;
            binds.push_back("%" + globalSearch + "%");
            globalTerms.push_back(mapping->db + " LIKE ?");
        }
        // After a save the list opens searched for the saved record's number, which no shown
        // column need contain.
        if (!recordNumberColumn.empty() && IsDigitsOnly(globalSearch)) {
            // This is an exact comparison without "%": 12 finds record 12 but not 112, and "012"
            // finds none.
            binds.push_back(globalSearch);
            globalTerms.push_back("CAST(" + recordNumberColumn + " AS TEXT) = ?");
        }
    }
    std::vector<std::string> columnTerms;
    for (int i = 0; i < columnCount; ++i) {
        const TStringList* column = PageColumn(params, i);
        const auto* mapping = MappingAt(searchColumns, ToIntDef(ValueOf(column, "[data]"), 0));
        std::string text = ColumnSearchText(column);
        if (!mapping || mapping->db.empty() || text.empty() || ValueOf(column, "[searchable]") != "true")
            continue;
        // The value and its "?" are added together, after all the checks, so a skipped column
        // cannot shift the later binds.
        binds.push_back("%" + text + "%");
        columnTerms.push_back(mapping->db + " LIKE ?");
    }

    // AND binds tighter than OR, so the global terms need their parentheses: (A LIKE ? OR B LIKE
    // ?) AND C LIKE ?. Without them a hit in A would bypass the column searches.
    std::string condition = globalTerms.empty() ? std::string() : "(" + Join(globalTerms, " OR ") + ")";
    if (!columnTerms.empty()) condition += (condition.empty() ? "" : " AND ") + Join(columnTerms, " AND ");
    return condition.empty() ? condition : "WHERE " + condition;
}

}  // namespace kv::appdata
