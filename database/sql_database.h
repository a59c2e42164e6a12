#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"
#include "base/string_arrays.h"
#include "database/database_settings.h"
#include "database/database_types.h"
#include "database/mysql_database.h"
#include "database/sqlite_database.h"

namespace kv::db {

class TSQLTable;

using base::TIntegerArray;
using base::TStringArray;
using base::TWideStringArray;
using TAnsiStringArray = std::vector<std::string>;  // items in the 8-bit code page

// One database connection whose callers need not know the engine: it owns one engine connection,
// SQLite or MySQL, chosen by the settings' DatabaseType, and forwards to it. For any other engine
// every operation does nothing and returns a neutral value.
class TSQLDatabase {
public:
    // Opens the connection; an SQLite project file loses its read-only attribute first.
    TSQLDatabase(const TDatabaseSettings& DatabaseSettings, bool ReadOnly);
    // Wraps an engine handle that is already open (and stays its owner's).
    TSQLDatabase(sqlite3* CurrentOpenDB, TSQLDatabaseType SQLDatabaseType);
    explicit TSQLDatabase(st_mysql* CurrentOpenMySQLDB);
    // Rolls an open transaction back before the engine connection goes.
    ~TSQLDatabase();
    TSQLDatabase(const TSQLDatabase&) = delete;
    TSQLDatabase& operator=(const TSQLDatabase&) = delete;

    void OpenDatabase();
    void CloseDatabase();

    TSQLDatabaseType SQLDatabaseType() const { return FDatabaseSettings.DatabaseType; }
    bool IsTransactionOpen() const;
    std::string DatabaseEncoding() const { return FDatabaseSettings.MySQLServerConnectionEncoding; }
    const TDatabaseSettings& DatabaseSettings() const { return FDatabaseSettings; }
    // Takes the new settings; the engine connection is not reopened.
    void SetDatabaseSettings(const TDatabaseSettings& value);
    bool DatabaseOpen() const;
    bool Connected() const { return DatabaseOpen(); }
    bool CaseSensitiveLike() const;
    void SetCaseSensitiveLike(bool value);
    TSQLiteDatabase* SQLiteDatabase() const { return FSQLiteDatabase.get(); }
    TMySQLDatabase* MySQLDatabase() const { return FMySQLDatabase.get(); }
    const TSQLQueryEvent& OnSQLQuery() const { return FOnSQLQuery; }
    void SetOnSQLQuery(TSQLQueryEvent handler);

    // Position of the owning pooled connection in its pool; -1 until a pool sets it.
    std::int32_t Number = -1;

    // Statements and results; the caller owns every returned table.
    TSQLExecResult ExecSQL(const std::string& SQL);
    TSQLExecResult ExecSQL(const std::string& SQL, const TSQLBindValues& ArgsList);
    TSQLExecResult ExecSQL(TSQLDatabaseStatement& Stmt, const TSQLBindValues& ArgsList);
    TSQLExecResult ExecSQLDirect(const std::string& SQL);
    std::unique_ptr<TSQLTable> GetTable(const std::string& SQL, bool BufferedResult = true);
    std::unique_ptr<TSQLTable> GetTable(const std::string& SQL, const TSQLBindValues& ArgsList,
                                        bool BufferedResult = true);
    std::unique_ptr<TSQLTable> GetTable(TSQLDatabaseStatement& Stmt, const TSQLBindValues& ArgsList,
                                        bool BufferedResult = true);
    TSQLDatabaseStatement PrepareStatement(const std::string& SQL);
    void FreePreparedStatement(TSQLDatabaseStatement& Stmt);
    void PRAGMA(const std::string& value);
    std::unique_ptr<TSQLiteTable> PRAGMAAsTable(const std::string& value);
    bool Ping();
    std::unique_ptr<TSQLTable> integrityCheck();

    bool BeginTransaction();
    // A transaction that holds the write lock from its start, so what it reads stays true until it
    // commits, also against other processes on the same file.
    bool BeginWriteTransaction();
    void Commit();
    void Rollback();

