// The database class of the program's layers: opening by settings, prepared statements by id.
#include "database/base_database_class.h"

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "base/date_time.h"
#include "base/event_loop.h"
#include "base/exceptions.h"
#include "database/database_notice.h"
#include "database/database_pool.h"
#include "database/pool_link.h"
#include "database/sql_text.h"

namespace kv::db {

namespace {

// Opens, shares and closes one database connection by its settings, and keeps prepared statements
// by id for pooled connections. SetDatabaseSettings stores new settings and, where the target
// changed, frees the old connection and goes through Open to DoOpenDatabase, which makes the
// folder, builds the connection and runs the events. FSQLDatabase is the pointer used for work,
// while FOwnedDatabase is set only in the object that made the connection, so closing a sharing
// object frees nothing. The pooled class adds a statement list under a recursive lock, and its
// statements must be freed before the connection closes.
bool IsMainThread() { return base::EventLoop().IsMainThread(); }

// A reopen is needed when what the connection is connected to changed, not a time-out or the like.
bool NeedsReopen(const TDatabaseSettings& current, const TDatabaseSettings& next) {
    if (current.DatabaseType != next.DatabaseType) return true;
    // Between two SQLite settings only the file name counts; differing MySQL fields are ignored,
    // so changing a server name while SQLite is in use keeps the connection.
    if (next.DatabaseType == sqlDBSQLite) return current.SQliteRecipientsDatabaseName != next.SQliteRecipientsDatabaseName;
    return current.MySQLServerName != next.MySQLServerName || current.MySQLDBName != next.MySQLDBName ||
           current.MySQLUserName != next.MySQLUserName || current.MySQLPassword != next.MySQLPassword ||
           current.MySQLTablePrefix != next.MySQLTablePrefix || current.MySQLServerPort != next.MySQLServerPort;
}

}  // namespace

TBaseDatabaseClass::TBaseDatabaseClass() = default;

// Only the connection pointer, the two SQL handlers and the settings are taken over.
// FOwnedDatabase stays empty, which marks this object as a borrower, so the other object must
// outlive its use of the connection.
TBaseDatabaseClass::TBaseDatabaseClass(TBaseDatabaseClass& existingDatabase)
    : FSQLDatabase(existingDatabase.FSQLDatabase),
      FOnSQLError(existingDatabase.FOnSQLError),
      FOnSQLQuery(existingDatabase.FOnSQLQuery) {
    existingDatabase.FDatabaseSettings.AssignTo(FDatabaseSettings);
}

TBaseDatabaseClass::~TBaseDatabaseClass() { FreeOwnedDatabase(); }

void TBaseDatabaseClass::FreeOwnedDatabase() {
    // A borrower leaves here with FSQLDatabase untouched, so IsDatabaseOpen stays true for it even
    // after CloseDatabase.
    if (!FOwnedDatabase) return;
    try {
        if (FOwnedDatabase->IsTransactionOpen()) FOwnedDatabase->Commit();
    } catch (...) {
        // The connection closes all the same; its destructor rolls back what could not be committed.
    }
    FOwnedDatabase.reset();
    // Cleared together with the owned pointer, because IsDatabaseOpen and DoOpenDatabase judge by
    // this one; left set, it would dangle and block the next opening.
    FSQLDatabase = nullptr;
}

void TBaseDatabaseClass::CloseDatabase() { FreeOwnedDatabase(); }

bool TBaseDatabaseClass::Open(bool ShowMsgBox) {
    if (!FDatabaseSettings.SettingsComplete(false)) return false;
    return DoOpenDatabase(ShowMsgBox);
}

bool TBaseDatabaseClass::TryOpen(bool ShowMsgBox) {
    if (!FDatabaseSettings.SettingsComplete(true)) return false;
    return DoOpenDatabase(ShowMsgBox);
}

bool TBaseDatabaseClass::OpenADORemoteConnection() {
    // False only for a borrower, which has a connection but does not own it; that case counts as
    // open and runs no events.
    bool owner = FOwnedDatabase != nullptr || FSQLDatabase == nullptr;
    return owner ? DoOpenDatabase(true) : true;
}

void TBaseDatabaseClass::SQLError(const std::string& S) {
    if (FOnSQLError) FOnSQLError(this, S);
}

std::string TBaseDatabaseClass::FallbackFolder() {
    std::string folder = (std::filesystem::temp_directory_path() / ("kalvora-" + std::to_string(getuid()))).string();
    // A folder left by an earlier run gives EEXIST and is accepted here; the checks below decide
    // whether it may be used.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw base::Exception("Can't create datapath " + folder + ", check permissions!");
    // Another account could have put a folder or a link there first: use it only when it is ours.
    struct stat info {};
    // lstat looks at a link itself rather than its target, so a link fails the folder test. The
    // mask covers the bits of group and others: 0700 & 0077 is 0 and passes, 0750 & 0077 is 0050
    // and throws.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 0077) != 0)
        throw base::Exception("Can't create datapath " + folder + ", check permissions!");
    return folder + "/";
}

bool TBaseDatabaseClass::DoOpenDatabase(bool ShowMsgBox) {
    // Runs before the engine, the path and ReadOnly are read, so what a handler changes in them
    // counts for this opening.
    if (OnBeforeOpenDatabase) OnBeforeOpenDatabase(this, this);
    if (FDatabaseSettings.DatabaseType == sqlDBSQLite) {
        std::string folder = FDatabaseSettings.GetSQliteRecipientsDatabaseNamePath();
        if (folder.empty())
            throw base::Exception("Unable to create directory: the file \"" +
                                  FDatabaseSettings.SQliteRecipientsDatabaseName + "\" names no folder");
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error || !std::filesystem::is_directory(folder, error)) {
            std::string message = "Can't create datapath " + folder + ", check permissions!";
            // Without permission to show a box, or off the main thread, the failure is thrown and
            // the settings keep their path; only a user who is told gets the file moved.
            if (!ShowMsgBox || !IsMainThread()) throw base::Exception(message);
            ShowDatabaseErrorBox(message);
            // The settings themselves are rewritten, so the connection below opens the moved file
            // and DatabaseSettings reports where it is: blocker/a.kv becomes a.kv in the fallback
            // folder.
            FDatabaseSettings.SQliteRecipientsDatabaseName =
                FallbackFolder() + FDatabaseSettings.GetSQliteRecipientsDatabaseName();
        }
    }
    // An existing connection, owned or borrowed, is kept; the call then only prepares the folder
    // and runs the events.
    if (FSQLDatabase == nullptr) {
        try {
            FOwnedDatabase = std::make_unique<TSQLDatabase>(FDatabaseSettings, ReadOnly);
        } catch (const std::exception& error) {
            if (ShowMsgBox && IsMainThread()) ShowDatabaseErrorBox(error.what());
            throw;
        }
        FSQLDatabase = FOwnedDatabase.get();
        FSQLDatabase->SetOnSQLQuery(FOnSQLQuery);
    }
    if (OnAfterOpenDatabase) OnAfterOpenDatabase(this, this);
    return true;
}

