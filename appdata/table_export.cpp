// A table of the project, or chosen columns and rows of it, written to a CSV or JSON file.
#include "appdata/table_export.h"

#include "appdata/ansi_file.h"
#include "appdata/base64.h"
#include "appdata/db_handler.h"
#include "appdata/db_lease.h"
#include "appdata/csv_formula_guard.h"
#include "appdata/text_replace.h"
#include "base/json_text.h"
#include "base/string_list.h"

namespace kv::appdata {

namespace {

// The requested columns that the table has, in the requested order and spelling.
std::vector<std::string> SelectedColumns(db::TSQLDatabase& db, const std::string& tableName,
                                         const std::string& fieldNamesCommaSeparated) {
    // Splits the request at commas and keeps each piece that matches a table column. An empty
    // request returns the table's own list. Names without a match are dropped silently, so the
    // result can be empty, and a name given twice stays twice.
    const db::TDatabaseStringArray columns = db.GetDefinedFieldsWithOutType(tableName, false);
    if (fieldNamesCommaSeparated.empty()) return {columns.begin(), columns.end()};
    std::vector<std::string> selected;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = fieldNamesCommaSeparated.find(',', start);
        // At the last name comma is npos, so the count is huge and substr stops at the end of the
        // text.
        const std::string name = fieldNamesCommaSeparated.substr(start, comma - start);
        for (const auto& column : columns)
            if (base::SameTextIgnoreCase(column, name)) {
                // The caller's spelling goes into the header line: asking for "buyerid" writes
                // "buyerid", whatever the table calls it.
                selected.push_back(name);
                break;
            }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return selected;
}

// Builds the header as well as the data lines. The header passes no flags, and any index past the
// end of guardFormulas counts as unguarded.
std::string JoinedFields(const std::vector<std::string>& fields, const std::vector<bool>& guardFormulas = {}) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i)
        line += (i ? "," : "") + CsvExportField(fields[i], i < guardFormulas.size() && guardFormulas[i]);
    return line + "\r\n";
}

bool IsNumberColumn(int fieldType) {
    return fieldType == db::ftInteger || fieldType == db::ftInt64 || fieldType == db::ftDouble ||
           fieldType == db::ftNumeric;
}


}  // namespace

std::string CsvExportField(std::string_view text, bool guardFormula) {
    // The guard goes in before the quotes are doubled and added, so it judges the text's own first
    // character: =A"1 becomes "'=A""1".
    return "\"" + ReplaceAll(guardFormula ? WithFormulaGuard(text) : std::string(text), "\"", "\"\"") + "\"";
}

void ExportTableAsCSV(TDbHandler& handler, const std::filesystem::path& fileName, const std::string& tableName,
                      const std::string& fieldNamesCommaSeparated, const std::string& where) {
    std::string csv = "\xEF\xBB\xBF";
    {
        // The lease ends with this block, before the file is written. The whole CSV is built in
        // memory first, so an exception from the query or a row skips the save.
        TDbLease lease(handler, db::opReading);
        const std::vector<std::string> columns = SelectedColumns(lease.Db(), tableName, fieldNamesCommaSeparated);
        // This line serves as SQL too, where its CR LF is just white space. With no columns the
        // SELECT list is empty and the query fails.
        const std::string header = JoinedFields(columns);
        csv += header;
        // The quoted names of the header are quoted identifiers as well.
        auto table = lease.Db().GetTable("SELECT " + header + " FROM " + tableName +
                                         (where.empty() ? "" : " WHERE " + where) + " ORDER BY ID");
        std::vector<std::string> fields(columns.size());
        std::vector<bool> guardFormulas(columns.size());
        // The SELECT lists the fields in the order of columns, so one index fits both.
        for (std::uint32_t i = 0; i < columns.size(); ++i) guardFormulas[i] = !IsNumberColumn(table->GetFieldType(i));
        for (; !table->Eof(); table->Next()) {
            for (std::uint32_t i = 0; i < columns.size(); ++i) {
                std::string value = table->FieldIsNull(i) ? std::string() : table->FieldAsWideString(i);
                if (columns[i] == "DocumentAsXML") value = Base64DecodeString(value);
                // Entities are decoded before JoinedFields applies the guard, so the formula check
                // sees the characters that end up in the file.
                fields[i] = HTMLEntityDecode(value);
            }
            csv += JoinedFields(fields, guardFormulas);
        }
    }
    SaveAnsiStringToFile(fileName, csv);
}

void ExportTableAsJSON(TDbHandler& handler, const std::filesystem::path& fileName, const std::string& tableName,
                       const std::string& fieldNamesCommaSeparated, const std::string& where) {
    // The argument is evaluated before the save starts, so a throwing query never reaches the
    // file.
    SaveAnsiStringToFile(fileName, handler.GetAllFromTableAsJSON(tableName, 0, fieldNamesCommaSeparated, where));
}

}  // namespace kv::appdata
