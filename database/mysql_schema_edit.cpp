// Schema editing of a MySQL connection: columns, table rebuilds, indexes and tables.
#include "base/case_mapping.h"
#include "base/string_list.h"
#include "database/mysql_database.h"
#include "database/mysql_table.h"
#include "database/sql_text.h"

namespace kv::db {

namespace {

// Changes the structure of MySQL tables, either with a single ALTER TABLE or by building a new
// table and moving the rows over. ExchangeFields and SortTableRandomly read triggers, columns and
// keys first, then hand them to RebuildTable with a copy statement of their own. That statement
// must name the same work table RebuildTable creates, so both sides derive it through
// WorkTableName. AsAlterTable puts the transaction and the error text around column edits and
// rebuilds; the index and table methods wrap their errors themselves.
constexpr std::size_t kMaxWorkTableName = 63;

// Apart from the two words this is a comparison of text, not of numbers: "1", "10" and "yes" are
// true, while "0", "-1" and an empty text are false.
bool DefaultIsTrue(const std::string& value) {
    std::string lower = base::LowerCaseText(value);
    if (lower == "true") return true;
    if (lower == "false") return false;
    return value >= "1";
}

// MySQL allows 64 characters in a table name. A table name of 60 characters makes 65 with "temp_"
// in front and is cut to 63.
std::string WorkTableName(const std::string& name) {
    return name.substr(0, kMaxWorkTableName);
}

}  // namespace

// Runs the work and commits, or throws with the prefix before the server's message; it does not
// return false. A transaction already open is used and ended here, together with the caller's
// earlier changes. MySQL commits by itself around CREATE, ALTER and DROP TABLE, so Rollback
// reaches only row changes made since the last of these.
template <typename Work>
bool TMySQLDatabase::AsAlterTable(const std::string& failurePrefix, Work work) {
    if (!fInTrans) BeginTransaction();
    try {
        work();
        Commit();
    } catch (const std::exception& error) {
        // A failing rollback must not replace the error that caused it.
        try {
            Rollback();
        } catch (...) {
        }
        throw EMySQLException(0, failurePrefix + error.what());
    }
    return true;
}

// FieldType alone picks the SQL type; the unnamed text parameter is ignored. An empty DefaultValue
// means no default for numbers, but an empty string for VARCHAR and 0 for booleans.
bool TMySQLDatabase::AddField(const std::string& TableName, const std::string& FieldName, const std::string&,
                              int FieldType, const std::string& DefaultValue, int OptStringFieldLength,
                              bool FIRST, const std::string& AFTER, bool useVarChar) {
    bool hasDefault = !DefaultValue.empty();
    auto varChar = [&](int length) {
        return "VARCHAR(" + std::to_string(length) + ") DEFAULT " + quote(DefaultValue) + " ";
    };
    std::string clause;
    switch (FieldType) {
        case ftInteger:
            clause = hasDefault
                         ? "INTEGER DEFAULT " +
                               std::to_string(static_cast<std::int32_t>(IntegerOrZero(DefaultValue))) + " "
                         : "INTEGER ";
            break;
        case ftDouble:
        case ftNumeric:
            clause = hasDefault ? "DOUBLE DEFAULT " + std::to_string(IntegerOrZero(DefaultValue)) + " "
                                : "DOUBLE ";
            break;
        case ftAnsiText:
        case 99:
            // Here a given length is enough for VARCHAR, while ftText also needs useVarChar. With
            // length 40 and useVarChar false, this case gives VARCHAR(40) and ftText gives
            // LONGTEXT. LONGTEXT goes without the default, since MySQL takes no literal default
            // for it.
            clause = OptStringFieldLength >= 1 ? varChar(OptStringFieldLength)
                     : useVarChar              ? varChar(255)
                                               : "LONGTEXT";
            break;
        case ftText:
            clause =
                !useVarChar ? "LONGTEXT" : varChar(OptStringFieldLength < 1 ? 255 : OptStringFieldLength);
            break;
        case ftBlob:
            clause = "BLOB DEFAULT NULL ";
            break;
        case ftInt64:
            clause = hasDefault ? "BIGINT DEFAULT " + std::to_string(IntegerOrZero(DefaultValue)) + " "
                                : "BIGINT ";
            break;
        case ftBoolean:
            clause = DefaultIsTrue(DefaultValue) ? "TINYINT(1) DEFAULT 1 " : "TINYINT(1) DEFAULT 0 ";
            break;
        case ftBlobSmall:
            clause = "TINYBLOB DEFAULT NULL ";
            break;
        case ftBlobMedium:
            clause = "MEDIUMBLOB DEFAULT NULL ";
            break;
        case ftBlobLarge:
            clause = "LONGBLOB DEFAULT NULL ";
            break;
        default:
            break;
    }
    std::string sql = "ALTER TABLE " + TableName + " ADD \r\n" + FieldName + " " + clause;
    // AFTER wins when both positions are given; with neither, the server appends the column at the
    // end.
    if (!AFTER.empty())
        sql += " AFTER " + AFTER;
    else if (FIRST)
        sql += " FIRST";
    sql += "\r\n";
    return AsAlterTable("ALTER TABLE FAILED ", [&] { ExecSQLDirect(sql); });
}

bool TMySQLDatabase::RemoveField(const std::string& TableName, const std::string& FieldName) {
    return AsAlterTable("ALTER TABLE FAILED ",
                        [&] { ExecSQLDirect("ALTER TABLE " + TableName + " DROP COLUMN " + FieldName); });
}

// CHANGE COLUMN wants the full definition again, so it is taken from the table's own text: for
// "Name varchar(50) DEFAULT NULL" everything behind the first blank is repeated after the new
// name.
bool TMySQLDatabase::RenameField(const std::string& TableName, const std::string& FieldNameOld,
                                 const std::string& FieldNameNew) {
    TDatabaseStringArray keys;
    TDatabaseStringArray columns = GetTableSQLDefinitionAsArray(TableName, keys);
    // The definition of a table that cannot be read comes back empty; this gives false rather than
    // an exception.
    if (columns.empty()) return false;
    std::string definition;
    for (const std::string& column : columns) {
        std::size_t blank = column.find(' ');
        if (base::LowerCaseText(column.substr(0, blank)) != base::LowerCaseText(FieldNameOld)) continue;
        definition = blank == std::string::npos ? std::string() : column.substr(blank + 1);
        break;
    }
    return AsAlterTable("ALTER TABLE FAILED ", [&] {
        ExecSQLDirect("ALTER TABLE " + TableName + " CHANGE COLUMN " + MySQLQuoteName(FieldNameOld) + " " +
                      MySQLQuoteName(FieldNameNew) + " " + definition);
    });
}

// Returns what follows CREATE TABLE or CREATE TEMPORARY TABLE, which lets both kinds share it.
// Finnodb_default_row_format indexes the formats array, so it must be 0 to 2 and keep that order.
std::string TMySQLDatabase::CreateTableText(const std::string& name, const TDatabaseStringArray& columns,
                                            const TDatabaseStringArray& keys) const {
    static const char* const formats[] = {"DYNAMIC", "COMPACT", "REDUNDANT"};
    std::string text = MySQLQuoteName(name) + "\r\n(" + Trim(JoinStringArray(columns, ",", "", 0) + "\r\n");
    if (!keys.empty()) text += ", " + JoinStringArray(keys, ", ", "", 0) + "\r\n";
    // The row format is the table's own, not a server-wide setting.
    return text + ") CHARSET=" + FCharset + " ROW_FORMAT=" + formats[Finnodb_default_row_format] + ";\r\n";
}

// The rows are copied before the old table is dropped, and only then is its name free for the
// rename. A work table left under the same name makes the first CREATE fail while the original is
// still untouched.
void TMySQLDatabase::RebuildTable(const std::string& TableName, const TDatabaseStringArray& columns,
                                  const TDatabaseStringArray& keys, const std::string& copyStatement,
                                  const TDatabaseFieldsArray& triggers) {
    std::string work = WorkTableName("temp_" + TableName);
    ExecSQLDirect("CREATE TABLE " + CreateTableText(work, columns, keys));
    ExecSQLDirect(copyStatement);
    ExecSQLDirect("DROP TABLE " + MySQLQuoteName(TableName));
    ExecSQLDirect("ALTER TABLE " + MySQLQuoteName(work) + " RENAME " + MySQLQuoteName(TableName) + ";");
    // The triggers come last because their statements name the table, which has its final name
    // only after the rename.
    for (const TDatabaseFields& trigger : triggers) {
        ExecSQLDirect("DROP TRIGGER IF EXISTS " + trigger.FieldName);
        ExecSQLDirect(trigger.FieldValue);
    }
}

// Columns that are not listed are left out of the new table, and their data goes with the old one.
// Listed names without a column are skipped.
bool TMySQLDatabase::ExchangeFields(const std::string& TableName, const TDatabaseStringArray& NewFieldNames) {
    TDatabaseFieldsArray triggers = GetTriggersForTable(TableName);
    TDatabaseStringArray keys;
    TDatabaseStringArray columns = GetTableSQLDefinitionAsArray(TableName, keys);
    // Each listed name takes the definition of its column; the list's order is the new order.
    base::TStringList order;
    for (const std::string& name : NewFieldNames) order.Add(name);
    // Slots follow the requested order: for the list A, ID and the columns "ID int", "A text",
    // slot 0 receives "A text" and slot 1 "ID int".
    std::vector<std::string> definitions(NewFieldNames.size());
    for (const std::string& column : columns) {
        int at = order.IndexOf(column.substr(0, column.find(' ')));
        if (at >= 0) definitions[static_cast<std::size_t>(at)] = column;
    }
    TDatabaseStringArray newColumns, newNames;
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        if (definitions[i].empty()) continue;
        newColumns.push_back(definitions[i]);
        newNames.push_back(definitions[i].substr(0, definitions[i].find(' ')));
    }
    std::string work = WorkTableName("temp_" + TableName);
    // The INSERT names no target columns, so the SELECT must list newNames in exactly the order of
    // newColumns.
    return AsAlterTable("ALTER TABLE FAILED ", [&] {
        RebuildTable(TableName, newColumns, keys,
                     "INSERT INTO " + MySQLQuoteName(work) + " SELECT " +
                         JoinStringArray(newNames, ", ", "", 0) + " FROM " + MySQLQuoteName(TableName),
                     triggers);
    });
}

