// The pool that hands out connections for one set of settings and takes them back.
#include "database/database_pool.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>

#include <sqlite3.h>

#include "base/date_time.h"
#include "base/event_loop.h"
#include "base/exceptions.h"
#include "database/pool_link.h"

namespace kv::db {

namespace {

// Lends database connections to threads, takes them back and frees those that are no longer
// needed. AquireDatabaseFromPool reuses, shares or adds a connection and raises its FHolders
// count; the give-back runs through TPoolLink::Release, which lowers the count and wakes waiting
// code. The list is reached through TPoolLock, which holds the link's lock, so a give-back still
// works while the pool is being finalized or is gone. A timer removes idle connections and starts
// a thread that tidies prepared statements. The bits in FInternalState tell these clean-ups to
// stop when the pool closes.
bool OnMainThread(std::uint64_t mainThreadId) {
    return base::EventLoop().IsMainThread() || CurrentThreadId() == mainThreadId;
}

// Fills 128 random bits into the GUID layout and fixes the bits that mark a random (version 4)
// GUID: the third group starts with 4, the fourth with 8, 9, A or B. A fourth group of FFFF, for
// example, becomes BFFF. The text has 38 characters plus the terminator, so it fits the buffer.
// The generator is per thread and needs no lock.
std::string NewGuid() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uint64_t high = generator(), low = generator();
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>((high & 0x0FFF) | 0x4000),
                  static_cast<unsigned>(((low >> 48) & 0x3FFF) | 0x8000),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
    return text;
}

}  // namespace

void TPoolLink::Release(const std::shared_ptr<TPoolLink>& link, TDatabaseFromPoolClass* database,
                        const std::string& UniqueDBId) {
    if (database == nullptr) throw base::Exception("database could not be empty");
    if (!link) {  // a connection made outside any pool
        database->SetIsFree(true);
        return;
    }
    std::shared_ptr<TPoolLink> keep = link;  // an orphan freed below drops its own reference
    // Declared outside the locked block, so a parked connection is destroyed after the lock is
    // released, and after keep, so it is destroyed while the link still exists.
    std::unique_ptr<TDatabaseFromPoolClass> orphan;
    {
        std::lock_guard lock(keep->Lock);
        // The count is lowered whatever id the caller passes, and it stops at zero. It is separate
        // from the free flag: a shared connection can be free while another holder has yet to give
        // it back, which is why code that deletes connections looks at FHolders.
        if (database->FHolders > 0) --database->FHolders;
        TBaseDatabasePoolClass* pool = keep->Pool;
        std::optional<TBaseDatabasePoolClass::TPoolLock> locked;
        // TPoolLock takes the link's lock a second time on this thread, so that lock has to allow
        // re-entry.
        if (pool != nullptr) locked.emplace(*pool);
        bool listed = locked && *locked && std::find((*locked)->begin(), (*locked)->end(), database) != (*locked)->end();
        if (listed) {
            database->LastUsage = base::Now();
            // The id is renewed at each regular hand-out and cleared here. A late give-back with
            // an old id therefore lowers the count but cannot mark the connection free under its
            // present user.
            if (!database->IsFree() && UniqueDBId == database->CurrentUniqueDBId) {
                database->SetIsFree(true);
                database->CurrentUniqueDBId.clear();
            }
            pool->UpdatePoolTimer(static_cast<int>((*locked)->size()));
        } else {
            // The pool is being finalized, was closed, or is gone.
            database->SetIsFree(true);
            auto parked = std::find_if(keep->Orphans.begin(), keep->Orphans.end(),
                                       [&](const auto& item) { return item.get() == database; });
            if (parked != keep->Orphans.end() && database->FHolders == 0) {
                orphan = std::move(*parked);
                keep->Orphans.erase(parked);
            }
        }
        // Wakes FinalizePool, which waits on this condition for the counts of held connections to
        // reach zero.
        keep->Released.notify_all();
    }
}

// The link's lock comes first and is kept for the object's whole life, even if there is no pool.
// In that case the object tests as false and callers must not use the list.
TBaseDatabasePoolClass::TPoolLock::TPoolLock(TBaseDatabasePoolClass& pool) : FLinkLock(pool.FLink->Lock) {
    if (!pool.Pool) return;
    FList = pool.Pool.get();
    FItems = &FList->LockList();
}

