// Schema look-ups of an SQLite connection, read from its catalogue sqlite_master.
#include <memory>

#include "base/case_mapping.h"
#include "base/text_search.h"
#include "database/sqlite_database.h"
#include "database/sqlite_table.h"
#include "database/sql_text.h"

namespace kv::db {

namespace {

// Names are bound, never pasted into the catalogue query, so a quote in a name cannot change it.
std::unique_ptr<TSQLiteTable> CatalogueQuery(TSQLiteDatabase& db, const std::string& sql, const std::string& name) {
    // The queries compare with lower(name), so the argument has to be lowered as well; otherwise a
    // name given with capitals would find nothing.
    TSQLBindValues values;
    AddSQLBindValue(values, base::LowerCaseText(name));
    return db.GetTable(sql, values, true);
}

// sqlite_master lists permanent objects. A table made with CREATE TEMPORARY TABLE stands in
// sqlite_temp_master, so these queries do not see it.
const char* const kTableQuery = "select [sql] from sqlite_master where [type] = 'table' and lower(name) = ? ";
const char* const kIndexQuery = "select [sql] from sqlite_master where [type] = 'index' and lower(name) = ? ";

// Replaces the first occurrence of word (any letter case) by replacement.
std::string ReplaceFirstIgnoreCase(const std::string& text, const std::string& word, const std::string& replacement) {
    // The position counts from 1, and 0 means not found. In "CREATE INDEX X" the word " INDEX " is
    // found at 7, so the first 6 characters, "CREATE", stay in front of the replacement.
    int at = base::PosIgnoreCase(word, text);
    if (at == 0) return text;
    return text.substr(0, static_cast<std::size_t>(at - 1)) + replacement +
           text.substr(static_cast<std::size_t>(at - 1) + word.size());
}

// Gives name and CREATE text of a table's indexes or triggers. The condition sql<>'' leaves out
// the indexes SQLite makes itself for UNIQUE and PRIMARY KEY, whose text is NULL; they come back
// with the table.
TDatabaseFieldsArray EntriesForTable(TSQLiteDatabase& db, const char* type, const std::string& tableName,
                                     const std::string& keyword) {
    auto table = CatalogueQuery(db,
                                std::string("SELECT name, [sql] FROM sqlite_master WHERE [type] = '") + type +
                                    "' AND lower(tbl_name) = ? AND sql<>'' ",
                                tableName);
    TDatabaseFieldsArray result;
    for (; !table->Eof(); table->Next()) {
        // Makes the text repeatable: "CREATE UNIQUE INDEX A ON T(x)" becomes "CREATE UNIQUE INDEX
        // IF NOT EXISTS A ON T(x)". The blanks around the keyword keep it from matching inside a
        // longer word.
        result.push_back({table->FieldAsWideString(0),
                          ReplaceFirstIgnoreCase(table->FieldAsWideString(1), " " + keyword + " ",
                                                 " " + keyword + " IF NOT EXISTS ")});
    }
    return result;
}

}  // namespace

bool TSQLiteDatabase::TableExists(const std::string& TableName) {
    return !CatalogueQuery(*this, kTableQuery, TableName)->Eof();
}

bool TSQLiteDatabase::IndexExists(const std::string& IndexName) {
    return !CatalogueQuery(*this, kIndexQuery, IndexName)->Eof();
}

std::string TSQLiteDatabase::GetTableSQL(const std::string& TableName) {
    auto table = CatalogueQuery(*this, kTableQuery, TableName);
    if (table->Eof()) return {};
    std::string sql = table->FieldAsWideString(0);
    // Code that takes the text apart looks for a blank after a column name, so a tab there would
    // hide the column. An unknown table gives an empty string.
    ReplaceAll(sql, "\t", " ");
    return sql;
}

std::string TSQLiteDatabase::GetIndexSQL(const std::string& IndexName) {
    auto table = CatalogueQuery(*this, kIndexQuery, IndexName);
    return table->Eof() ? std::string() : table->FieldAsWideString(0);
}

TDatabaseFieldsArray TSQLiteDatabase::GetIndexNamesForTable(const std::string& TableName) {
    return EntriesForTable(*this, "index", TableName, "INDEX");
}

TDatabaseFieldsArray TSQLiteDatabase::GetTriggersForTable(const std::string& TableName) {
    return EntriesForTable(*this, "trigger", TableName, "TRIGGER");
}

TDatabaseStringArray TSQLiteDatabase::GetDefinedFieldsWithType(const std::string& TableName) {
    std::string sql = Trim(GetTableSQL(TableName));
    TDatabaseStringArray result;
    if (sql.empty()) return result;
    if (sql.back() != ';') sql += ";";
    TDatabaseStringArray pieces;
    DbSplitToStringArray(sql, ",", pieces);
    for (std::string piece : pieces) {
        piece = ColumnDefinition(piece);
        std::string firstWord = FirstWord(piece);
        // A table-level PRIMARY KEY clause is a piece of its own but no column.
        if (firstWord.empty() || base::UpperCaseText(firstWord) == "PRIMARY") continue;
        // AddField writes line breaks into its ALTER TABLE text. They become blanks because
        // GetDefinedFieldsWithOutType cuts the name at the first blank.
        ReplaceAll(piece, "\r\n", " ");
        ReplaceAll(piece, "\"", "");
        result.push_back(piece);
    }
    return result;
}

TDatabaseStringArray TSQLiteDatabase::GetDefinedFieldsWithOutType(const std::string& TableName, bool PrefixTableName) {
    TDatabaseStringArray result;
    for (const std::string& definition : GetDefinedFieldsWithType(TableName)) {
        // A column without a type has no blank; find then gives npos and the whole definition is
        // the name.
        std::string name = definition.substr(0, definition.find(' '));
        result.push_back(PrefixTableName ? TableName + "." + name : name);
    }
    return result;
}

std::int64_t TSQLiteDatabase::GetTableCount() {
    // count skips NULL, so this counts the catalogue entries that have a CREATE text, indexes and
    // triggers included.
    return GetTable("select count([sql]) from sqlite_master", true)->FieldAsInt64(0);
}

bool TSQLiteDatabase::CreateIndex(const std::string& IndexName, const std::string& TableName,
                                  const std::string& commadelimitedFields, bool Unique) {
    try {
        // The field list is pasted between the parentheses, so it may hold several columns. With
        // IF NOT EXISTS an index of that name is kept as it is, even over other columns, and the
        // result is still true.
        ExecSQL(std::string("CREATE ") + (Unique ? " UNIQUE " : "") + " INDEX IF NOT EXISTS " + IndexName + " ON [" +
                TableName + "](" + commadelimitedFields + ");");
    } catch (const std::exception& error) {
        // The rethrown error carries code 0; the cause survives only in the message.
        throw ESQLiteException(0, std::string("CREATE INDEX FAILED ") + error.what());
    }
    return true;
}

bool TSQLiteDatabase::DropIndex(const std::string& IndexName) {
    try {
        // A missing index counts as success, so true does not mean that something was dropped.
        ExecSQL("DROP INDEX IF EXISTS " + IndexName);
    } catch (const std::exception& error) {
        throw ESQLiteException(0, std::string("DROP INDEX FAILED ") + error.what());
    }
    return true;
}

bool TSQLiteDatabase::DropTable(const std::string& TableName) {
    try {
        ExecSQL("DROP TABLE IF EXISTS " + TableName);
    } catch (const std::exception& error) {
        throw ESQLiteException(0, std::string("DROP TABLE FAILED ") + error.what());
    }
    return true;
}

void TSQLiteDatabase::DropIndexes(const std::string& TableName) {
    // The list is complete before the first drop, so no catalogue query is open while the
    // catalogue changes.
    for (const TDatabaseFields& index : GetIndexNamesForTable(TableName)) {
        if (index.FieldName.empty()) continue;
        // An index that cannot be dropped is passed over so that the remaining ones still get
        // their turn.
        try {
            DropIndex(index.FieldName);
        } catch (const std::exception&) {
        }
    }
}

}  // namespace kv::db
