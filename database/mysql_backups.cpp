// Rotating table backups, row copies and small server queries of a MySQL connection.
#include "database/mysql_database.h"
#include "database/mysql_table.h"

namespace kv::db {

namespace {

// MySQL allows 64 characters in a table name; BackupName measures against it in bytes.
constexpr std::size_t kMaxTableName = 64;

// Cuts from the front so that the number at the end survives: a 60-character table with "_backup1"
// makes 68, and the first 4 characters are dropped.
std::string BackupName(const std::string& table, int n) {
    std::string name = table + "_backup" + std::to_string(n);
    return name.size() > kMaxTableName ? name.substr(name.size() - kMaxTableName) : name;
}

// Whether backup holds the same rows as table: no row of either is missing in the other (every
// column compared, so a changed value counts as a difference).
bool SameRows(TMySQLDatabase& db, const std::string& table, const std::string& backup) {
    TDatabaseStringArray keys;
    TDatabaseStringArray columns = db.GetDefinedFieldsWithOutType(table, keys, false);
    for (std::string& column : columns) column = TMySQLDatabase::MySQLQuoteName(column);
    std::string all = JoinStringArray(columns, ", ", "", 0);
    // A row present once in each table forms a group of 2, while a row found once in only one of
    // them leaves a group of 1. One such group settles the answer, hence the LIMIT. GROUP BY puts
    // NULLs together, so equal rows with NULL columns still match.
    auto differing = db.GetTable("SELECT " + all + " FROM ( SELECT " + all + " FROM " + table +
                                     " UNION ALL SELECT " + all + " FROM " + backup + " ) tbl GROUP BY " +
                                     all + " HAVING COUNT(*) = 1 LIMIT 0, 1",
                                 true);
    return differing->RowCount() == 0;
}

}  // namespace

// Fills free backup names first, without comparing anything. Only when all are taken does it look
// for an unchanged backup, and failing that it replaces one. False means that no backup was made.
bool TMySQLDatabase::BackupDatabaseTable(const std::string& currentTableName, int MaxBackups) {
    if (MaxBackups <= 0) return false;
    const std::string& table = currentTableName;
    std::string target;
    // Takes the lowest free number: with 1 and 3 present and MaxBackups 3, the target is number 2.
    for (int n = 1; n <= MaxBackups && target.empty(); ++n)
        if (!TableExists(BackupName(table, n))) target = BackupName(table, n);
    if (target.empty()) {
        auto unchanged = [&](const std::string& backup) {
            // The structure is compared first because SameRows selects the table's columns by name
            // from the backup too, and the query would fail on a missing one.
            return CompareTableStructure(table, {backup}) && SameRows(*this, table, backup);
        };
        std::string oldest;
        base::TDateTime oldestTime = base::Now();
        for (int n = 1; n <= MaxBackups; ++n) {
            std::string backup = BackupName(table, n);
            auto status = GetTable("SHOW TABLE STATUS WHERE name = " + quote(backup), true);
            // A backup without a status row takes the oldest time so far, which is not earlier
            // than itself, so it cannot become the oldest.
            base::TDateTime created = status->Eof() ? oldestTime
                                                    : status->FieldAsDateTime(static_cast<std::uint32_t>(
                                                          status->GetFieldIndex("Create_time")));
            // A backup older than those before it becomes the candidate for replacement and is not
            // compared here; the last candidate is compared after the loop.
            if (created < oldestTime) {
                oldest = backup;
                oldestTime = created;
            } else if (unchanged(backup)) {
                return false;
            }
        }
        // No backup was created before the starting time, so number 1 is the one to replace.
        if (oldest.empty()) oldest = BackupName(table, 1);
        if (unchanged(oldest)) return false;
        // The name must be free before CREATE TABLE, and the drop comes only after the comparison
        // has shown that the backup differs.
        DropTable(oldest);
        target = oldest;
    }
    // LIKE carries over the column definitions and indexes in the same order, so the SELECT *
    // below fits column by column.
    ExecSQLDirect("CREATE TABLE " + target + " LIKE " + table);
    ExecSQLDirect("INSERT INTO " + target + " SELECT * FROM " + table);
    return true;
}

// The result is in the order of the backup numbers, not of age, and gaps in the numbering are
// skipped.
TMyBackupTablesArray TMySQLDatabase::ListBackUpDatabaseTables(const std::string& currentTableName,
                                                              int MaxBackups) {
    TMyBackupTablesArray backups;
    for (int n = 1; n <= MaxBackups; ++n) {
        std::string backup = BackupName(currentTableName, n);
        if (!TableExists(backup)) continue;
        auto status = GetTable("SHOW TABLE STATUS WHERE name = " + quote(backup), true);
        if (status->Eof()) continue;
        TMyBackupTables entry;
        entry.TableName = backup;
        entry.DateTime =
            status->FieldAsDouble(static_cast<std::uint32_t>(status->GetFieldIndex("Create_time")));
        backups.push_back(entry);
    }
    return backups;
}

bool TMySQLDatabase::CompareTableStructure(const std::string& TableName,
                                           const TDatabaseStringArray& TableNames) {
    if (!TableExists(TableName)) return false;
    auto reference = GetTable("SHOW COLUMNS FROM " + TableName, true);
    for (const std::string& other : TableNames) {
        if (!TableExists(other)) return false;
        auto columns = GetTable("SHOW COLUMNS FROM " + other, true);
        // Equal counts let the loop below step both results together and use one column index for
        // both.
        if (columns->RowCount() != reference->RowCount() || columns->ColCount() != reference->ColCount())
            return false;
        // The reference is read once and rewound for each table compared. Rows are matched by
        // position, so the same columns in another order count as a difference.
        reference->MoveFirst();
        for (; !columns->Eof(); columns->Next(), reference->Next())
            for (std::uint32_t c = 0; c < columns->ColCount(); ++c)
                if (columns->GetFieldsW(c) != reference->GetFieldsW(c)) return false;
    }
    return true;
}

bool TMySQLDatabase::CopyTableRecords(const std::string& fromTableName, const std::string& toTableName,
                                      bool RemoveExisting) {
    BeginTransaction();
    try {
        // DELETE can be rolled back; TRUNCATE would commit at once in MySQL and lose the old rows
        // if the copy failed.
        if (RemoveExisting) ExecSQLDirect("DELETE FROM " + MySQLQuoteName(toTableName));
        // With IGNORE, a row whose key is already in the target is skipped and the target's row
        // stays.
        ExecSQLDirect("INSERT IGNORE INTO " + MySQLQuoteName(toTableName) + " SELECT * FROM " +
                      MySQLQuoteName(fromTableName));
    } catch (...) {
        // The target keeps its rows: a delete without the copy is never committed.
        try {
            // An error from the rollback is swallowed so that the caller gets the one that stopped
            // the copy.
            Rollback();
        } catch (...) {
        }
        throw;
    }
    Commit();
    return true;
}

TDatabaseFieldsArray TMySQLDatabase::GetServerInfos(const TDatabaseStringArray& RequiredValues) {
    TDatabaseFieldsArray infos;
    if (!IsDatabaseOpen()) return infos;
    for (auto table = GetTable("SHOW VARIABLES LIKE \"%version%\";", true); !table->Eof(); table->Next()) {
        std::string name = table->GetFieldsW(0);
        // An empty RequiredValues lets every version variable through.
        if (!RequiredValues.empty() && !DbStringInArray(name, RequiredValues)) continue;
        infos.push_back({name, table->GetFieldsW(1)});
    }
    return infos;
}

std::unique_ptr<base::TStringList> TMySQLDatabase::ListDatabases() {
    auto names = std::make_unique<base::TStringList>();
    for (auto table = GetTable("SHOW DATABASES;", true); !table->Eof(); table->Next())
        names->Add(table->GetFieldsW(0));
    return names;
}

// Returns nothing but true, so a failure can reach the caller only as an exception.
bool TMySQLDatabase::UseDatabase(const std::string& DatabaseName) {
    ExecSQLDirect("USE " + DatabaseName);
    if (!FDatabaseName.empty()) CreateSpecialFunctions();
    return true;
}

bool TMySQLDatabase::DropDatabase(const std::string& DatabaseName) {
    try {
        ExecSQLDirect("DROP DATABASE " + DatabaseName);
    } catch (const std::exception& error) {
        // The error is raised again as EMySQLException with code 0; the cause survives only in the
        // text.
        throw EMySQLException(0, std::string("DROP DATABASE FAILED ") + error.what());
    }
    return true;
}

std::int64_t TMySQLDatabase::GetRecordCount(const std::string& TableName) {
    auto table = GetTable("SELECT COUNT(*) FROM " + MySQLQuoteName(TableName), true);
    return table->Eof() ? 0 : table->FieldAsInt64(0);
}

}  // namespace kv::db
