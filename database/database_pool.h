#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/thread_timer.h"
#include "base/threaded_class_list.h"
#include "database/base_database_class.h"

namespace kv::db {

// The pool hands out connections for one set of settings and takes them back. SQLite keeps exactly
// one connection, which every caller gets: the main thread at once, another thread after waiting
// (up to HandOverTimeoutMS) for the holder to give it back. PRAGMA values, SQL functions and
// prepared statements given to the pool are applied to every connection it has or opens later.
class TBaseDatabasePoolClass {
public:
    TBaseDatabasePoolClass();
    virtual ~TBaseDatabasePoolClass();
    TBaseDatabasePoolClass(const TBaseDatabasePoolClass&) = delete;
    TBaseDatabasePoolClass& operator=(const TBaseDatabasePoolClass&) = delete;

    virtual void OpenDatabase();
    // Closes every connection and drops the pool; the settings stay.
    virtual void CloseDatabase();
    virtual bool IsTransactionOpen(TDatabaseFromPoolClass* DatabaseFromPool);

    void InitializePool();
    void FinalizePool();
    // Callers pass opReading or opWriting and give the connection back with its
    // ReleaseDatabaseToPool in a finally step.
    TDatabaseFromPoolClass* AquireDatabaseFromPool(TDatabaseOperation op, bool InitPool = false);
    void ReleaseDatabaseToPool(TDatabaseFromPoolClass* database, const std::string& UniqueDBId);
    std::string CreateUniqueId(std::int64_t UniqueHelperId);
    bool IsDatabaseOpen();
    bool Open(bool ShowMsg);
    std::unique_ptr<TSQLTable> integrityCheck();
    void AnalyzeDatabase(TDatabaseFromPoolClass* DatabaseFromPool);
    void OptimizeDatabase(TDatabaseFromPoolClass* DatabaseFromPool);
    void SetMySQLDateFormat(TMySQLDateFormat format) { FMySQLDateFormat = format; }
    static std::string FloatToString(double f) { return TSQLDatabase::FloatToString(f); }
    TBaseDatabasePoolClass* that() { return this; }
    // Waits while the main thread's pending work runs, in slices of at most 100 ms.
    static void WaitASync(std::int64_t ATime);

    // Pool-wide PRAGMA values, SQL functions and statements.
    void PRAGMA(const std::string& value);
    bool sqlite3_create_function(const char* zFunctionName, int nArg, int eTextRep, void* pApp,
                                 TSQLite3RegularFunction xFunc, TSQLite3AggregateStep xStep,
                                 TSQLite3AggregateFinalize xFinal);
    std::string PrepareStatement(const std::string& SQL);
    void FreePreparedStatement(const std::string& SQLStatementID);
    std::string GetPreparedStatementSQL(const std::string& SQLStatementID);
    TSQLExecResult ExecSQL(const std::string& SQLStatementID, const TSQLBindValues& ArgsList);
    // Always buffered: the connection goes back to the pool before the caller reads the rows.
    std::unique_ptr<TSQLTable> GetTable(const std::string& SQLStatementID, const TSQLBindValues& ArgsList,
                                        bool BufferedResult);

    const TDatabaseSettings& DatabaseSettings() const { return FDatabaseSettings; }
    // Equal settings change nothing; other complete settings initialize the pool on them.
    void SetDatabaseSettings(const TDatabaseSettings& Value);
    TSQLDatabaseType SQLDatabaseType() const { return FDatabaseSettings.DatabaseType; }
    int PoolCount();
    int CurrentFreeDatabases();
    std::int32_t MaxDatabaseCount() const { return FMaxDatabaseCount; }
    void SetMaxDatabaseCount(std::int32_t value) { FMaxDatabaseCount = value; }
    std::int32_t MinDatabaseCount() const { return FMinDatabaseCount; }
    void SetMinDatabaseCount(std::int32_t value);
    const std::string& DatabaseTablePrefix() const { return FDatabaseTablePrefix; }
    void SetDatabaseTablePrefix(const std::string& value) { FDatabaseTablePrefix = value; }
    void SetOnSQLError(TSQLErrorEvent handler);
    void SetOnSQLQuery(TSQLQueryEvent handler);
    bool PoolTimerEnabled() const { return PoolTimer && PoolTimer->Enabled(); }

