#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "base/exceptions.h"
#include "base/stream.h"
#include "base/string_list.h"
#include "database/database_settings.h"
#include "database/database_types.h"

struct st_mysql;
struct st_mysql_stmt;

namespace kv::db {

class TMySQLTable;

// Every failure of a MySQL statement. ErrorCode is the client's error number, 0 for this layer's
// own messages.
class EMySQLException : public base::Exception {
public:
    EMySQLException(int errorCode, const std::string& message)
        : base::Exception(message), ErrorCode(errorCode) {}
    const char* ClassName() const override { return "EMySQLException"; }
    int ErrorCode;
};

enum Tinnodb_default_row_format { innodb_DYNAMIC, innodb_COMPACT, innodb_REDUNDANT };

// One connection to a MySQL or MariaDB server through the client library loaded at run time.
// One thread uses a connection at a time (the pool sees to it). The connection never reconnects
// on its own: a statement whose connection is lost raises, since the server may have run it, and
// the connection is opened again, with its session set-up, for the next statement outside a
// transaction; inside a transaction the server has rolled the transaction back.
class TMySQLDatabase {
public:
    // Loads the client library (libmysql_dll_Path: see TMySQLClientLibrary::Load), takes the
    // settings and connects when they name a database. Failures raise.
    TMySQLDatabase(const std::string& libmysql_dll_Path, const TDatabaseSettings& DatabaseSettings,
                   bool ReadOnly);
    // Wraps a connection handle the caller owns and closes.
    explicit TMySQLDatabase(st_mysql* CurrentOpenMySQLDB);
    ~TMySQLDatabase();
    TMySQLDatabase(const TMySQLDatabase&) = delete;
    TMySQLDatabase& operator=(const TMySQLDatabase&) = delete;

    void OpenDatabase();
    void CloseDatabase();
    bool IsDatabaseOpen() const { return fDBServer != nullptr; }
    // Sets the connection's character set (connected) or records it; true when the server took it.
    bool SetCharset(const std::string& Charset);
    // Asks the server at most once in 4 minutes; false when it did not answer.
    bool Ping();

    bool BeginTransaction();
    void Commit();
    void Rollback();
    bool isTransactionOpen() const { return fInTrans; }

    // A text literal escaped by the client library for the connection's character set and SQL
    // mode, between apostrophes; raises without a connection.
    std::string quote(const std::string& S) const;
    static std::string MySQLQuoteName(const std::string& TableName) { return "`" + TableName + "`"; }
    static std::string MySQLUnqouteName(const std::string& FieldName);
    static bool IsMySQLQuotedFieldName(const std::string& FieldName) {
        return FieldName.find('`') != std::string::npos;
    }

    // Statements (bind values go to the "?" marks in order).
    TSQLExecResult ExecSQL(const std::string& SQL) { return ExecSQLDirect(SQL); }
    TSQLExecResult ExecSQL(const std::string& SQL, const TSQLBindValues& ArgsList);
    TSQLExecResult ExecSQL(TSQLDatabaseStatement& Stmt, const TSQLBindValues& ArgsList);
    TSQLExecResult ExecSQLDirect(const std::string& SQL);
    // Without RaiseMySQLException a failure gives the reset result and raises nothing.
    TSQLExecResult ExecSQLDirectNoRaiseError(const std::string& SQL, bool RaiseMySQLException);
    // A record of the text only; the server statement is made where it runs.
    TSQLDatabaseStatement PrepareStatement(const std::string& SQL);
    void FreePreparedStatement(TSQLDatabaseStatement& Stmt);
    TSQLExecResult UpdateBlob(const std::string& SQL, base::TMemoryStream& BlobData);
    std::unique_ptr<TMySQLTable> GetTable(const std::string& SQL, bool BufferedResult = true);
    std::unique_ptr<TMySQLTable> GetTable(const std::string& SQL, const TSQLBindValues& ArgsList,
                                          bool BufferedResult = true);
    // The statement text for the query hook: bound values written in.
    static std::string GetSQLWithBindValues(const std::string& SQL, const TSQLBindValues& ArgsList);