TBaseDatabasePoolClass::TPoolLock::~TPoolLock() {
    // The list is unlocked here, before the member that holds the link's lock is destroyed, so the
    // locks are released in the reverse of the order they were taken.
    if (FList) FList->UnlockList();
}

TBaseDatabasePoolClass::TBaseDatabasePoolClass()
    : MainThreadId(CurrentThreadId()), PoolTimer(std::make_unique<base::TMyTimer32>()),
      FLink(std::make_shared<TPoolLink>()) {
    // A non-zero state makes IsDatabaseOpen answer false until the constructor is done. No
    // connection is made here; that waits for InitializePool.
    FInternalState = isCreating;
    FLink->Pool = this;
    PoolTimer->SetInterval(60000);
    PoolTimer->SetEnabled(false);
    PoolTimer->SetOnTimer([this](base::TMyTimer32&) { PoolTimerOnTimer(); });
    LastRemoveFreePoolPreparedStatements = base::Now();
    FInternalState = 0;
}

TBaseDatabasePoolClass::~TBaseDatabasePoolClass() {
    FInternalState = isDestroying;
    PoolTimer->SetEnabled(false);
    // Runs while the timer and the link still exist, as it uses both. The link's pool pointer is
    // cleared last, under the lock, so a connection given back afterwards takes the orphan path
    // instead of reaching a destroyed pool.
    FinalizePool();
    PoolTimer.reset();
    JoinCleanUpThreads();
    std::lock_guard lock(FLink->Lock);
    FLink->Pool = nullptr;
}

// The clean-up thread needs the link's lock to get at the list, so a caller must not hold that
// lock here: each side would wait for the other for good.
void TBaseDatabasePoolClass::JoinCleanUpThreads() {
    std::lock_guard lock(FThreadsLock);
    if (FStatementCleanUpThread.joinable()) FStatementCleanUpThread.join();
    if (FConnectionCleanUpThread.joinable()) FConnectionCleanUpThread.join();
}

bool TBaseDatabasePoolClass::HasPoolStatements() {
    std::lock_guard lock(FPoolStatementsLock);
    return !FPoolPreparedStatements.empty();
}

void TBaseDatabasePoolClass::UpdatePoolTimer(int count) {
    if (!PoolTimer) return;
    // With a minimum of 1 and no pool statements, one connection leaves the timer off and a second
    // one turns it on.
    PoolTimer->SetEnabled(count > FMinDatabaseCount || HasPoolStatements());
}

int TBaseDatabasePoolClass::PoolCount() {
    TPoolLock locked(*this);
    return locked ? static_cast<int>(locked->size()) : 0;
}

int TBaseDatabasePoolClass::CurrentFreeDatabases() {
    // MySQL connections are not counted; the largest 32-bit integer stands for no limit.
    if (SQLDatabaseType() == sqlDBMySQL) return 2147483647;
    TPoolLock locked(*this);
    if (!locked) return 0;
    return static_cast<int>(std::count_if(locked->begin(), locked->end(), [](auto* db) { return db->IsFree(); }));
}

void TBaseDatabasePoolClass::SetOnSQLError(TSQLErrorEvent handler) {
    FOnSQLError = std::move(handler);
    // Connections already in the list get the handler now. Later ones take it from the field when
    // they are added or handed out.
    TPoolLock locked(*this);
    if (!locked) return;
    for (auto* db : *locked) db->SetOnSQLError(FOnSQLError);
}

void TBaseDatabasePoolClass::SetOnSQLQuery(TSQLQueryEvent handler) {
    FOnSQLQuery = std::move(handler);
    TPoolLock locked(*this);
    if (!locked) return;
    for (auto* db : *locked) db->SetOnSQLQuery(FOnSQLQuery);
}

void TBaseDatabasePoolClass::SetMinDatabaseCount(std::int32_t value) {
    if (value == FMinDatabaseCount) return;
    FMinDatabaseCount = value;
    if (!Pool) return;
    TDatabaseFromPoolClass* db = AquireDatabaseFromPool(opReading, true);
    db->ReleaseDatabaseToPool();
}

