#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "database/creator_thread.h"
#include "database/database_settings.h"
#include "database/sql_database.h"
#include "database/sql_table.h"
#include "database/sqlite_event.h"

namespace kv::db {

// A prepared statement kept under its id; an empty id marks it freed, waiting for the clean-up.
template <class TStatement>
struct TIdentifiedStatement {
    std::string Id;
    std::unique_ptr<TStatement> Statement;
};

class TBaseDatabaseClass;
class TDatabaseFromPoolClass;
class TBaseDatabasePoolClass;
struct TPoolLink;

using TSQLErrorEvent = std::function<void(void* Sender, const std::string& ErrorText)>;
using TDatabaseClassOpenEvent = std::function<void(void* Sender, TBaseDatabaseClass* DatabaseFromPool)>;

// A set of isCreating, isDestroying, isFinalizePool.
enum TInternalStateFlag : unsigned { isCreating = 1, isDestroying = 2, isFinalizePool = 4 };
using TInternalState = unsigned;

// One engine-neutral connection with its settings: opened on demand, reporting through events
// before and after opening, and moving an SQLite file whose folder cannot be made to a private
// folder of the user (after telling the user, on the main thread only).
class TBaseDatabaseClass {
public:
    TBaseDatabaseClass();
    // Shares the other object's connection and never frees it.
    explicit TBaseDatabaseClass(TBaseDatabaseClass& existingDatabase);
    virtual ~TBaseDatabaseClass();
    TBaseDatabaseClass(const TBaseDatabaseClass&) = delete;
    TBaseDatabaseClass& operator=(const TBaseDatabaseClass&) = delete;

    virtual bool DoOpenDatabase(bool ShowMsgBox);
    // Commits an open transaction and frees the connection this object owns.
    virtual void CloseDatabase();
    // Opens when the settings are complete; false (without events) otherwise.
    bool Open(bool ShowMsgBox);
    // The same, a MySQL database name may be missing.
    bool TryOpen(bool ShowMsgBox);
    bool OpenADORemoteConnection();
    void SQLError(const std::string& S);

    // Quoting for SQL texts: QuoteString wraps in double quotes, which SQLite reads as an identifier
    // (or as text when no column has that name): values belong in bound parameters. A MySQL
    // connection quotes with the client library's escaping.
    std::string Quote(const std::string& S) const {
        bool mySQL = FSQLDatabase != nullptr && FSQLDatabase->MySQLDatabase() != nullptr;
        if (mySQL) return FSQLDatabase->quote(S);
        return QuoteString(S);
    }
    static std::string QuoteString(const std::string& S);
    static std::string BoolToText(bool value) { return value ? "1" : "0"; }
    static std::string BoolToTextQuoted(bool value) { return QuoteString(BoolToText(value)); }
    static std::string FloatToString(double f);
    static std::string FloatToStringQuoted(double f);

    bool AutoOpenDatabase = true;
    std::string DatabaseTablePrefix;
    TDatabaseClassOpenEvent OnBeforeOpenDatabase;
    TDatabaseClassOpenEvent OnAfterOpenDatabase;
    bool ReadOnly = false;
    // The pooled connection this object is (set by the pool); null otherwise.
    TDatabaseFromPoolClass* AOwnerPool = nullptr;

    const TDatabaseSettings& DatabaseSettings() const { return FDatabaseSettings; }
    // Takes the settings; reopens when the engine, the file or the MySQL login changed.
    void SetDatabaseSettings(const TDatabaseSettings& Value);
    TSQLDatabaseType SQLDatabaseType() const { return FDatabaseSettings.DatabaseType; }
    bool IsDatabaseOpen() const { return FSQLDatabase != nullptr; }
    TSQLDatabase* Database() const { return FSQLDatabase; }
    const TSQLErrorEvent& OnSQLError() const { return FOnSQLError; }
    void SetOnSQLError(TSQLErrorEvent handler) { FOnSQLError = std::move(handler); }
    const TSQLQueryEvent& OnSQLQuery() const { return FOnSQLQuery; }
    void SetOnSQLQuery(TSQLQueryEvent handler);