    // Stored support functions of the connection's database.
    TDatabaseStringArray GetStoredFunctions();
    TDatabaseStringArray GetStoredProcedures();
    static std::string MySQLDateFormatName(TMySQLDateFormat format);

    // Schema inspection and maintenance.
    // Whether a table of exactly this name exists, letter case compared as the server does.
    bool TableExists(const std::string& TableName);
    bool IndexExists(const std::string& TableName, const std::string& IndexName);
    std::string GetIndex(const std::string& TableName, const std::string& IndexName);
    std::string GetTableSQL(const std::string& TableName);
    TDatabaseStringArray GetTableSQLDefinitionAsArray(const std::string& TableName,
                                                      TDatabaseStringArray& Indexes);
    TDatabaseStringArray GetDefinedFieldsWithOutType(const std::string& TableName,
                                                     TDatabaseStringArray& Indexes, bool PrefixTableName);
    TDatabaseFieldsArray GetTriggersForTable(const std::string& TableName);
    std::int64_t GetTableCount();
    void VACUUM(const std::string& TableName);
    std::unique_ptr<TMySQLTable> ANALYZETables(const std::string& TableName);

    // Schema editing; failures raise.
    bool AddField(const std::string& TableName, const std::string& FieldName, const std::string& Collate,
                  int FieldType, const std::string& DefaultValue, int OptStringFieldLength, bool FIRST,
                  const std::string& AFTER, bool useVarChar);
    bool RemoveField(const std::string& TableName, const std::string& FieldName);
    bool RenameField(const std::string& TableName, const std::string& FieldNameOld,
                     const std::string& FieldNameNew);
    bool ExchangeFields(const std::string& TableName, const TDatabaseStringArray& NewFieldNames);
    bool SortTableRandomly(const std::string& TableName, const std::string& IDFieldName);
    bool CreateTemporaryTable(const std::string& _TempTableName, const std::string& SrcTableName,
                              const std::string& IDFieldName);
    bool CreateIndex(const std::string& IndexName, const std::string& TableName,
                     const std::string& commadelimitedFields, bool Unique);
    bool DropIndex(const std::string& TableName, const std::string& IndexName);
    bool DropTable(const std::string& TableName);

    // Table backups and server queries.
    // True when a new backup copy was made.
    bool BackupDatabaseTable(const std::string& currentTableName, int MaxBackups);
    TMyBackupTablesArray ListBackUpDatabaseTables(const std::string& currentTableName, int MaxBackups);
    bool CompareTableStructure(const std::string& TableName, const TDatabaseStringArray& TableNames);
    // Copies the rows; on failure everything is rolled back, the target keeps its rows.
    bool CopyTableRecords(const std::string& fromTableName, const std::string& toTableName,
                          bool RemoveExisting);
    TDatabaseFieldsArray GetServerInfos(const TDatabaseStringArray& RequiredValues);
    std::unique_ptr<base::TStringList> ListDatabases();
    bool UseDatabase(const std::string& DatabaseName);
    bool DropDatabase(const std::string& DatabaseName);
    std::int64_t GetRecordCount(const std::string& TableName);
    std::string GetMySQLTableCreateParams() const;
    void SetMaxReadTimeOut(std::uint32_t ReadTimeout);

    // Connection data and options.
    st_mysql* DBServer() const { return fDBServer; }
    const std::string& Host() const { return FHost; }
    const std::string& Username() const { return FUsername; }
    const std::string& Password() const { return FPassword; }
    const std::string& DatabaseName() const { return FDatabaseName; }
    std::uint16_t Port() const { return FPort; }
    const std::string& Charset() const { return FCharset; }
    std::string ServerInfo() const;
    std::int32_t ConnectTimeout = 60;
    std::int32_t ReadTimeout = 600;
    std::int32_t WriteTimeout = 600;
    TMySQLDateFormat DateFormat = dfEUR;
    bool MySQLDateTimeAsString = true;
    bool Use_mysql_stmt_store_result = true;
    bool AutoCreateSpecialFunctions = true;
    TSQLQueryEvent OnSQLQuery;
    Tinnodb_default_row_format innodb_default_row_format() const { return Finnodb_default_row_format; }
    void Setinnodb_default_row_format(Tinnodb_default_row_format value);
    // How long a ping may be skipped; tests shorten it.
    double PingIntervalDays = 4.0 / (24 * 60);
    base::TDateTime LastPing = 0;