void TBaseDatabasePoolClass::SetDatabaseSettings(const TDatabaseSettings& Value) {
    // Equal settings leave the running pool untouched. Different ones are stored even when
    // incomplete, but the pool is rebuilt just when they are complete, and that rebuild first
    // finalizes the old pool.
    if (Value.CompareWith(FDatabaseSettings)) return;
    FDatabaseSettings.AssignFrom(Value);
    if (FDatabaseSettings.DatabaseType == sqlDBMySQL) {
        FDatabaseTablePrefix = FDatabaseSettings.MySQLTablePrefix;
        FMaxDatabaseCount = 151;
    } else {
        FDatabaseTablePrefix.clear();
        FMaxDatabaseCount = 1024;
    }
    if (FDatabaseSettings.SettingsComplete(false)) InitializePool();
}

void TBaseDatabasePoolClass::ReleaseDatabaseToPool(TDatabaseFromPoolClass* database, const std::string& UniqueDBId) {
    TPoolLink::Release(FLink, database, UniqueDBId);
}

// Tells whether a pool exists and is in no transitional state; it does not check that a connection
// has its database open.
bool TBaseDatabasePoolClass::IsDatabaseOpen() { return Pool != nullptr && FInternalState == 0; }

void TBaseDatabasePoolClass::InitializePool() {
    PoolTimer->SetEnabled(false);
    PoolTimer->SetInterval(60000);
    if (!FDatabaseSettings.SettingsComplete(false)) throw base::Exception("Database settings incomplete.");
    FinalizePool();
    auto list = std::make_unique<TPoolList>();
    list->OwnsObjects = true;
    {
        // The new list is put in place under the link's lock, because other threads test and lock
        // Pool through TPoolLock.
        std::lock_guard lock(FLink->Lock);
        Pool = std::move(list);
    }
    // The limits are corrected in this order so that SQLite wins: a maximum of 1024 and a minimum
    // of 0 first become 1024 and 1, and then 1 and 1 for SQLite.
    if (FMaxDatabaseCount < 5) FMaxDatabaseCount = 5;
    if (FMinDatabaseCount <= 0) FMinDatabaseCount = 1;
    if (SQLDatabaseType() == sqlDBSQLite) FMaxDatabaseCount = FMinDatabaseCount = 1;
    LastRemoveFreePoolPreparedStatements = base::Now();
    // Creates connection 0 and any spares up to the minimum, then gives connection 0 back so that
    // it can be handed out.
    TDatabaseFromPoolClass* first = AquireDatabaseFromPool(opWriting, true);
    first->ReleaseDatabaseToPool();
}

void TBaseDatabasePoolClass::FinalizePool() {
    FInternalState = FInternalState | isFinalizePool;
    if (PoolTimer) PoolTimer->SetEnabled(false);
    // The flag set above makes the clean-up loop stop early, which shortens this join. It comes
    // before the link's lock is taken, since the thread may be waiting for that lock.
    JoinCleanUpThreads();
    std::unique_ptr<TPoolList> list;
    {
        std::lock_guard lock(FLink->Lock);
        // From here on TPoolLock finds no list: new requests throw, and give-backs take the branch
        // for unlisted connections.
        list = std::move(Pool);
    }
    try {
        if (list) {
            // A connection that a caller still holds is not freed under it: wait for its give-back,
            // and park it when it does not come in time (it is freed when it is given back later).
            std::vector<TDatabaseFromPoolClass*> held;
            list->OnFreeObject = [&held](TPoolList&, TDatabaseFromPoolClass* db, bool& canFree) {
                if (db->FHolders > 0) {
                    canFree = false;
                    held.push_back(db);
                }
            };
            // Frees the connections nobody holds. The callback refuses the others and collects
            // them in held, which owns nothing, so each must end up in toFree or Orphans below.
            list.reset();
            std::unique_lock lock(FLink->Lock);
            // The wait releases the lock, so Release can lower the counts meanwhile. With two held
            // connections and one given back in time, that one is freed here; the other is parked
            // and freed by the give-back that brings its count to zero.
            FLink->Released.wait_for(lock, std::chrono::milliseconds(FinalizeTimeoutMS), [&] {
                return std::all_of(held.begin(), held.end(), [](auto* db) { return db->FHolders == 0; });
            });
            std::vector<std::unique_ptr<TDatabaseFromPoolClass>> toFree;
            for (auto* db : held) {
                if (db->FHolders == 0) {
                    toFree.emplace_back(db);
                } else {
                    FLink->Orphans.emplace_back(db);
                }
            }
            // The connections are destroyed without the lock, so other users of the link are not
            // held up by their closing.
            lock.unlock();
            toFree.clear();
        }
    } catch (...) {
        FInternalState = FInternalState & ~isFinalizePool;
        throw;
    }
    {
        std::lock_guard lock(FSetupLock);
        FPRAGMAvalues.clear();
        FSQliteFunctions.clear();
    }
    {
        std::lock_guard lock(FPoolStatementsLock);
        FPoolPreparedStatements.clear();
    }
    FInternalState = FInternalState & ~isFinalizePool;
}