    // Where a project whose folder cannot be created goes instead: a folder of this user alone.
    static std::string FallbackFolder();

protected:
    void FreeOwnedDatabase();

    TSQLDatabase* FSQLDatabase = nullptr;
    std::unique_ptr<TSQLDatabase> FOwnedDatabase;
    TSQLErrorEvent FOnSQLError;
    TSQLQueryEvent FOnSQLQuery;
    TDatabaseSettings FDatabaseSettings;
};

// One connection of a pool, with what the pool needs to hand it out and take it back, and its own
// prepared statements by id.
class TDatabaseFromPoolClass : public TBaseDatabaseClass {
public:
    explicit TDatabaseFromPoolClass(TBaseDatabasePoolClass* AOwner);
    ~TDatabaseFromPoolClass() override;
    void CloseDatabase() override;

    // Gives this connection back to its pool (the caller's hand-out id goes with it).
    void ReleaseDatabaseToPool();
    TDatabaseFromPoolClass* that() { return this; }

    bool IsFree() const { return FIsFree; }
    // Signals FreeEvent when free, resets it when taken.
    void SetIsFree(bool value);
    std::int32_t Number() const { return FNumber; }
    void SetNumber(std::int32_t value);

    // Statements by id, prepared on first use and kept for reuse.
    bool PrepareStatement(const std::string& SQLStatementID, const std::string& SQL);
    TSQLDatabaseStatement GetPreparedStatement(const std::string& SQLStatementID);
    void FreePreparedStatement(const std::string& SQLStatementID);
    TSQLExecResult ExecSQL(const std::string& SQLStatementID, const TSQLBindValues& ArgsList);
    std::unique_ptr<TSQLTable> GetTable(const std::string& SQLStatementID, const TSQLBindValues& ArgsList,
                                        bool BufferedResult);
    int PreparedStatementCount();

    // The thread that created this connection; a MySQL connection serves that thread alone, so its
    // end is reported here (OnThreadTerminated).
    void SetCreatorCurrentThread(std::shared_ptr<TCreatorThread> AThread);
    // Run on the creating thread as it ends: a MySQL connection is left to the pool's next clean-up.
    void OnThreadTerminated();

    TBaseDatabasePoolClass* Owner;
    double LastUsage = 0;
    std::unique_ptr<TSQLiteEvent> FreeEvent;
    std::uint64_t CreatorCurrentThreadId = 0;
    std::uint64_t LastUsageThreadId = 0;
    TDatabaseOperation op = opNone;
    std::uint64_t MainThreadId = 0;
    TSQLDatabaseType SQLDatabaseType = sqlDBSQLite;
    std::atomic<bool> YouCanKillMe{false};  // the pool's next clean-up frees this connection
    std::string CurrentUniqueDBId;

private:
    friend class TBaseDatabasePoolClass;
    friend struct TPoolLink;

    using TStatementEntry = TIdentifiedStatement<TSQLDatabaseStatementObject>;
    void RemoveFreePreparedStatements();
    void ReleaseAllStatements();

    std::recursive_mutex FStatementsLock;
    std::vector<TStatementEntry> FPreparedStatements;
    double LastRemoveFreePreparedStatements = 0;
    std::atomic<bool> FIsFree{false};
    std::int32_t FNumber = -1;
    std::atomic<TInternalState> FInternalState{0};
    // Callers that hold this connection now (the shared SQLite connection may have several).
    std::atomic<int> FHolders{0};
    std::shared_ptr<TCreatorThread> FCreatorCurrentThread;
    // Outlives the pool, so a holder can give the connection back after the pool is gone.
    std::shared_ptr<TPoolLink> FLink;
};

}  // namespace kv::db
