#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/exceptions.h"
#include "base/stream.h"
#include "database/database_types.h"
#include "database/sqlite_event.h"

namespace kv::db {

class TSQLiteTable;

// Every failure of the SQLite layer. ErrorCode is the engine's (extended) result code, -1000 or
// -1001 when opening fails without an engine handle, 0 for the layer's own plain messages.
class ESQLiteException : public base::Exception {
public:
    ESQLiteException(int errorCode, const std::string& message) : base::Exception(message), ErrorCode(errorCode) {}
    const char* ClassName() const override { return "ESQLiteException"; }
    int ErrorCode;
};

enum TSQLiteJournalMode { jmDELETE, jmTRUNCATE, jmPERSIST, jmMEMORY, jmWAL, jmOFF };

// How long a statement waits for a busy or locked database: the engine's busy time-out before each
// step, then up to MaxBusyRetries further tries with a random pause between them.
struct TSQLiteRetryRules {
    int StepBusyTimeoutMS = 5000;
    int MaxBusyRetries = 50;
    int MaxFetchRetries = 20;
    int PauseMinMS = 100;
    int PauseMaxMS = 299;
};

// One connection to one SQLite database file. Opened with the full-mutex flag, so one handle may
// be used from several threads; transactions belong to the connection, not to a thread.
class TSQLiteDatabase {
public:
    TSQLiteDatabase(const std::string& AFileName, bool SetReadOnly);
    // Wraps a handle someone else owns and closes.
    explicit TSQLiteDatabase(sqlite3* CurrentOpenSQLiteDB);
    ~TSQLiteDatabase();
    TSQLiteDatabase(const TSQLiteDatabase&) = delete;
    TSQLiteDatabase& operator=(const TSQLiteDatabase&) = delete;

    void OpenDatabase();
    void CloseDatabase();
    bool IsDatabaseOpen() const { return fDB != nullptr; }

    // Statements. Only the first statement of a text runs.
    TSQLExecResult ExecSQL(const std::string& SQL);
    TSQLExecResult ExecSQL(const std::string& SQL, const TSQLBindValues& ArgsList);
    TSQLExecResult ExecSQL(TSQLDatabaseStatement& Stmt, const TSQLBindValues& ArgsList);
    // ExecSQL that swallows the first error report.
    TSQLExecResult ExecSQLNoErrors(const std::string& SQL);
    TSQLExecResult TryExecSQL(const std::string& SQL) { return ExecSQLNoErrors(SQL); }
    // Runs without raising for step errors: ErrorNo 0 when the statement completed.
    TSQLExecResult ExecSQL_ResultErrorNo(const std::string& SQL);

    std::unique_ptr<TSQLiteTable> GetTable(const std::string& SQL, bool BufferedResult = true);
    std::unique_ptr<TSQLiteTable> GetTable(const std::string& SQL, const TSQLBindValues& ArgsList,
                                           bool BufferedResult = true);
    std::int64_t GetRecordCount(const std::string& TableName);
    // Runs SQL with its single "?" bound to the bytes of BlobData.
    TSQLExecResult UpdateBlob(const std::string& SQL, base::TStream& BlobData);

    TSQLDatabaseStatement PrepareStatement(const std::string& SQL);
    void FreePreparedStatement(TSQLDatabaseStatement& Stmt);

    // Transactions.
    bool BeginTransaction();
    bool WaitForBeginTransaction() { return BeginTransaction(); }
    // BEGIN IMMEDIATE: takes the write lock at once (waiting while another writer holds it).
    bool BeginWriteTransaction();
    void Commit();
    void Rollback();
    bool isTransactionOpen() const;

    // Settings and maintenance.
    void PRAGMA(const std::string& value);
    std::unique_ptr<TSQLiteTable> PRAGMAAsTable(const std::string& value);
    std::unique_ptr<TSQLiteTable> integrityCheck();
    void VACUUM();
    void ANALYZE();
    void SetPageSize(std::int64_t Pages);
    void SetCacheSize(std::int64_t Pages);
    void SetSynchronous(int synchronous);
    void SetLocking(bool Locked);
    void SetBusyTimeout(int TimeoutMS);
    void SetJournalMode(TSQLiteJournalMode JournalMode);
    TSQLiteJournalMode JournalMode() const { return FJournalMode; }
    // Does nothing: the transaction event stays the connection's own, shared with no other process.
    void EnableGlobalTransactionEvent(const std::string& EventName, bool AsServer);