void TBaseDatabasePoolClass::CloseDatabase() {
    FInternalState = FInternalState | isFinalizePool;
    if (TPoolLock locked(*this); locked) {
        PoolTimer->SetEnabled(false);
        for (auto it = locked->rbegin(); it != locked->rend(); ++it) {
            // A connection another thread still holds keeps its database until it is given back.
            if ((*it)->FHolders == 0) (*it)->CloseDatabase();
        }
    }
    // Called after the block above has released the pool lock, because FinalizePool joins a thread
    // that may need it.
    FinalizePool();
    FInternalState = 0;
}

void TBaseDatabasePoolClass::OpenDatabase() {
    if (!Pool) InitializePool();
    TPoolLock locked(*this);
    if (!locked) return;
    for (auto it = locked->rbegin(); it != locked->rend(); ++it) (*it)->DoOpenDatabase(true);
}

bool TBaseDatabasePoolClass::Open(bool ShowMsg) {
    if (!FDatabaseSettings.SettingsComplete(false)) throw base::Exception("DatabaseSettings incomplete");
    if (!Pool) InitializePool();
    TDatabaseFromPoolClass* db = AquireDatabaseFromPool(opWriting);
    try {
        bool result = true;
        // With AutoOpenDatabase on, nothing is opened here and the result is true;
        // OnDatabaseAccessable was then called when the connection was added.
        if (!AutoOpenDatabase) {
            result = db->DoOpenDatabase(ShowMsg);
            if (result && OnDatabaseAccessable) OnDatabaseAccessable(this, db);
        }
        db->ReleaseDatabaseToPool();
        return result;
    } catch (...) {
        db->ReleaseDatabaseToPool();
        throw;
    }
}

bool TBaseDatabasePoolClass::IsTransactionOpen(TDatabaseFromPoolClass* DatabaseFromPool) {
    // A given connection is asked alone; with null, one open transaction anywhere in the pool is
    // enough for true.
    if (DatabaseFromPool) return DatabaseFromPool->Database() && DatabaseFromPool->Database()->IsTransactionOpen();
    TPoolLock locked(*this);
    if (!locked) return false;
    return std::any_of(locked->begin(), locked->end(),
                       [](auto* db) { return db->Database() && db->Database()->IsTransactionOpen(); });
}

// Joins thread id, GUID, random number, milliseconds padded to three digits (7 becomes 007) and
// the helper id. Release compares the text as a whole, so it has to differ from one hand-out to
// the next.
std::string TBaseDatabasePoolClass::CreateUniqueId(std::int64_t UniqueHelperId) {
    thread_local std::mt19937 generator{std::random_device{}()};
    auto now = std::chrono::system_clock::now().time_since_epoch();
    int millis = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1000);
    char zzz[8];
    std::snprintf(zzz, sizeof zzz, "%03d", millis % 1000);
    return std::to_string(CurrentThreadId()) + "_" + NewGuid() +
           std::to_string(std::uniform_int_distribution<std::int32_t>(0, 2147483646)(generator)) + zzz +
           std::to_string(UniqueHelperId);
}

