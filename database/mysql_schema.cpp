// Schema look-ups and maintenance of a MySQL connection.
#include <algorithm>

#include "base/case_mapping.h"
#include "base/text_search.h"
#include "database/mysql_database.h"
#include "database/mysql_table.h"
#include "database/sql_text.h"

namespace kv::db {

namespace {

// Answers questions about tables, indexes and triggers by running SHOW statements and reading
// their rows. The central path goes from GetTableSQL, which fetches the CREATE TABLE text, to
// GetTableSQLDefinitionAsArray, which cuts it at the commas into column and key definitions. The
// schema edits rebuild tables from those pieces and from the statements GetTriggersForTable puts
// together. VACUUM and ANALYZETables commit first and then work on a list of table names.
int Count(const std::string& text, char c) {
    return static_cast<int>(std::count(text.begin(), text.end(), c));
}

// Cuts the text before its last ")" when it closes more parentheses than it opens.
void CutSurplusClosingParenthesis(std::string& text) {
    if (Count(text, ')') <= Count(text, '(')) return;
    text = Trim(text.substr(0, text.rfind(')')));
}

}  // namespace

// Without the backslash, order_items would also match a table named orderXitems. The result still
// has to go through quote before it enters a statement.
std::string TMySQLDatabase::LikePattern(const std::string& name) const {
    // A table name is no pattern: its "_" and "%" match only themselves.
    std::string pattern;
    for (char c : name) {
        if (c == '\\' || c == '_' || c == '%') pattern += '\\';
        pattern += c;
    }
    return pattern;
}

bool TMySQLDatabase::TableExists(const std::string& TableName) {
    // SHOW TABLES compares names by the server's rule for table names (lower_case_table_names).
    auto table = GetTable("SHOW TABLES LIKE " + quote(LikePattern(TableName)), true);
    return table->RowCount() > 0;
}

bool TMySQLDatabase::IndexExists(const std::string& TableName, const std::string& IndexName) {
    auto table = GetTable(
        "SHOW INDEX FROM " + TableName + " WHERE lower(Key_name) = " + quote(base::LowerCaseText(IndexName)),
        true);
    return table->RowCount() > 0;
}

// SHOW INDEX gives one row per indexed column, so an index over A and B comes back as "(A,B)". An
// empty result means there is no such index, and DropIndex relies on that.
std::string TMySQLDatabase::GetIndex(const std::string& TableName, const std::string& IndexName) {
    auto table = GetTable(
        "SHOW INDEX FROM " + TableName + " WHERE lower(Key_name) = " + quote(base::LowerCaseText(IndexName)),
        true);
    std::string columns;
    for (; !table->Eof(); table->Next()) {
        if (!columns.empty()) columns += ",";
        columns += table->GetFieldByNameW("Column_name");
    }
    return columns.empty() ? columns : "(" + columns + ")";
}

// A failed query, for instance on a missing table, ends in an empty text instead of an exception.
// Callers see it as a table without columns.
std::string TMySQLDatabase::GetTableSQL(const std::string& TableName) {
    try {
        auto table = GetTable("SHOW CREATE TABLE " + MySQLQuoteName(TableName), true);
        if (table->Eof() || table->ColCount() < 2) return {};
        std::string text = table->GetFieldsW(1);
        ReplaceAll(text, "\t", " ");
        return text;
    } catch (const std::exception&) {
        return {};
    }
}

// Indexes is emptied and refilled on each call; the columns are the return value. A piece whose
// first word holds a backtick is a column, and the rest, such as PRIMARY KEY, count as keys.
TDatabaseStringArray TMySQLDatabase::GetTableSQLDefinitionAsArray(const std::string& TableName,
                                                                  TDatabaseStringArray& Indexes) {
    std::string text = Trim(GetTableSQL(TableName));
    if (!text.empty() && !text.ends_with(";")) text += ";";
    TDatabaseStringArray pieces;
    DbSplitToStringArray(text, ",", pieces);
    TDatabaseStringArray columns;
    Indexes.clear();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string piece = ColumnDefinition(pieces[i]);
        std::string firstWord = Trim(FirstWord(piece));
        if (firstWord.empty()) continue;
        ReplaceAll(piece, "\r\n", " ");
        ReplaceAll(piece, "\n", " ");
        if (firstWord.find('`') != std::string::npos) {
            std::string column;
            for (char c : piece)
                if (c != '"' && c != '`') column += c;
            columns.push_back(column);
            continue;
        }
        // A key over several columns was cut at its own commas: "KEY `k` (`a`" and "`b`)" are
        // joined again until the parentheses balance. Left alone, the second piece would pass for
        // a column.
        if (Count(piece, '(') > Count(piece, ')')) {
            while (Count(piece, '(') != Count(piece, ')') && i + 1 < pieces.size())
                piece += "," + pieces[++i];
            ReplaceAll(piece, "\n", " ");
        }
        // The last key also carries the end of the table: "PRIMARY KEY (`ID`)) ENGINE=InnoDB;"
        // closes two parentheses but opens one, and is cut back to "PRIMARY KEY (`ID`)".
        CutSurplusClosingParenthesis(piece);
        Indexes.push_back(Trim(piece));
    }
    // In a table without keys the last column carries that end instead.
    if (!columns.empty()) CutSurplusClosingParenthesis(columns.back());
    return columns;
}