    // Schema look-ups and simple schema statements.
    bool TableExists(const std::string& TableName);
    bool IndexExists(const std::string& IndexName);
    std::string GetTableSQL(const std::string& TableName);
    std::string GetIndexSQL(const std::string& IndexName);
    std::string GetIndex(const std::string& IndexName) { return GetIndexSQL(IndexName); }
    TDatabaseFieldsArray GetIndexNamesForTable(const std::string& TableName);
    TDatabaseFieldsArray GetTriggersForTable(const std::string& TableName);
    TDatabaseStringArray GetDefinedFieldsWithType(const std::string& TableName);
    TDatabaseStringArray GetDefinedFieldsWithOutType(const std::string& TableName, bool PrefixTableName);
    std::int64_t GetTableCount();
    bool CreateIndex(const std::string& IndexName, const std::string& TableName,
                     const std::string& commadelimitedFields, bool Unique);
    bool DropIndex(const std::string& IndexName);
    bool DropTable(const std::string& TableName);
    void DropIndexes(const std::string& TableName);

    // Schema editing: each rebuilds the table through a temporary copy where the engine cannot
    // change it in place; a failure rolls back and leaves the table as it was.
    bool AddField(const std::string& TableName, const std::string& FieldName, const std::string& Collate,
                  int FieldType, const std::string& DefaultValue, int OptStringFieldLength, bool FIRST,
                  const std::string& AFTER);
    bool RemoveField(const std::string& TableName, const std::string& FieldName);
    bool RenameField(const std::string& TableName, const std::string& FieldNameOld, const std::string& FieldNameNew);
    bool AddCollateToField(const std::string& TableName, const std::string& FieldName, const std::string& Collate);
    bool ExchangeFields(const std::string& TableName, const TDatabaseStringArray& NewFieldNames);
    bool SortTableRandomly(const std::string& TableName, const std::string& IDFieldName);
    bool CreateTemporaryTable(const std::string& TempTableName, const std::string& SrcTableName,
                              const std::string& IDFieldName);

    const std::string& FileName() const { return FFileName; }
    bool CaseSensitiveLike() const { return FCaseSensitiveLike; }
    // Only recorded: the engine's own LIKE behaviour stays.
    void SetCaseSensitiveLike(bool value) { FCaseSensitiveLike = value; }
    sqlite3* DB() const { return fDB; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    TSQLQueryEvent OnSQLQuery;
    TSQLiteRetryRules RetryRules;

    // The shared steps of statements and result sets.
    // Turns the engine's current error into an ESQLiteException (unless the one-shot ignore flag is
    // set); on the main thread a file-location or locking problem is shown to the user first.
    void RaiseSQLiteError(const std::string& Msg, const std::string& SQL);
    sqlite3_stmt* _Handle_sqlite3_prepare(const std::string& SQL);
    bool _Handle_sqlite3_step(sqlite3_stmt* Stmt, const std::string& SQL, bool Prepared);
    void BindSQLValues(TSQLDatabaseStatement& Stmt, const TSQLBindValues& ArgsList);
    // The statement text for the query hook: bound numbers written in, bound texts masked.
    static std::string GetSQLWithBindValues(const std::string& SQL, const TSQLBindValues& ArgsList);
    // A random pause of the retry rules, with the main thread's messages processed.
    void PauseBeforeRetry(bool processMessagesFirst);
    // Before each step the busy time-out of the retry rules is in force.
    void SetStepBusyTimeout() { ApplyStepBusyTimeout(); }

private:
    void Open(bool reopen);
    bool BeginTransactionWith(const std::string& SQL);
    // Runs SQL (none: nothing to run), then marks the transaction ended.
    void EndTransactionWith(const char* SQL);
    void CloseHandle();
    int StepResultErrorNo(sqlite3_stmt* stmt);
    TSQLExecResult StepAndCollect(sqlite3_stmt* stmt, const std::string& SQL, bool prepared);
    void QueryHook(const std::string& SQL);
    // Sets the engine's busy time-out unless it is in force already (a cheap call saved per step).
    void ApplyStepBusyTimeout();
    // Copies the rows into the temporary table tempCreate, re-creates the table as newCreateSQL,
    // copies them back and re-runs the table's index and trigger statements.
    bool RebuildTable(const std::string& TableName, const std::string& tempCreate, const std::string& copyIn,
                      const std::string& newCreateSQL, const std::string& copyBack,
                      const std::string& skipIndexesWith, bool ignoreTriggerErrors, const std::string& failurePrefix);
    template <typename Work>
    bool InOwnTransaction(const std::string& failurePrefix, Work work);

    bool MustDestroySQLiteDB = true;
    sqlite3* fDB = nullptr;
    std::atomic<bool> fInTrans{false};  // the shared connection is used from several threads
    std::uint32_t fInTransThreadID = 0;
    std::unique_ptr<TSQLiteEvent> FTransactionEvent;
    std::string FFileName;
    bool FCaseSensitiveLike = false;
    bool FReadOnly = false;
    TSQLiteJournalMode FJournalMode = jmDELETE;
    std::atomic<bool> FIgnoreSQLiteError{false};
    std::atomic<int> FBusyTimeoutInForce{-1};  // -1: unknown, after a PRAGMA or an open
};

}  // namespace kv::db