// Copies the rows in random order without their ID, so the server assigns new IDs in that order.
// This needs an ID column that numbers itself.
bool TMySQLDatabase::SortTableRandomly(const std::string& TableName, const std::string& IDFieldName) {
    TDatabaseFieldsArray triggers = GetTriggersForTable(TableName);
    TDatabaseStringArray keys;
    TDatabaseStringArray columns = GetTableSQLDefinitionAsArray(TableName, keys);
    TDatabaseStringArray others;
    bool hasID = false;
    for (const std::string& column : columns) {
        std::string name = column.substr(0, column.find(' '));
        // The comparison is exact, so IDFieldName must have the same case as in the table
        // definition.
        if (name == IDFieldName)
            hasID = true;
        else
            others.push_back(name);
    }
    // Without its ID column the rows could not be numbered anew.
    if (!hasID) throw EMySQLException(0, "SORT TABLE FAILED Field \"" + IDFieldName + "\" not found");
    std::string work = WorkTableName("temp_" + TableName);
    std::string names = JoinStringArray(others, ", ", "", 0);
    return AsAlterTable("SORT TABLE FAILED ", [&] {
        RebuildTable(TableName, columns, keys,
                     "INSERT INTO " + MySQLQuoteName(work) + " (" + names + ") SELECT " + names + " FROM " +
                         MySQLQuoteName(TableName) + " ORDER BY RAND();",
                     triggers);
    });
}

