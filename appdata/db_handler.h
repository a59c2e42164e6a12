#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "base/string_list.h"
#include "database/database_pool.h"
#include "database/sql_database.h"
#include "database/sql_table.h"

namespace kv::appdata {

using base::Exception;
KV_DECLARE_EXCEPTION(EDbHandlerError, Exception);

using TStringArray = std::vector<std::string>;

// The application database: the connection pool specialised for one project
// file. Opening a project (assigning DatabaseSettings) creates the missing
// tables, indexes and triggers, registers the date functions and fills empty
// lookup tables with their default rows; rows already in the file are never
// touched. The table routines take a connection for each call, or use the one
// of an open transaction bracket.
class TDbHandler : public db::TBaseDatabasePoolClass {
public:
    TDbHandler();
    ~TDbHandler() override;

    void CloseDatabase() override;

    bool AutoCreateBaseTables() const { return FAutoCreateBaseTables; }
    void SetAutoCreateBaseTables(bool value) { FAutoCreateBaseTables = value; }

    // --- Connections and the transaction bracket ---
    // The locked connection, else one taken for reading; give it back with
    // ReleaseDatabaseToPool.
    db::TDatabaseFromPoolClass* GetDatabaseFromPool();
    void ReleaseDatabaseToPool(db::TDatabaseFromPoolClass* database);
    // Takes a connection for writing into the caller's variable, begins a
    // transaction that holds the write lock from its start and makes every
    // routine use it until Commit, Rollback or EndTransaction with the same
    // variable.
    void BeginTransaction(db::TDatabaseFromPoolClass*& databaseFromPool);
    void Commit(db::TDatabaseFromPoolClass*& databaseFromPool);
    void Rollback(db::TDatabaseFromPoolClass*& databaseFromPool);
    void EndTransaction(db::TDatabaseFromPoolClass*& databaseFromPool) { Commit(databaseFromPool); }
    bool HasLockedDatabase() const { return FLockedDatabaseFromPool != nullptr; }

    // --- Reading ---
    std::unique_ptr<db::TSQLTable> GetAllFromTable(const std::string& tableName, std::int64_t id);
    // Matching rows as a JSON array of objects, plain ASCII; "[]" for none.
    // fieldNames (comma separated, empty for all) are taken only when they name
    // columns; DocumentAsXML comes decoded.
    std::string GetAllFromTableAsJSON(const std::string& tableName, std::int64_t id,
                                      const std::string& fieldNamesCommaSeparated = "",
                                      const std::string& where = "");
    std::string GetSellerSetting(const std::string& fieldName);
    // A new list (caller owns) with column=value of the seller row; values
    // HTML-decoded when forXML.
    std::unique_ptr<base::TStringList> GetSellerSettings(bool forXML);
    std::string GetBuyerSetting(const std::string& fieldName, std::int64_t id);
    std::string GetMailTemplateSetting(const std::string& fieldName, const std::string& findFieldName,
                                       const std::string& findValue);
    std::string GetMailTemplateSetting(const std::string& fieldName, const TStringArray& findFieldNames,
                                       const TStringArray& findValues);
    // {"data": [row objects]} of the document templates of a type.
    std::string GetDocumentTemplates(const std::string& documentType);
    // The fee of a reminder level in decimal with two places ("10.50"); "0" without a row.
    std::string GetReminderLevelCharge(const std::string& reminderLevel);
    // The days a reminder level gives to pay ("Tage bis zur nächsten Stufe") as a whole number;
    // empty without a row or a number.
    std::string GetReminderLevelDays(const std::string& reminderLevel);
    TStringArray GetFieldNames(const std::string& tableName);
    std::int64_t GetHighestIdFromTable(const std::string& tableName);
    std::int64_t CountInTable(const std::string& tableName, const std::string& fieldName,
                              const std::string& findValue);
    std::int64_t CountInTable(const std::string& tableName, const std::string& fieldName,
                              const TStringArray& findValues);
    std::int64_t DocumentNumberCountInTable(const std::string& tableName, const std::string& fieldName,
                                            const std::string& fieldName1, const std::string& findValue,
                                            const std::string& dontFindValue);
    bool FindInTable(const std::string& tableName, const std::string& fieldName,
                     const std::string& findValue);
    std::string FindValueInTable(const std::string& tableName, const std::string& fieldName,
                                 const std::string& toFindFieldValue, const std::string& findValue);
    bool ValueInTableExists(const std::string& tableName, const std::string& fieldName,
                            const std::string& findValue, const std::string& ignoreFieldName,
                            const std::string& ignoreFieldValue);
    // True when the dashboard has a row; settings takes its value unless that is
    // empty.
    bool LoadDashboard(const std::string& dashboard, std::string& settings);