void TBaseDatabaseClass::SetDatabaseSettings(const TDatabaseSettings& Value) {
    if (Value.CompareWith(FDatabaseSettings)) return;
    // Compared before AssignTo overwrites the old values; afterwards both sides would be equal and
    // nothing would ever reopen.
    bool reopen = NeedsReopen(FDatabaseSettings, Value);
    Value.AssignTo(FDatabaseSettings);
    // The new values are already stored here even when the connection stays. Without a connection
    // the way leads on to opening, which is how the first call opens the database.
    if (!reopen && FSQLDatabase != nullptr) return;
    bool owner = FOwnedDatabase != nullptr || FSQLDatabase == nullptr;
    if (!owner) return;  // a shared connection belongs to the object that made it
    FreeOwnedDatabase();
    // The old connection is gone by now, so if Open throws, the object stays closed with the new
    // settings in place.
    if (AutoOpenDatabase) Open(true);
}

void TBaseDatabaseClass::SetOnSQLQuery(TSQLQueryEvent handler) {
    FOnSQLQuery = std::move(handler);
    // A handler set after opening reaches the live connection here; one set earlier is passed on
    // by DoOpenDatabase. On a shared connection this replaces the handler for all who share it.
    if (FSQLDatabase) FSQLDatabase->SetOnSQLQuery(FOnSQLQuery);
}