    // Schema and maintenance.
    bool TableExists(const std::string& TableName);
    TDatabaseStringArray GetDefinedFieldsWithOutType(const std::string& TableName, bool PrefixTableName);
    TDatabaseStringArray GetTableSQLDefinitionAsArray(const std::string& TableName);
    bool FieldExists(const std::string& TableName, const std::string& FieldName);
    std::uint32_t GetTableCount();
    std::string GetTableSQL(const std::string& tableName);
    bool IndexExists(const std::string& TableName, const std::string& IndexName);
    std::string GetIndex(const std::string& TableName, const std::string& IndexName);
    bool CreateIndex(const std::string& IndexName, const std::string& TableName,
                     const std::string& commadelimitedFields, bool Unique);
    bool DropIndex(const std::string& TableName, const std::string& IndexName);
    bool DropTable(const std::string& TableName);
    bool AddField(const std::string& TableName, const std::string& FieldName, const std::string& Collate,
                  int FieldType, const std::string& DefaultValue, int OptStringFieldLength, bool FIRST,
                  const std::string& AFTER);
    bool RenameField(const std::string& TableName, const std::string& FieldNameOld, const std::string& FieldNameNew);
    bool RemoveField(const std::string& TableName, const std::string& FieldName);
    bool AddCollateToField(const std::string& TableName, const std::string& FieldName, const std::string& Collate);
    bool ExchangeFields(const std::string& TableName, const TDatabaseStringArray& NewFieldNames);
    bool SortTableRandomly(const std::string& TableName, const std::string& IDFieldName);
    bool CreateTemporaryTable(const std::string& TempTableName, const std::string& SrcTableName,
                              const std::string& IDFieldName);
    void OptimizeDatabase(const std::string& TableName);
    void AnalyzeDatabase(const std::string& TableName);
    void SetCacheSize(std::int64_t Pages);
    void SetSynchronous(int synchronous);
    void SetLocking(bool Locked);
    bool IsMySQLQuotedFieldName(const std::string& FieldName) const {
        return IsMySQL() && TMySQLDatabase::IsMySQLQuotedFieldName(FieldName);
    }
    std::string MySQLUnqouteName(const std::string& FieldName) const {
        return IsMySQL() ? TMySQLDatabase::MySQLUnqouteName(FieldName) : FieldName;
    }

    // Text forms.
    // S between apostrophes, each apostrophe inside doubled: O'Neil -> 'O''Neil'; on MySQL escaped
    // by the client library.
    std::string quote(const std::string& S) const;
    // Scientific form with 15 digits and a four-digit exponent: 1.50000000000000E+0000.
    static std::string FloatToString(double f);
    static std::string FloatToStringQuoted(double f);
    static std::string BoolToString(bool B) { return B ? "1" : "0"; }

    // BLOB writers: SQL holds one "?" that receives the bytes.
    TSQLExecResult UpdateBlob(const std::string& SQL, base::TStream& BlobData);
    // The text as UTF-16LE code units, 2 bytes each, no terminator and no byte-order mark.
    TSQLExecResult UpdateBlobW(const std::string& SQL, const std::string& BlobData);
    // The text's 8-bit characters.
    TSQLExecResult UpdateBlobA(const std::string& SQL, const std::string& BlobData);
    // The items joined by the three characters \n/ (backslash, n, slash), as UTF-16LE.
    TSQLExecResult UpdateBlobWithTStringArray(const std::string& SQL, const TStringArray& StringArray);
    TSQLExecResult UpdateBlobWithTWideStringArray(const std::string& SQL, const TWideStringArray& StringArray);
    // The items joined by \n/ as 8-bit characters.
    TSQLExecResult UpdateBlobWithTAnsiStringArray(const std::string& SQL, const TAnsiStringArray& StringArray);
    // A 32-bit little-endian count, then each item as a 32-bit little-endian integer.
    TSQLExecResult UpdateBlobWithTIntegerArray(const std::string& SQL, const TIntegerArray& IntegerArray);

private:
    bool IsSQLite() const { return FDatabaseSettings.DatabaseType == sqlDBSQLite && FSQLiteDatabase; }
    bool IsMySQL() const { return FDatabaseSettings.DatabaseType == sqlDBMySQL && FMySQLDatabase; }
    void ConfigureSQLite();

    std::unique_ptr<TSQLiteDatabase> FSQLiteDatabase;
    std::unique_ptr<TMySQLDatabase> FMySQLDatabase;
    TSQLQueryEvent FOnSQLQuery;
    TDatabaseSettings FDatabaseSettings;
};

// The separator of string arrays stored as one BLOB.
inline constexpr const char* kStringArrayBlobSeparator = "\\n/";

}  // namespace kv::db