TDatabaseStringArray TMySQLDatabase::GetDefinedFieldsWithOutType(const std::string& TableName,
                                                                 TDatabaseStringArray& Indexes,
                                                                 bool PrefixTableName) {
    TDatabaseStringArray names;
    for (const std::string& column : GetTableSQLDefinitionAsArray(TableName, Indexes)) {
        std::string name = column.substr(0, column.find(' '));
        names.push_back(PrefixTableName ? TableName + "." + name : name);
    }
    return names;
}

// Each entry pairs the trigger's name with a complete CREATE TRIGGER statement. They must be
// fetched before the table is dropped, because MySQL drops its triggers with it.
TDatabaseFieldsArray TMySQLDatabase::GetTriggersForTable(const std::string& TableName) {
    TDatabaseFieldsArray triggers;
    // For triggers, LIKE is matched against the table's name, not the trigger's.
    auto table = GetTable("SHOW TRIGGERS LIKE " + quote(LikePattern(TableName)), true);
    for (; !table->Eof(); table->Next()) {
        std::string onTable = table->GetFieldByNameW("Table");
        if (base::LowerCaseText(onTable) != base::LowerCaseText(TableName)) continue;
        std::string name = table->GetFieldByNameW("Trigger");
        triggers.push_back({name, "CREATE TRIGGER " + name + " " + table->GetFieldByNameW("Timing") + " " +
                                      table->GetFieldByNameW("Event") + " ON " + onTable +
                                      "\r\nFOR EACH ROW " + table->GetFieldByNameW("Statement") + ";"});
    }
    return triggers;
}

// SHOW TABLES lists views as well, so they are counted too.
std::int64_t TMySQLDatabase::GetTableCount() {
    return GetTable("SHOW TABLES", true)->RowCount();
}

namespace {

// An empty name or "*" stands for all tables. Other names go in as a LIKE pattern without
// escaping, so "log%" selects several tables.
TDatabaseStringArray TableNames(TMySQLDatabase& db, const std::string& TableName) {
    std::string sql = "SHOW TABLES";
    if (!TableName.empty() && TableName != "*") sql += " LIKE " + db.quote(TableName);
    TDatabaseStringArray names;
    for (auto table = db.GetTable(sql, true); !table->Eof(); table->Next())
        names.push_back(table->GetFieldsW(0));
    return names;
}

}  // namespace

void TMySQLDatabase::VACUUM(const std::string& TableName) {
    Commit();
    // OPTIMIZE TABLE answers with a result set, which is why it runs through GetTable.
    for (const std::string& name : TableNames(*this, TableName))
        GetTable("OPTIMIZE TABLE " + MySQLQuoteName(name), true);
}

std::unique_ptr<TMySQLTable> TMySQLDatabase::ANALYZETables(const std::string& TableName) {
    Commit();
    return GetTable("ANALYZE TABLE " + JoinStringArray(TableNames(*this, TableName), ", ", "", 0), true);
}

}  // namespace kv::db