std::string TBaseDatabaseClass::QuoteString(const std::string& S) {
    std::string result = "\"";
    for (char c : S) {
        // A quote inside the text is doubled, so a"b becomes "a""b" and an empty text becomes just
        // the two outer quotes.
        if (c == '"') result += '"';
        result += c;
    }
    return result + "\"";
}

std::string TBaseDatabaseClass::FloatToString(double f) { return Trim(DbFloatToStr(f)); }

std::string TBaseDatabaseClass::FloatToStringQuoted(double f) { return Trim(QuoteString(DbFloatToStr(f))); }

TDatabaseFromPoolClass::TDatabaseFromPoolClass(TBaseDatabasePoolClass* AOwner)
    : Owner(AOwner), LastUsage(base::Now()), FreeEvent(std::make_unique<TSQLiteEvent>()) {
    FInternalState = isCreating;
    // Matches FIsFree, which starts false. SetIsFree(false) could not do this, since it returns
    // early when the value is unchanged.
    FreeEvent->ResetEvent();
    SQLDatabaseType = AOwner ? AOwner->SQLDatabaseType() : sqlDBSQLite;
    if (AOwner) FLink = AOwner->FLink;
    LastRemoveFreePreparedStatements = base::Now();
    FInternalState = 0;
}

TDatabaseFromPoolClass::~TDatabaseFromPoolClass() {
    if (FCreatorCurrentThread) FCreatorCurrentThread->Remove(this);
    FInternalState = isDestroying;
    // Called here, while the statement list still exists; the base destructor runs after the list
    // is destroyed and could only free the connection.
    CloseDatabase();
}

void TDatabaseFromPoolClass::SetCreatorCurrentThread(std::shared_ptr<TCreatorThread> AThread) {
    if (FCreatorCurrentThread) FCreatorCurrentThread->Remove(this);
    FCreatorCurrentThread = std::move(AThread);
    // Only MySQL connections register, as only they depend on the thread that made them. A null
    // thread just ends the former registration.
    if (SQLDatabaseType == sqlDBMySQL && FCreatorCurrentThread) FCreatorCurrentThread->Add(this);
}

void TDatabaseFromPoolClass::OnThreadTerminated() {
    // The shared SQLite connection serves every thread, whichever made it.
    if (SQLDatabaseType == sqlDBMySQL) YouCanKillMe = true;
}

void TDatabaseFromPoolClass::ReleaseAllStatements() {
    std::lock_guard lock(FStatementsLock);
    for (TStatementEntry& entry : FPreparedStatements) {
        // Caught for each entry, so one failing statement does not keep the rest from being freed.
        try {
            if (FSQLDatabase && entry.Statement) FSQLDatabase->FreePreparedStatement(entry.Statement->SQLDatabaseStatement());
        } catch (...) {
            // The connection must close whatever a statement reports.
        }
    }
    FPreparedStatements.clear();
}

void TDatabaseFromPoolClass::CloseDatabase() {
    // Set first, so that PrepareStatement and FreePreparedStatement calls that start from now on
    // turn back; then the statements go while FSQLDatabase is still valid, and the connection
    // last.
    FInternalState = isDestroying;
    ReleaseAllStatements();
    TBaseDatabaseClass::CloseDatabase();
}

void TDatabaseFromPoolClass::ReleaseDatabaseToPool() { TPoolLink::Release(FLink, this, CurrentUniqueDBId); }

void TDatabaseFromPoolClass::SetIsFree(bool value) {
    if (FIsFree == value) return;
    // Stored before the event is signalled, so a waiter that wakes up already reads IsFree as
    // true.
    FIsFree = value;
    if (value) {
        FreeEvent->SetEvent();
    } else {
        FreeEvent->ResetEvent();
    }
}

void TDatabaseFromPoolClass::SetNumber(std::int32_t value) {
    if (FNumber == value) return;
    FNumber = value;
    if (FSQLDatabase) FSQLDatabase->Number = value;
}

