#pragma once

#include <string>
#include <vector>

#include "base/shared_records.h"
#include "base/string_list.h"

namespace kv::appdata {

// One list of columns of a server-side table: db is the SQL expression, dt the key in reply rows.
using TColumnMapping = std::vector<base::TDatatablesHelperObject>;
// A mapping from (db, dt) pairs.
TColumnMapping MakeMapping(std::initializer_list<std::pair<const char*, const char*>> columns);
// The page's columns (for ordering and searching): the select mapping from entry first on.
TColumnMapping PageColumns(const TColumnMapping& selectColumns, std::size_t first);

// "LIMIT start, length" when start is given and length is not -1; else empty.
std::string BuildLimitClause(const base::TStringList& params);
// "ORDER BY ..." of the orderings on orderable columns; expressions come only from searchColumns.
std::string BuildOrderByClause(const base::TStringList& params, const TColumnMapping& searchColumns);
// "WHERE ..." of the global and the per-column searches; every search text goes to binds as
// "%text%", in the order of the "?" marks. With a recordNumberColumn (SQL of the caller's own), a
// global search made only of digits also finds the row whose record number is exactly that text.
std::string BuildWhereClause(const base::TStringList& params, const TColumnMapping& searchColumns,
                             std::vector<std::string>& binds, const std::string& recordNumberColumn = {});

// One page of a server-side table as the widget's JSON reply (plain ASCII).
// extraCondition limits the page and the filtered count, baseCondition also the total count; both
// are SQL of the caller's own. Outside values enter baseCondition as "?" marks, bound to baseBinds
// in order; extraCondition takes none. recordNumberColumn as for BuildWhereClause.
std::string DataTablesQuery(const base::TStringList& params, const std::string& tableName,
                            const std::string& countColumn, const TColumnMapping& selectColumns,
                            const TColumnMapping& searchColumns, const std::string& extraCondition,
                            const std::string& joinClause, const std::string& baseCondition,
                            const std::vector<std::string>& baseBinds = {},
                            const std::string& recordNumberColumn = {});

// The list endpoints; they read only the GET parameters.
std::string AjaxBuyersList(const base::TStringList& queryParams);
std::string AjaxProductsList(const base::TStringList& queryParams);
std::string AjaxGetBuyersFields(const base::TStringList& queryParams);
std::string AjaxGetProductsFields(const base::TStringList& queryParams);

}  // namespace kv::appdata