TDatabaseFromPoolClass* TBaseDatabasePoolClass::AquireDatabaseFromPool(TDatabaseOperation op, bool InitPool) {
    if (op == opNone) op = opReading;
    if (!FDatabaseSettings.SettingsComplete(false)) throw base::Exception("Database settings incomplete.");
    const std::uint64_t thread = CurrentThreadId();
    const bool mainThread = OnMainThread(MainThreadId);
    // Fixed once before the loop, so repeated waits share one time limit instead of starting it
    // anew.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(HandOverTimeoutMS);
    for (;;) {
        TDatabaseFromPoolClass* busy = nullptr;
        TDatabaseFromPoolClass* pausedOwnHolder = nullptr;
        {
            TPoolLock locked(*this);
            if (!locked) throw base::Exception("Pool is unintialized.");
            std::vector<TDatabaseFromPoolClass*>& list = *locked;
            const bool mySQL = SQLDatabaseType() == sqlDBMySQL;
            // InitPool skips the search, so such a call adds a connection even if a free one
            // exists.
            for (std::size_t index = 0; index < list.size() && !InitPool; ++index) {
                TDatabaseFromPoolClass* db = list[index];
                // A free MySQL connection goes back only to the thread that created it. One marked
                // YouCanKillMe is left for the timer to delete.
                if (db->IsFree() && !db->YouCanKillMe && (!mySQL || db->CreatorCurrentThreadId == thread)) {
                    db->AutoOpenDatabase = AutoOpenDatabase;
                    if (!db->AutoOpenDatabase && !db->IsDatabaseOpen()) db->Open(false);
                    db->SetIsFree(false);
                    db->LastUsage = base::Now();
                    db->LastUsageThreadId = thread;
                    db->SetNumber(static_cast<std::int32_t>(index));
                    db->CurrentUniqueDBId = CreateUniqueId(static_cast<std::int64_t>(index));
                    if (mySQL) db->op = op;
                    db->SetOnSQLError(FOnSQLError);
                    db->SetOnSQLQuery(FOnSQLQuery);
                    ++db->FHolders;
                    return db;
                }
                if (mySQL) continue;
                // The single SQLite connection is in use. The main thread shares it at once; so does
                // a thread that holds it already (after a short pause), and a thread whose wait for
                // the holder ran out. Any other thread waits for the give-back and then takes the
                // connection properly, so two threads never run their transactions through it at once.
                bool ownHolder = db->LastUsageThreadId == thread;
                if (mainThread || ownHolder || std::chrono::steady_clock::now() >= deadline) {
                    if (!db->AutoOpenDatabase && !db->IsDatabaseOpen()) db->Open(false);
                    if (mainThread) db->FreeEvent->ResetEvent();
                    // Counted while the lock is held, so neither the timer nor FinalizePool frees
                    // the connection during the pause that follows outside the lock.
                    ++db->FHolders;
                    if (ownHolder && !mainThread) {
                        pausedOwnHolder = db;
                        break;
                    }
                    return db;
                }
                busy = db;
                break;
            }
            if (pausedOwnHolder == nullptr && busy == nullptr) {
                if (static_cast<std::int32_t>(list.size()) > FMaxDatabaseCount)
                    throw base::Exception("DATABASE POOL: Max databases connections of " +
                                          std::to_string(FMaxDatabaseCount) + " reached.");
                TDatabaseFromPoolClass* added = nullptr;
                if (list.empty()) {
                    added = AddDatabaseToPool(list, op, InitPool);
                    // With a minimum of 3, the first connection is followed by two spares. They
                    // are marked free at once, while the first stays in use by the caller.
                    while (InitPool && static_cast<std::int32_t>(list.size()) < FMinDatabaseCount) {
                        TDatabaseFromPoolClass* spare = AddDatabaseToPool(list, opReading, InitPool);
                        spare->SetIsFree(true);
                        spare->op = opReading;
                    }
                } else {
                    added = AddDatabaseToPool(list, op, InitPool);
                }
                added->SetIsFree(false);
                added->op = added->Number() == 0 ? opWriting : op;
                ++added->FHolders;
                UpdatePoolTimer(static_cast<int>(list.size()));
                return added;
            }
        }
        if (pausedOwnHolder != nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return pausedOwnHolder;
        }
        // Outside the lock: wait for the holder to give the connection back, then try again.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Waking up does not reserve the connection: another thread may take it first, so the loop
        // searches again. Once the deadline has passed, the next round shares the connection
        // instead of waiting.
        if (left.count() > 0) busy->FreeEvent->WaitFor(static_cast<std::uint32_t>(left.count()));
    }
}