// Stores only the text; the engine sees it at the first GetPreparedStatement. True therefore means
// the entry was kept, not that the SQL is valid. A repeated id is appended as well, and look-ups
// find the earlier entry.
bool TDatabaseFromPoolClass::PrepareStatement(const std::string& SQLStatementID, const std::string& SQL) {
    if (FInternalState & isDestroying) return false;
    try {
        TSQLDatabaseStatement stmt;
        stmt.SQL = SQL;
        std::lock_guard lock(FStatementsLock);
        FPreparedStatements.push_back({SQLStatementID, std::make_unique<TSQLDatabaseStatementObject>(stmt)});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

TSQLDatabaseStatement TDatabaseFromPoolClass::GetPreparedStatement(const std::string& SQLStatementID) {
    // Freed entries carry an empty id, so without this check an empty id would match one of them,
    // whose statement is gone.
    if (SQLStatementID.empty()) return {};
    std::lock_guard lock(FStatementsLock);
    for (TStatementEntry& entry : FPreparedStatements) {
        if (entry.Id != SQLStatementID) continue;
        // A reference, so that the prepared handle is kept in the list for later calls; the caller
        // gets a copy.
        TSQLDatabaseStatement& stmt = entry.Statement->SQLDatabaseStatement();
        // Prepared on first use; a failure leaves it unprepared, to be tried again next time.
        if (!stmt.Inited && FSQLDatabase) {
            TSQLDatabaseStatement prepared = FSQLDatabase->PrepareStatement(stmt.SQL);
            stmt = prepared;
        }
        return stmt;
    }
    throw base::Exception("There is no prepared statement for " + SQLStatementID);
}

void TDatabaseFromPoolClass::FreePreparedStatement(const std::string& SQLStatementID) {
    if (SQLStatementID.empty() || (FInternalState & isDestroying)) return;
    std::lock_guard lock(FStatementsLock);
    for (TStatementEntry& entry : FPreparedStatements) {
        if (entry.Id != SQLStatementID) continue;
        if (FSQLDatabase && entry.Statement) FSQLDatabase->FreePreparedStatement(entry.Statement->SQLDatabaseStatement());
        // The entry stays in the list with an empty id until RemoveFreePreparedStatements erases
        // it. Freeing the same id again finds nothing and throws, unless it was stored twice.
        entry.Statement.reset();
        entry.Id.clear();
        return;
    }
    throw base::EListError("List index out of bounds (-1)");
}

TSQLExecResult TDatabaseFromPoolClass::ExecSQL(const std::string& SQLStatementID, const TSQLBindValues& ArgsList) {
    // GetPreparedStatement takes the same lock again on this thread, which works only because the
    // mutex is recursive.
    std::lock_guard lock(FStatementsLock);  // the statement stays this caller's while it runs
    TSQLDatabaseStatement stmt = GetPreparedStatement(SQLStatementID);
    return FSQLDatabase ? FSQLDatabase->ExecSQL(stmt, ArgsList) : TSQLExecResult{};
}

std::unique_ptr<TSQLTable> TDatabaseFromPoolClass::GetTable(const std::string& SQLStatementID,
                                                            const TSQLBindValues& ArgsList, bool BufferedResult) {
    std::lock_guard lock(FStatementsLock);
    TSQLDatabaseStatement stmt = GetPreparedStatement(SQLStatementID);
    return FSQLDatabase ? FSQLDatabase->GetTable(stmt, ArgsList, BufferedResult) : nullptr;
}

int TDatabaseFromPoolClass::PreparedStatementCount() {
    std::lock_guard lock(FStatementsLock);
    // Freed entries count too until the clean-up has removed them.
    return static_cast<int>(FPreparedStatements.size());
}

void TDatabaseFromPoolClass::RemoveFreePreparedStatements() {
    std::lock_guard lock(FStatementsLock);
    // Times are in days, so the factor 86400 gives seconds: a call 30 seconds after the last sweep
    // returns, one after 60 seconds sweeps. The constructor sets the first mark.
    if ((base::Now() - LastRemoveFreePreparedStatements) * 86400 < 60) return;
    LastRemoveFreePreparedStatements = base::Now();
    std::erase_if(FPreparedStatements, [](const TStatementEntry& entry) { return entry.Id.empty(); });
}

}  // namespace kv::db