// Copies the columns and keys of the source, not its rows. A name longer than 63 is cut, and later
// statements must use the cut name. On failure the rollback also ends a transaction the caller had
// open.
bool TMySQLDatabase::CreateTemporaryTable(const std::string& _TempTableName, const std::string& SrcTableName,
                                          const std::string&) {
    TDatabaseStringArray keys;
    TDatabaseStringArray columns = GetTableSQLDefinitionAsArray(SrcTableName, keys);
    try {
        ExecSQLDirect("CREATE TEMPORARY TABLE " +
                      CreateTableText(WorkTableName(_TempTableName), columns, keys));
    } catch (const std::exception& error) {
        try {
            Rollback();
        } catch (...) {
        }
        throw EMySQLException(0, std::string("CreateTemporaryTable FAILED ") + error.what());
    }
    return true;
}

// An index of the same name is replaced. A failure while dropping it arrives with both prefixes,
// "CREATE INDEX FAILED DROP INDEX FAILED".
bool TMySQLDatabase::CreateIndex(const std::string& IndexName, const std::string& TableName,
                                 const std::string& commadelimitedFields, bool Unique) {
    try {
        if (IndexExists(TableName, IndexName)) DropIndex(TableName, IndexName);
        ExecSQLDirect(std::string("CREATE ") + (Unique ? " UNIQUE " : "") + " INDEX " + IndexName + " ON " +
                      TableName + "(" + commadelimitedFields + ");");
    } catch (const std::exception& error) {
        throw EMySQLException(0, std::string("CREATE INDEX FAILED ") + error.what());
    }
    return true;
}

// A missing index counts as success, and GetIndex finds the name in any case.
bool TMySQLDatabase::DropIndex(const std::string& TableName, const std::string& IndexName) {
    try {
        if (!GetIndex(TableName, IndexName).empty())
            ExecSQLDirect("ALTER TABLE " + TableName + " DROP INDEX " + IndexName);
    } catch (const std::exception& error) {
        throw EMySQLException(0, std::string("DROP INDEX FAILED ") + error.what());
    }
    return true;
}

bool TMySQLDatabase::DropTable(const std::string& TableName) {
    try {
        ExecSQLDirect("DROP TABLE IF EXISTS " + TableName);
    } catch (const std::exception& error) {
        throw EMySQLException(0, std::string("DROP TABLE FAILED ") + error.what());
    }
    return true;
}

}  // namespace kv::db