// The caller must hold the pool lock, as the list is changed here. The new connection is returned
// with no holder counted; AquireDatabaseFromPool sets its free flag and count.
TDatabaseFromPoolClass* TBaseDatabasePoolClass::AddDatabaseToPool(std::vector<TDatabaseFromPoolClass*>& list,
                                                                  TDatabaseOperation op, bool InitPool) {
    auto db = std::make_unique<TDatabaseFromPoolClass>(this);
    TDatabaseFromPoolClass* raw = db.get();
    raw->OnBeforeOpenDatabase = OnBeforeOpenDatabase;
    raw->OnAfterOpenDatabase = [this](void* sender, TBaseDatabaseClass* database) {
        DatabaseFromPoolOnAfterOpenDatabase(sender, database);
    };
    raw->SetOnSQLError(FOnSQLError);
    raw->SetOnSQLQuery(FOnSQLQuery);
    raw->AutoOpenDatabase = AutoOpenDatabase;
    list.push_back(db.release());
    try {
        raw->SetNumber(static_cast<std::int32_t>(list.size()) - 1);
        raw->AOwnerPool = raw;
        raw->CreatorCurrentThreadId = raw->LastUsageThreadId = CurrentThreadId();
        raw->SetCreatorCurrentThread(TCreatorThread::Current());
        raw->MainThreadId = MainThreadId;
        raw->CurrentUniqueDBId = CreateUniqueId(static_cast<std::int64_t>(list.size()));
        raw->op = op;
        // The flag is set anew before the settings are passed on, so just connection 0 is asked to
        // create the special functions.
        FDatabaseSettings.MySQLAutoCreateSpecialFunctions = raw->Number() == 0 && MySQLAutoCreateSpecialFunctions;
        raw->SetDatabaseSettings(FDatabaseSettings);
        // Connection 0 and those made during initialization stay closed here when AutoOpenDatabase
        // is off; AquireDatabaseFromPool opens them when it next hands them out.
        if (!raw->AutoOpenDatabase && raw->Number() > 0 && !InitPool) raw->Open(true);
        raw->SQLDatabaseType = SQLDatabaseType();
        if (AutoOpenDatabase && OnDatabaseAccessable) OnDatabaseAccessable(this, raw);
    } catch (...) {
        // The pointer leaves the list before the object is deleted, so no later search meets a
        // freed connection; the caller then gets the exception.
        auto position = std::find(list.begin(), list.end(), raw);
        if (position != list.end()) list.erase(position);
        delete raw;
        throw;
    }
    return raw;
}

void TBaseDatabasePoolClass::DatabaseFromPoolOnAfterOpenDatabase(void* Sender, TBaseDatabaseClass* DatabaseFromPool) {
    auto* db = static_cast<TDatabaseFromPoolClass*>(DatabaseFromPool);
    TSQLDatabase* database = db->Database();
    database->Number = db->Number();
    std::vector<std::string> pragmas;
    {
        std::lock_guard lock(FSetupLock);
        pragmas = FPRAGMAvalues;
        if (SQLDatabaseType() == sqlDBSQLite && database->SQLiteDatabase()) {
            for (const auto& function : FSQliteFunctions) {
                if (::sqlite3_create_function(database->SQLiteDatabase()->DB(), function->zFunctionName.c_str(),
                                              function->nArg, function->eTextRep, function->pApp, function->xFunc,
                                              function->xStep, function->xFinal) != 0)
                    throw base::Exception("sqlite3_create_function failed for function " + function->zFunctionName);
            }
        }
    }
    for (const std::string& value : pragmas) database->PRAGMA(value);
    {
        std::lock_guard lock(FPoolStatementsLock);
        for (const TPoolStatement& entry : FPoolPreparedStatements)
            if (!entry.Id.empty()) db->PrepareStatement(entry.Id, entry.Statement->SQL());
    }
    if (OnAfterOpenDatabase) OnAfterOpenDatabase(Sender, DatabaseFromPool);
}