    // Shared with the result sets.
    // Turns the connection's current error into an EMySQLException (after a box on the main thread).
    // A statement's own error, when given, is reported in place of the connection's.
    [[noreturn]] void RaiseMySQLError(const std::string& Msg, const std::string& SQL,
                                      st_mysql_stmt* stmt = nullptr);
    // The same with the error taken before the statement was released (code 0: none).
    [[noreturn]] void RaiseMySQLErrorWith(const std::string& Msg, const std::string& SQL, int code,
                                          const std::string& clientText);
    // A client statement for SQL, prepared with the deadlock retries; raises on failure.
    st_mysql_stmt* PrepareClientStatement(const std::string& SQL);
    // Binds the values to the record's client statement; false when it has none.
    bool BindSQLValues(TSQLDatabaseStatement& Stmt, const TSQLBindValues& ArgsList);
    // The retry rule of deadlocks: true when the statement may be sent again (after the pause).
    bool MayRetryDeadlock(unsigned errorNumber, int& attempt);
    static bool IsLostConnection(unsigned errorNumber);
    // Reopens a connection the server dropped; raises inside a transaction. True when it reopened.
    bool ReopenAfterLostConnection(unsigned errorNumber);
    // A statement whose connection was lost may have run on the server (the reply was lost, or an
    // administrator killed it): it is never sent again. The connection is reopened for the next
    // statement and this one raises; its text says whether it was sent at all.
    [[noreturn]] void RaiseLostStatement(unsigned errorNumber, const std::string& details, const std::string& SQL,
                                         const std::string& clientText);
    void SleepWithMessages(int milliseconds);
    // Sends a query of a result set (with the retries of ExecSQLDirect); its rows are read next.
    void RunQuery(const std::string& SQL) { RunDirect(SQL, TDirectReport::ResultSet); }
    void QueryHook(const std::string& SQL) {
        if (OnSQLQuery) OnSQLQuery(this, SQL);
    }

private:
    void ApplySessionSettings();
    void CreateSpecialFunctions();
    enum class TDirectReport { ExecSQLDirect, Quiet, QuietRaising, ResultSet };
    TSQLExecResult RunDirect(const std::string& SQL, TDirectReport report);
    TSQLExecResult RunPrepared(const std::string& SQL, const TSQLBindValues& ArgsList);
    void CloseHandle();
    // Statements in the caller's transaction, or in one of their own that is committed after them.
    template <typename Work>
    bool AsAlterTable(const std::string& failurePrefix, Work work);
    std::string CreateTableText(const std::string& name, const TDatabaseStringArray& columns,
                                const TDatabaseStringArray& keys) const;
    void RebuildTable(const std::string& TableName, const TDatabaseStringArray& columns,
                      const TDatabaseStringArray& keys, const std::string& copyStatement,
                      const TDatabaseFieldsArray& triggers);
    std::string LikePattern(const std::string& name) const;

    bool MustDestroyMySQLDBServer = true;
    st_mysql* fDBServer = nullptr;
    bool fInTrans = false;
    bool fCommitting = false;  // a lost connection leaves the transaction's outcome unknown
    std::string FDatabaseName, FHost, FUsername, FPassword, FCharset;
    std::uint16_t FPort = 3306;
    Tinnodb_default_row_format Finnodb_default_row_format = innodb_DYNAMIC;
    bool FReadOnly = false;
};

}  // namespace kv::db