    bool AutoOpenDatabase = true;
    bool MySQLAutoCreateSpecialFunctions = true;
    std::int32_t MaxIdleTimeout = 240;
    TDatabaseClassOpenEvent OnBeforeOpenDatabase;
    TDatabaseClassOpenEvent OnAfterOpenDatabase;
    TDatabaseClassOpenEvent OnDatabaseAccessable;
    // How long a thread waits for the holder of the shared connection, and how long closing the pool
    // waits for holders to give their connections back.
    std::uint32_t HandOverTimeoutMS = 30000;
    std::uint32_t FinalizeTimeoutMS = 30000;
    std::uint64_t MainThreadId;

    // The idle clean-up the timer runs every minute (public for the program's own tests of it).
    void PoolTimerOnTimer();

protected:
    using TPoolList = base::TThreadedClassList<TDatabaseFromPoolClass>;

    // The pool's list under its lock (and under the link's lock, always taken first); empty access
    // when there is no pool list.
    class TPoolLock {
    public:
        explicit TPoolLock(TBaseDatabasePoolClass& pool);
        ~TPoolLock();
        TPoolLock(const TPoolLock&) = delete;
        TPoolLock& operator=(const TPoolLock&) = delete;
        explicit operator bool() const { return FList != nullptr; }
        std::vector<TDatabaseFromPoolClass*>& operator*() const { return *FItems; }
        std::vector<TDatabaseFromPoolClass*>* operator->() const { return FItems; }

    private:
        std::unique_lock<std::recursive_mutex> FLinkLock;
        TPoolList* FList = nullptr;
        std::vector<TDatabaseFromPoolClass*>* FItems = nullptr;
    };

    std::unique_ptr<TPoolList> Pool;
    std::unique_ptr<base::TMyTimer32> PoolTimer;
    std::atomic<TInternalState> FInternalState{0};

private:
    friend class TDatabaseFromPoolClass;
    friend struct TPoolLink;

    using TPoolStatement = TIdentifiedStatement<TSQLStringObject>;

    TDatabaseFromPoolClass* AddDatabaseToPool(std::vector<TDatabaseFromPoolClass*>& list, TDatabaseOperation op,
                                              bool InitPool);
    void DatabaseFromPoolOnAfterOpenDatabase(void* Sender, TBaseDatabaseClass* DatabaseFromPool);
    void UpdatePoolTimer(int count);
    void RemoveFreePreparedStatements();
    void JoinCleanUpThreads();
    bool HasPoolStatements();

    std::int32_t FMaxDatabaseCount = 151;
    std::int32_t FMinDatabaseCount = 2;
    std::string FDatabaseTablePrefix;
    TDatabaseSettings FDatabaseSettings;
    TSQLErrorEvent FOnSQLError;
    TSQLQueryEvent FOnSQLQuery;
    TMySQLDateFormat FMySQLDateFormat = dfEUR;

    std::mutex FSetupLock;  // the PRAGMA values and SQL functions
    std::vector<std::string> FPRAGMAvalues;
    std::vector<std::unique_ptr<TSQlitefunctionObject>> FSQliteFunctions;
    std::recursive_mutex FPoolStatementsLock;
    std::vector<TPoolStatement> FPoolPreparedStatements;
    double LastRemoveFreePoolPreparedStatements = 0;

    std::mutex FThreadsLock;
    std::thread FStatementCleanUpThread;
    std::thread FConnectionCleanUpThread;

    std::shared_ptr<TPoolLink> FLink;
};

}  // namespace kv::db