    // --- Writing ---
    // Writes one row: the named columns of the row ID when it exists, else a new
    // row (with that ID when it is above 0). An ID entry of 0 gets the new row's
    // id. Never replaces a row: a value that collides with a unique number of
    // another row raises the engine's error. Returns the row id, -1 when
    // ignoreSavingFieldName's value exists already.
    std::int64_t SaveSettings(base::TStringList& valueList, const std::string& tableName,
                              bool removeAll = false, const std::string& ignoreSavingFieldName = "");
    // Changes the named columns of the row ID; returns that ID, 0 when no row
    // changed or the list names no column to change.
    std::int64_t UpdateSettings(const base::TStringList& valueList, const std::string& tableName);
    // True when the row ID exists and each column the list names holds its value already (compared
    // as SQL compares a column with a value, so 10.5 holds "10.50"); entries naming no column
    // are left out.
    bool RowHoldsValues(const base::TStringList& valueList, const std::string& tableName);
    // Writes one row per position of the array entries named in thisArrayFields,
    // in one transaction.
    std::int64_t SaveSettingsArray(const base::TStringList& valueList, const std::string& tableName,
                                   bool removeAll, const TStringArray& thisArrayFields);
    // False, changing nothing, when the number is taken; a stored e-invoice XML
    // is emptied.
    bool UpdateDocumentNumber(std::int64_t id, const std::string& newDocumentNumber);
    // The id of the copy, 0 when nothing was copied.
    std::int64_t DuplicateDocument(std::int64_t id, const std::string& newDocumentNumber);
    void SetDocumentSeen(std::int64_t id);
    void SetDocumentAsXML(std::int64_t id, const std::string& xml);
    bool SaveDashboard(const std::string& dashboard, const std::string& settings);
    bool SaveDocumentTemplate(const std::string& documentTemplateName, const std::string& documentType,
                              const std::string& documentTemplate);
    bool DeleteRecord(const std::string& tableName, const std::string& fieldName,
                      const std::string& findValue);
    bool DeleteRecord(const std::string& tableName, const TStringArray& fieldNames,
                      const TStringArray& findValues);
    // Deletes row id when it also meets whereCondition (SQL of the caller's own).
    bool RemoveFromTable(const std::string& tableName, std::int64_t id,
                         const std::string& whereCondition = "");

    // Adds a column (not used by the program itself; kept for schema tools).
    void AddField(const std::string& fieldName, const std::string& tableName, int fieldType);

private:
    friend class TDbLease;
    void CreateSchema(db::TDatabaseFromPoolClass* databaseFromPool);
    void FillDefaultRows(db::TDatabaseFromPoolClass* databaseFromPool);
    void SeedMailTemplates();
    void RenewEarlierMailTemplates(db::TSQLDatabase& db);
    void RegisterDateFunctions();

    bool FAutoCreateBaseTables = true;
    // While set, every routine uses the connection held in the variable it points
    // to.
    db::TDatabaseFromPoolClass** FLockedDatabaseFromPool = nullptr;
    db::TDatabaseFromPoolClass* FOpeningConnection = nullptr;
};

}  // namespace kv::appdata