void TBaseDatabasePoolClass::PoolTimerOnTimer() {
    PoolTimer->SetEnabled(false);
    if (!Pool || FInternalState & (isDestroying | isFinalizePool)) return;
    int count = 0;
    try {
        TPoolLock locked(*this);
        if (!locked) return;
        RemoveFreePreparedStatements();
        std::vector<TDatabaseFromPoolClass*>& list = *locked;
        bool deleted = false;
        double now = base::Now();
        // Counts down, so erasing an entry does not move those still to be visited: three
        // connections are visited as 2, 1, 0.
        for (std::size_t i = list.size(); i-- > 0;) {
            if (FInternalState & (isDestroying | isFinalizePool)) break;
            TDatabaseFromPoolClass* db = list[i];
            bool held = db->FHolders > 0;
            if (db->YouCanKillMe && !held) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                try {
                    delete db;
                } catch (...) {
                }
                deleted = true;
                continue;
            }
            // The first SQLite connection is never removed for being idle, however long it goes
            // unused.
            if (SQLDatabaseType() == sqlDBSQLite && (!db->IsFree() || i == 0)) continue;
            if (!db->IsFree() || held) continue;
            // With a minimum of 1 and three idle connections, 2 and 1 can go, and then the loop
            // ends. Connections marked YouCanKillMe were handled above and may take the count
            // below the minimum.
            if (static_cast<std::int32_t>(list.size()) <= FMinDatabaseCount) break;
            // Times are in days, so 86400 turns the difference into seconds: half a day gives
            // 43200.
            if ((now - db->LastUsage) * 86400 >= MaxIdleTimeout) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                delete db;
                deleted = true;
            }
        }
        if (deleted)
            for (std::size_t i = 0; i < list.size(); ++i) list[i]->SetNumber(static_cast<std::int32_t>(i));
        count = static_cast<int>(list.size());
    } catch (...) {
        // A failed clean-up is tried again at the next run.
    }
    {
        std::lock_guard lock(FThreadsLock);
        // Assigning to a thread object that is still joinable would end the program, so the
        // previous run is joined first. The pool lock was released above, since that run may need
        // it.
        if (FConnectionCleanUpThread.joinable()) FConnectionCleanUpThread.join();
        FConnectionCleanUpThread = std::thread([this] {
            // Held for the whole walk, so hand-outs and give-backs wait until the statements are
            // tidied.
            TPoolLock locked(*this);
            if (!locked) return;
            for (auto it = locked->rbegin(); it != locked->rend(); ++it) {
                if (FInternalState & (isDestroying | isFinalizePool)) break;
                TDatabaseFromPoolClass* db = *it;
                if (!db->IsFree() || db->FHolders > 0) continue;
                db->SetIsFree(false);
                try {
                    db->RemoveFreePreparedStatements();
                } catch (...) {
                }
                db->SetIsFree(true);
            }
        });
    }
    if (!(FInternalState & (isDestroying | isFinalizePool)) && (count >= FMinDatabaseCount || HasPoolStatements()))
        PoolTimer->SetEnabled(true);
}

std::unique_ptr<TSQLTable> TBaseDatabasePoolClass::integrityCheck() {
    TDatabaseFromPoolClass* db = AquireDatabaseFromPool(opReading);
    try {
        auto table = db->Database()->integrityCheck();
        db->ReleaseDatabaseToPool();
        return table;
    } catch (...) {
        // The give-back is needed on failure too: otherwise the count would stay above zero and
        // FinalizePool would wait out its full timeout.
        db->ReleaseDatabaseToPool();
        throw;
    }
}

void TBaseDatabasePoolClass::AnalyzeDatabase(TDatabaseFromPoolClass* DatabaseFromPool) {
    // A connection passed in still belongs to the caller and is not given back here; one taken
    // from the pool is, on success and on failure.
    if (DatabaseFromPool) return DatabaseFromPool->Database()->AnalyzeDatabase("");
    TDatabaseFromPoolClass* db = AquireDatabaseFromPool(opWriting);
    try {
        db->Database()->AnalyzeDatabase("");
    } catch (...) {
        db->ReleaseDatabaseToPool();
        throw;
    }
    db->ReleaseDatabaseToPool();
}

void TBaseDatabasePoolClass::OptimizeDatabase(TDatabaseFromPoolClass* DatabaseFromPool) {
    // The same ownership rule as in AnalyzeDatabase applies.
    if (DatabaseFromPool) return DatabaseFromPool->Database()->OptimizeDatabase("");
    TDatabaseFromPoolClass* db = AquireDatabaseFromPool(opWriting);
    try {
        db->Database()->OptimizeDatabase("");
    } catch (...) {
        db->ReleaseDatabaseToPool();
        throw;
    }
    db->ReleaseDatabaseToPool();
}

// Blocks the calling thread in slices of at most 100 ms: 250 ms takes about 100, 100 and 50.
// Between slices the main thread handles its messages, and the wait ends early once the loop is
// terminated. Zero or a negative time returns at once.
void TBaseDatabasePoolClass::WaitASync(std::int64_t ATime) {
    auto& loop = base::EventLoop();
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATime);
    while (!loop.Terminated()) {
        auto now = std::chrono::steady_clock::now();
        if (now >= end) break;
        if (loop.IsMainThread()) loop.ProcessMessages();
        auto slice = std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(100));
        std::this_thread::sleep_for(slice);
    }
}

}  // namespace kv::db
