// The pool's PRAGMA values, SQL functions and statements by id, applied to every connection it has
// and to every connection it opens later.
#include <sqlite3.h>

#include "base/date_time.h"
#include "base/exceptions.h"
#include "database/database_pool.h"

namespace kv::db {

// Keeps the pool's settings and statements in lists and hands each new one to the connections
// present. An entry is stored under FSetupLock or FPoolStatementsLock, and that lock is released
// before TPoolLock is taken to walk the connections, so the two are not held together here.
// PrepareStatement gives out an id, with which ExecSQL and GetTable run the statement on a
// borrowed connection. FreePreparedStatement only blanks the id; RemoveFreePreparedStatements
// erases blanked entries later on a thread of its own.
void TBaseDatabasePoolClass::PRAGMA(const std::string& value) {
    {
        std::lock_guard lock(FSetupLock);
        FPRAGMAvalues.push_back(value);
    }
    TPoolLock locked(*this);
    if (!locked) return;
    for (TDatabaseFromPoolClass* db : *locked)
        if (db->Database() && !db->Database()->IsTransactionOpen()) db->Database()->PRAGMA(value);
}

bool TBaseDatabasePoolClass::sqlite3_create_function(const char* zFunctionName, int nArg, int eTextRep, void* pApp,
                                                     TSQLite3RegularFunction xFunc, TSQLite3AggregateStep xStep,
                                                     TSQLite3AggregateFinalize xFinal) {
    if (SQLDatabaseType() == sqlDBMySQL) return false;
    std::string name = zFunctionName ? zFunctionName : "";
    {
        std::lock_guard lock(FSetupLock);
        // The name alone is the key: a second call with a listed name returns true and changes
        // nothing, even if nArg or the callbacks differ.
        for (const auto& function : FSQliteFunctions)
            if (function->zFunctionName == name) return true;
        auto function = std::make_unique<TSQlitefunctionObject>();
        function->zFunctionName = name;
        function->nArg = nArg;
        function->eTextRep = eTextRep;
        function->pApp = pApp;
        function->xFunc = xFunc;
        function->xStep = xStep;
        function->xFinal = xFinal;
        FSQliteFunctions.push_back(std::move(function));
    }
    TPoolLock locked(*this);
    if (!locked) return true;
    for (TDatabaseFromPoolClass* db : *locked) {
        if (!db->Database() || !db->Database()->SQLiteDatabase()) continue;
        // The leading :: picks SQLite's own function instead of this method. Each connection gets
        // the same pApp, so what it points to must outlive them all.
        if (::sqlite3_create_function(db->Database()->SQLiteDatabase()->DB(), name.c_str(), nArg, eTextRep, pApp,
                                      xFunc, xStep, xFinal) != 0)
            throw base::Exception("sqlite3_create_function failed for function " + name);
    }
    return true;
}

std::string TBaseDatabasePoolClass::PrepareStatement(const std::string& SQL) {
    std::string id;
    {
        std::lock_guard lock(FPoolStatementsLock);
        auto taken = [&](const std::string& candidate) {
            for (const TPoolStatement& entry : FPoolPreparedStatements)
                if (entry.Id == candidate) return true;
            return false;
        };
        // The list shrinks at clean-ups, so its size can come round again; the loop draws until no
        // entry has the id. The lock covers the search and the insertion, so two callers cannot
        // take the same id.
        do {
            id = CreateUniqueId(static_cast<std::int64_t>(FPoolPreparedStatements.size()));
        } while (taken(id));
        FPoolPreparedStatements.push_back({id, std::make_unique<TSQLStringObject>(SQL)});
    }
    int count = 0;
    {
        TPoolLock locked(*this);
        if (locked) {
            for (TDatabaseFromPoolClass* db : *locked) db->PrepareStatement(id, SQL);
            count = static_cast<int>(locked->size());
        }
    }
    UpdatePoolTimer(count);
    return id;
}

void TBaseDatabasePoolClass::FreePreparedStatement(const std::string& SQLStatementID) {
    // Blanked entries carry an empty id, so an empty argument would match one of them below.
    if (SQLStatementID.empty()) return;
    {
        TPoolLock locked(*this);
        if (locked)
            for (TDatabaseFromPoolClass* db : *locked) db->FreePreparedStatement(SQLStatementID);
    }
    std::lock_guard lock(FPoolStatementsLock);
    for (TPoolStatement& entry : FPoolPreparedStatements) {
        if (entry.Id != SQLStatementID) continue;
        entry.Id.clear();  // the entry goes at the next clean-up
        return;
    }
    throw base::EListError("List index out of bounds (-1)");
}

std::string TBaseDatabasePoolClass::GetPreparedStatementSQL(const std::string& SQLStatementID) {
    std::lock_guard lock(FPoolStatementsLock);
    for (const TPoolStatement& entry : FPoolPreparedStatements)
        if (entry.Id == SQLStatementID && !entry.Id.empty()) return entry.Statement->SQL();
    throw base::EListError("List index out of bounds (-1)");
}

TSQLExecResult TBaseDatabasePoolClass::ExecSQL(const std::string& SQLStatementID, const TSQLBindValues& ArgsList) {
    TDatabaseFromPoolClass* db = AquireDatabaseFromPool(opWriting);
    try {
        TSQLExecResult result = db->ExecSQL(SQLStatementID, ArgsList);
        db->ReleaseDatabaseToPool();
        return result;
    } catch (...) {
        // The connection goes back on failure as well, else it would stay taken from the pool.
        db->ReleaseDatabaseToPool();
        throw;
    }
}

std::unique_ptr<TSQLTable> TBaseDatabasePoolClass::GetTable(const std::string& SQLStatementID,
                                                            const TSQLBindValues& ArgsList, bool) {
    TDatabaseFromPoolClass* db = AquireDatabaseFromPool(opReading);
    try {
        auto table = db->GetTable(SQLStatementID, ArgsList, true);
        db->ReleaseDatabaseToPool();
        return table;
    } catch (...) {
        db->ReleaseDatabaseToPool();
        throw;
    }
}

void TBaseDatabasePoolClass::RemoveFreePreparedStatements() {
    // The difference is in days, so times 86400 makes seconds: a call 30 seconds after the last
    // clean-up returns here.
    if ((base::Now() - LastRemoveFreePoolPreparedStatements) * 86400 < 60) return;
    LastRemoveFreePoolPreparedStatements = base::Now();
    std::lock_guard threads(FThreadsLock);
    // Assigning to a thread that is still joinable ends the program, so the previous run is joined
    // first. That run may be waiting for FPoolStatementsLock, so the caller must not hold it.
    if (FStatementCleanUpThread.joinable()) FStatementCleanUpThread.join();
    FStatementCleanUpThread = std::thread([this] {
        std::lock_guard lock(FPoolStatementsLock);
        // Tested only once the lock is held, so a run that had to wait still notices that the pool
        // is shutting down.
        if (FInternalState & (isDestroying | isFinalizePool)) return;
        std::erase_if(FPoolPreparedStatements, [](const TPoolStatement& entry) { return entry.Id.empty(); });
    });
}

}  // namespace kv::db
