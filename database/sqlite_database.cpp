// One SQLite connection: opening, statements, transactions and its errors.
#include "database/sqlite_database.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <sqlite3.h>

#include "base/event_loop.h"
#include "database/database_notice.h"
#include "database/sqlite_functions.h"
#include "database/sqlite_table.h"
#include "database/sql_text.h"

namespace kv::db {

namespace {

constexpr int kOpenReadWrite = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;  // 0x10006
constexpr int kOpenReadOnly = SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX;                      // 0x10001

// The engine runs serialized: one handle may be used from several threads.
void ConfigureEngineOnce() {
    static std::once_flag once;
    // sqlite3_config is accepted only before the library is initialized, so the order of the two
    // calls matters, and call_once keeps a second connection from repeating them.
    std::call_once(once, [] {
        sqlite3_config(SQLITE_CONFIG_SERIALIZED);
        sqlite3_initialize();
    });
}

// A database file the engine would make is made first, empty and readable by its owner only: a
// project holds the mail account's password, the engine creates files readable by everyone (less
// the umask), and its journals take the mode of the database. O_EXCL: an existing file, or a link
// put in its place, is never touched.
void CreateMissingFileForOwnerOnly(const std::string& fileName) {
    // Neither name stands for a file on disk: SQLite takes an empty name as a private temporary
    // database and ":memory:" as one held in memory.
    if (fileName.empty() || fileName == ":memory:") return;
    const int file = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A failed creation is not reported here: for an existing file it is the normal case, and
    // other causes show up when the engine opens the name. SQLite accepts a file of zero length as
    // a new, empty database.
    if (file >= 0) ::close(file);
}

bool Terminated() { return base::EventLoop().Terminated(); }

std::string FormatCode(const char* pattern, int code) {
    std::string text = pattern;
    std::size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(code));
    return text;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The result is exactly one character, which the binding of ftBoolean relies on when it passes the
// length 1. A value held as text counts as true only when it is "1", so "true" gives "0".
std::string BoolBindText(const TVariant& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s == "1" ? "1" : "0";
    return VariantToBool(value) ? "1" : "0";
}

}  // namespace

// If Open throws, the destructor does not run for the unfinished object, so Open itself closes the
// handle it could not use.
TSQLiteDatabase::TSQLiteDatabase(const std::string& AFileName, bool SetReadOnly)
    : FTransactionEvent(std::make_unique<TSQLiteEvent>()), FFileName(AFileName), FReadOnly(SetReadOnly) {
    FTransactionEvent->ResetEvent();
    Open(false);
}

// Adopts a handle opened elsewhere. MustDestroySQLiteDB is false, so the destructor, CloseDatabase
// and OpenDatabase leave the handle alone, and its owner has to close it after this object is
// finished with it.
TSQLiteDatabase::TSQLiteDatabase(sqlite3* CurrentOpenSQLiteDB)
    : MustDestroySQLiteDB(false), fDB(CurrentOpenSQLiteDB), FTransactionEvent(std::make_unique<TSQLiteEvent>()) {
    FTransactionEvent->ResetEvent();
}

TSQLiteDatabase::~TSQLiteDatabase() {
    // The event is set before anything is closed, so threads waiting for the end of a transaction
    // are released even if none was open.
    FTransactionEvent->SetEvent();
    if (MustDestroySQLiteDB && fDB != nullptr) {
        try {
            if (fInTrans) Rollback();
        } catch (...) {
        }
        CloseHandle();
    }
}

void TSQLiteDatabase::Open(bool reopen) {
    ConfigureEngineOnce();
    // -1 marks the time-out in force as unknown. The 20000 ms set further down are not recorded,
    // so the first step replaces them with StepBusyTimeoutMS.
    FBusyTimeoutInForce = -1;
    fInTrans = false;
    FIgnoreSQLiteError = false;
    if (!FReadOnly) CreateMissingFileForOwnerOnly(FFileName);
    int result = sqlite3_open_v2(FFileName.c_str(), &fDB, FReadOnly ? kOpenReadOnly : kOpenReadWrite, nullptr);
    if (result != SQLITE_OK) {
        std::string quoted = "\"" + FFileName + "\"";
        if (fDB != nullptr) {
            // SQLite usually hands out a handle even when opening fails. Code and message belong
            // to that handle, so they are read before it is closed.
            int code = sqlite3_errcode(fDB);
            std::string message = "Failed to open database " + quoted + " : " + sqlite3_errmsg(fDB);
            if (!reopen) message += "; Error " + std::to_string(result);
            sqlite3_close_v2(fDB);
            fDB = nullptr;
            throw ESQLiteException(code, message);
        }
        // Without a handle there is no engine error to read, so the exception carries a code of
        // its own: -1000 for the first opening, -1001 for a later one.
        throw ESQLiteException(reopen ? -1001 : -1000, "Failed to open database " + quoted + " : unknown error" +
                                                           (reopen ? "" : " " + std::to_string(result)));
    }
    if (reopen) {
        RegisterSQLiteExtensions(fDB);
        sqlite3_busy_timeout(fDB, 20000);
    } else {
        sqlite3_busy_timeout(fDB, 20000);
        RegisterSQLiteExtensions(fDB);
        sqlite3_extended_result_codes(fDB, 1);
    }
}

void TSQLiteDatabase::OpenDatabase() {
    if (fDB != nullptr || !MustDestroySQLiteDB) return;
    FTransactionEvent->ResetEvent();
    Open(true);
}

void TSQLiteDatabase::CloseDatabase() {
    if (fDB == nullptr || !MustDestroySQLiteDB) return;
    try {
        // An open transaction is rolled back, not committed, and a failure to do so does not stop
        // the closing.
        if (fInTrans) Rollback();
    } catch (...) {
    }
    CloseHandle();
    // Rollback leaves the event set, so it is put back to unset here for the time after the next
    // opening.
    FTransactionEvent->ResetEvent();
}

void TSQLiteDatabase::CloseHandle() {
    // The journal of a truncating connection is left empty after every transaction; it is removed
    // only after a clean close, and only while empty: a journal with content is a hot journal that
    // the next opener needs to restore the database.
    bool closed = sqlite3_close(fDB) == SQLITE_OK;
    if (!closed) sqlite3_close_v2(fDB);  // statements still open: the engine closes once they end
    fDB = nullptr;
    fInTrans = false;
    if (closed && FJournalMode == jmTRUNCATE && !FFileName.empty()) {
        std::error_code error;
        std::filesystem::path journal = FFileName + "-journal";
        // The calls with an error_code report failure without throwing. file_size then returns its
        // largest value, so a journal whose size cannot be read does not pass as empty and stays
        // in place.
        if (std::filesystem::is_regular_file(journal, error) && std::filesystem::file_size(journal, error) == 0)
            std::filesystem::remove(journal, error);
    }
}

void TSQLiteDatabase::RaiseSQLiteError(const std::string& Msg, const std::string& SQL) {
    // The flag covers one report and is cleared by it; the next error throws again. When it was
    // set this method returns normally, so the code behind each call must cope with going on.
    if (FIgnoreSQLiteError) {
        FIgnoreSQLiteError = false;
        return;
    }
    // The code is the handle's latest one, so no other call on the handle may come between the
    // failure and this line. The message is copied because SQLite's pointer is only valid until
    // the next call.
    int code = fDB ? sqlite3_errcode(fDB) : 0;
    std::string engineMessage = code != 0 ? sqlite3_errmsg(fDB) : "";
    // The warning is shown on the main thread only, and for disk, read-only and lock trouble. If
    // showing it fails, that error is dropped so that the database exception below still reaches
    // the caller.
    if (!engineMessage.empty() && base::EventLoop().IsMainThread() &&
        (Contains(engineMessage, "disk I/O error") || Contains(engineMessage, "attempt to write a readonly database") ||
         Contains(engineMessage, "busy or locked") || Contains(Msg, "busy or locked"))) {
        try {
            ShowSQLiteWarning(engineMessage);
        } catch (...) {
        }
    }
    throw ESQLiteException(code, FFileName + " -> " + Msg + " \"" + SQL + "\" : " +
                                     (engineMessage.empty() ? std::string("No message") : engineMessage));
}

void TSQLiteDatabase::PauseBeforeRetry(bool processMessagesFirst) {
    auto& loop = base::EventLoop();
    if (processMessagesFirst && loop.IsMainThread()) loop.ProcessMessages();
    // Each thread has its own generator, so no lock is needed. The random length keeps two
    // connections that block each other from retrying in step. PauseMinMS must not exceed
    // PauseMaxMS.
    thread_local std::mt19937 generator{std::random_device{}()};
    int pause = std::uniform_int_distribution<int>(RetryRules.PauseMinMS, RetryRules.PauseMaxMS)(generator);
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    if (!processMessagesFirst && loop.IsMainThread()) loop.ProcessMessages();
}

sqlite3_stmt* TSQLiteDatabase::_Handle_sqlite3_prepare(const std::string& SQL) {
    sqlite3_stmt* stmt = nullptr;
    int counter = 0;
    while (!Terminated()) {
        int result = sqlite3_prepare_v2(fDB, SQL.c_str(), -1, &stmt, nullptr);
        if (result == SQLITE_OK) break;
        if (result == SQLITE_BUSY || result == SQLITE_LOCKED) {
            // With MaxBusyRetries = 3, the first three busy results each lead to a pause and
            // another attempt, and the fourth raises.
            if (++counter > RetryRules.MaxBusyRetries)
                RaiseSQLiteError("Error " + std::to_string(result) + " executing SQL statement, busy or locked ", SQL);
            PauseBeforeRetry(false);
            continue;
        }
        RaiseSQLiteError("Error executing SQL", SQL);
    }
    // Reached with null when the program is terminating before the first attempt, and also for an
    // empty or comment-only SQL, which SQLite compiles to no statement. If the error is being
    // ignored, null is returned, so callers test for it.
    if (stmt == nullptr) RaiseSQLiteError("Could not prepare SQL statement Stmt=NIL", SQL);
    return stmt;
}

void TSQLiteDatabase::ApplyStepBusyTimeout() {
    if (FBusyTimeoutInForce == RetryRules.StepBusyTimeoutMS) return;
    sqlite3_busy_timeout(fDB, RetryRules.StepBusyTimeoutMS);
    FBusyTimeoutInForce = RetryRules.StepBusyTimeoutMS;
}

bool TSQLiteDatabase::_Handle_sqlite3_step(sqlite3_stmt* Stmt, const std::string& SQL, bool Prepared) {
    const char* context = Prepared ? "Error %d executing prepared SQL statement " : "Error %d executing SQL statement ";
    ApplyStepBusyTimeout();
    // A statement of the caller's own may change the time-out; the next step then sets it again.
    if (SQL.find("busy_timeout") != std::string::npos) FBusyTimeoutInForce = -1;
    int result = sqlite3_step(Stmt);
    if (result == SQLITE_DONE) return true;
    int tries = 0;
    // Only a busy or locked result is tried again. Any other result, including SQLITE_ROW, goes to
    // RaiseSQLiteError, so this path is meant for statements that return no rows. With
    // MaxBusyRetries = 3 there are at most four steps.
    while (!Terminated() && tries < RetryRules.MaxBusyRetries) {
        if (result == SQLITE_BUSY || result == SQLITE_LOCKED) {
            ++tries;
            PauseBeforeRetry(true);
        } else {
            RaiseSQLiteError(FormatCode(context, result), SQL);
        }
        result = sqlite3_step(Stmt);
        if (result == SQLITE_DONE) return true;
    }
    // Reached when the retries are used up or the program is terminating. The false below is
    // returned only if RaiseSQLiteError ignored the error.
    RaiseSQLiteError(FormatCode(context, result), SQL);
    return false;
}

// Follows the same retry rule as _Handle_sqlite3_step, but hands the final result code back
// instead of raising it. SQLITE_DONE becomes 0, while a statement that yields a row gives 100, the
// value of SQLITE_ROW.
int TSQLiteDatabase::StepResultErrorNo(sqlite3_stmt* stmt) {
    ApplyStepBusyTimeout();
    int result = sqlite3_step(stmt);
    for (int tries = 0; result != SQLITE_DONE && (result == SQLITE_BUSY || result == SQLITE_LOCKED) &&
                        tries < RetryRules.MaxBusyRetries && !Terminated();
         ++tries) {
        PauseBeforeRetry(true);
        result = sqlite3_step(stmt);
    }
    return result == SQLITE_DONE ? 0 : result;
}

void TSQLiteDatabase::QueryHook(const std::string& SQL) {
    if (OnSQLQuery) OnSQLQuery(this, SQL);
}

TSQLExecResult TSQLiteDatabase::StepAndCollect(sqlite3_stmt* stmt, const std::string& SQL, bool prepared) {
    TSQLExecResult result;
    if (_Handle_sqlite3_step(stmt, SQL, prepared)) {
        // Both values belong to the connection, not to the statement, so they are read right after
        // the step. SQLite keeps the count of the last INSERT, UPDATE or DELETE, so after a CREATE
        // TABLE it is still that of an earlier statement.
        result.LastInsertedRow_Id = sqlite3_last_insert_rowid(fDB);
        result.AffectedRows = sqlite3_changes(fDB);
    }
    return result;
}

TSQLExecResult TSQLiteDatabase::ExecSQL(const std::string& SQL) {
    QueryHook(SQL);
    sqlite3_stmt* stmt = _Handle_sqlite3_prepare(SQL);
    if (stmt == nullptr) return {};
    // The statement is finalized on both ways out. One left open would make sqlite3_close in
    // CloseHandle fail and put off the real closing.
    try {
        TSQLExecResult result = StepAndCollect(stmt, SQL, false);
        sqlite3_finalize(stmt);
        return result;
    } catch (...) {
        sqlite3_finalize(stmt);
        throw;
    }
}

TSQLExecResult TSQLiteDatabase::ExecSQL(const std::string& SQL, const TSQLBindValues& ArgsList) {
    // The readable text is built only when a listener is set, which spares the substitution work
    // otherwise.
    if (OnSQLQuery) OnSQLQuery(this, GetSQLWithBindValues(SQL, ArgsList));
    TSQLDatabaseStatement temporary;
    temporary.SQL = SQL;
    temporary.SQLiteDBStmt = _Handle_sqlite3_prepare(SQL);
    if (temporary.SQLiteDBStmt == nullptr) return {};
    try {
        BindSQLValues(temporary, ArgsList);
        TSQLExecResult result = StepAndCollect(temporary.SQLiteDBStmt, SQL, false);
        sqlite3_finalize(temporary.SQLiteDBStmt);
        return result;
    } catch (...) {
        sqlite3_finalize(temporary.SQLiteDBStmt);
        throw;
    }
}

TSQLExecResult TSQLiteDatabase::ExecSQL(TSQLDatabaseStatement& Stmt, const TSQLBindValues& ArgsList) {
    if (OnSQLQuery) OnSQLQuery(this, GetSQLWithBindValues(Stmt.SQL, ArgsList));
    // The statement belongs to the caller, so it is reset and not finalized. Resetting it after a
    // failure as well ends its hold on locks and leaves it ready for the next set of values.
    try {
        BindSQLValues(Stmt, ArgsList);
        TSQLExecResult result = StepAndCollect(Stmt.SQLiteDBStmt, Stmt.SQL, true);
        sqlite3_reset(Stmt.SQLiteDBStmt);
        Stmt.FInUse = false;
        return result;
    } catch (...) {
        sqlite3_reset(Stmt.SQLiteDBStmt);
        Stmt.FInUse = false;
        throw;
    }
}

TSQLExecResult TSQLiteDatabase::ExecSQLNoErrors(const std::string& SQL) {
    FIgnoreSQLiteError = true;
    try {
        TSQLExecResult result = ExecSQL(SQL);
        FIgnoreSQLiteError = false;
        return result;
    } catch (...) {
        FIgnoreSQLiteError = false;
        throw;
    }
}

TSQLExecResult TSQLiteDatabase::ExecSQL_ResultErrorNo(const std::string& SQL) {
    QueryHook(SQL);
    // Errors in preparing still raise; only the outcome of the step is returned in ErrorNo.
    sqlite3_stmt* stmt = _Handle_sqlite3_prepare(SQL);
    TSQLExecResult result;
    if (stmt == nullptr) return result;
    result.ErrorNo = StepResultErrorNo(stmt);
    if (result.ErrorNo == 0) result.LastInsertedRow_Id = sqlite3_last_insert_rowid(fDB);
    sqlite3_finalize(stmt);
    return result;
}

std::unique_ptr<TSQLiteTable> TSQLiteDatabase::GetTable(const std::string& SQL, bool BufferedResult) {
    return std::make_unique<TSQLiteTable>(*this, SQL, BufferedResult);
}

std::unique_ptr<TSQLiteTable> TSQLiteDatabase::GetTable(const std::string& SQL, const TSQLBindValues& ArgsList,
                                                        bool BufferedResult) {
    return std::make_unique<TSQLiteTable>(*this, SQL, ArgsList, BufferedResult);
}

std::int64_t TSQLiteDatabase::GetRecordCount(const std::string& TableName) {
    // A table name cannot be bound as a value, so it goes into the SQL as given and must already
    // be quoted if it needs quotes. COUNT(*) gives one row even for an empty table, so column 0
    // can be read.
    auto table = GetTable("SELECT COUNT(*) FROM " + TableName, true);
    return table->FieldAsInt64(0);
}

TSQLExecResult TSQLiteDatabase::UpdateBlob(const std::string& SQL, base::TStream& BlobData) {
    QueryHook(SQL);
    if (SQL.find('?') == std::string::npos) RaiseSQLiteError("SQL must include a ? parameter", SQL);
    TSQLBindValues values;
    if (auto* memory = dynamic_cast<base::TMemoryStream*>(&BlobData)) {
        AddSQLBindValue(values, memory);
        return ExecSQL(SQL, values);
    }
    // A bind value takes a memory stream, so other streams are copied into one first. The copy is
    // a local that lives until ExecSQL has finished with it.
    base::TMemoryStream copy;
    copy.CopyFrom(BlobData, 0);
    AddSQLBindValue(values, &copy);
    return ExecSQL(SQL, values);
}

// The caller owns the result and ends it with FreePreparedStatement, before the connection is
// closed.
TSQLDatabaseStatement TSQLiteDatabase::PrepareStatement(const std::string& SQL) {
    TSQLDatabaseStatement stmt;
    stmt.SQLiteDBStmt = _Handle_sqlite3_prepare(SQL);
    stmt.SQL = SQL;
    stmt.Inited = true;
    return stmt;
}

void TSQLiteDatabase::FreePreparedStatement(TSQLDatabaseStatement& Stmt) {
    if (Stmt.SQLiteDBStmt != nullptr) sqlite3_finalize(Stmt.SQLiteDBStmt);
    Stmt.SQLiteDBStmt = nullptr;
    Stmt.SQL.clear();
    Stmt.Inited = false;
}

void TSQLiteDatabase::BindSQLValues(TSQLDatabaseStatement& Stmt, const TSQLBindValues& ArgsList) {
    sqlite3_stmt* stmt = Stmt.SQLiteDBStmt;
    // SQLite keeps bound values across a reset. Clearing them makes a parameter without an entry
    // in ArgsList NULL instead of the value of the previous run.
    sqlite3_clear_bindings(stmt);
    if (!ArgsList.empty()) {
        // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset
        // comes before the first value.
        sqlite3_reset(stmt);
        Stmt.FInUse = true;
    }
    for (std::size_t i = 0; i < ArgsList.size(); ++i) {
        const TSQLBindValue& value = ArgsList[i];
        // SQLite numbers parameters from 1. The error text below uses i, so "binding parameter 0"
        // means the first one.
        int position = static_cast<int>(i) + 1;
        int result;
        switch (value.FieldType) {
            case ftInteger:
                // The value is narrowed to 32 bits; larger numbers need ftInt64, which is bound in
                // full.
                result = sqlite3_bind_int(stmt, position, static_cast<std::int32_t>(VariantToInt64(value.Value)));
                break;
            case ftDouble:
            case ftNumeric:
                result = sqlite3_bind_double(stmt, position, VariantToDouble(value.Value));
                break;
            case ftAnsiText:
            case ftText: {
                const std::string* held = std::get_if<std::string>(&value.Value);
                std::string converted = held ? std::string() : VariantToText(value.Value);
                const std::string& text = held ? *held : converted;
                // An empty text is bound through a null pointer, which SQLite stores as NULL. A
                // query for such rows has to test IS NULL, not = ''.
                result = text.empty() ? sqlite3_bind_text(stmt, position, nullptr, 0, SQLITE_TRANSIENT)
                                      : sqlite3_bind_text64(stmt, position, text.data(), text.size(),
                                                            SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            case ftBlob:
            case ftBlobSmall:
            case ftBlobMedium:
            case ftBlobLarge: {
                const std::string empty;
                // A missing stream is bound as a BLOB of zero length, not as NULL, because the
                // data pointer of an empty string is not null. Use ftNull to store NULL.
                const std::string& bytes = value.BlobValue ? value.BlobValue->Bytes() : empty;
                result = sqlite3_bind_blob64(stmt, position, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
                break;
            }
            case ftNull:
                result = sqlite3_bind_null(stmt, position);
                break;
            case ftInt64:
                result = sqlite3_bind_int64(stmt, position, VariantToInt64(value.Value));
                break;
            case ftBoolean:
                result = sqlite3_bind_text(stmt, position, BoolBindText(value.Value).c_str(), 1, SQLITE_TRANSIENT);
                break;
            default:
                // -1 differs from SQLITE_OK, so a field type without a case raises below.
                result = -1;
        }
        if (result != SQLITE_OK)
            RaiseSQLiteError("Error " + std::to_string(result) + " binding parameter " + std::to_string(i) + " ",
                             Stmt.SQL);
    }
}

std::string TSQLiteDatabase::GetSQLWithBindValues(const std::string& SQL, const TSQLBindValues& ArgsList) {
    static const std::string kMarker = "\xC3\xBF?\xC3\xBF";  // ÿ?ÿ
    std::string text = SQL;
    ReplaceAll(text, "\r\n", " ");
    ReplaceAll(text, "\t", " ");
    // Every "?" becomes a marker, and the values then replace the markers from left to right.
    // "VALUES(?, ?)" with the integer 7 and a text is shown as "VALUES(7, *TEXT*) (bind values)".
    ReplaceAll(text, "?", kMarker);
    while (text.find("  ") != std::string::npos) ReplaceAll(text, "  ", " ");
    std::size_t searchFrom = 0;
    try {
        for (const TSQLBindValue& value : ArgsList) {
            std::size_t at = text.find(kMarker, searchFrom);
            if (at == std::string::npos) break;
            std::string shown;
            switch (value.FieldType) {
                case ftInteger:
                case ftInt64: shown = std::to_string(VariantToInt64(value.Value)); break;
                case ftDouble:
                case ftNumeric: shown = DbFloatToStr(VariantToDouble(value.Value)); break;
                case ftBlob:
                case ftBlobSmall:
                case ftBlobMedium:
                case ftBlobLarge: shown = "*BLOB*"; break;
                case ftNull: shown = "*NULL*"; break;
                case ftBoolean: shown = BoolBindText(value.Value); break;
                // Bound texts may be passwords, tokens or mail settings: never written into the text.
                default: shown = "*TEXT*";
            }
            text.replace(at, kMarker.size(), shown);
            // The next search starts behind the inserted value. Values beyond the number of
            // markers are left out, and markers beyond the number of values stay visible.
            searchFrom = at + shown.size();
        }
    } catch (const std::exception&) {
        // A value that cannot be shown stops the substitution; the rest stay as markers.
    }
    if (!text.empty()) text += " (bind values)";
    return text;
}

bool TSQLiteDatabase::isTransactionOpen() const {
    // The second test also finds a write transaction that was begun by plain SQL and is unknown to
    // fInTrans. One that has only read does not count there.
    return fInTrans || (fDB != nullptr && sqlite3_txn_state(fDB, nullptr) == SQLITE_TXN_WRITE);
}

bool TSQLiteDatabase::BeginTransaction() { return BeginTransactionWith("BEGIN TRANSACTION;"); }

// IMMEDIATE takes the write lock at the start, so a conflict with another writer appears here and
// not at the first change within the transaction.
bool TSQLiteDatabase::BeginWriteTransaction() { return BeginTransactionWith("BEGIN IMMEDIATE TRANSACTION;"); }

bool TSQLiteDatabase::BeginTransactionWith(const std::string& SQL) {
    // Transactions do not nest: a second begin returns true and joins the open one, and the first
    // Commit or Rollback ends it for both. The false below means a write transaction is open that
    // this object did not begin.
    if (fInTrans) return true;
    if (fDB != nullptr && sqlite3_txn_state(fDB, nullptr) == SQLITE_TXN_WRITE) return false;
    ExecSQL(SQL);
    fInTrans = true;
    return true;
}

void TSQLiteDatabase::Commit() {
    if (!fInTrans) return;
    EndTransactionWith("COMMIT;");
}

// Without an open transaction no SQL is run, but the event is still set; Commit returns without
// touching it in that case.
void TSQLiteDatabase::Rollback() { EndTransactionWith(fInTrans ? "ROLLBACK;" : nullptr); }

void TSQLiteDatabase::EndTransactionWith(const char* SQL) {
    // The transaction is over even when its end fails: the waiting threads go on.
    try {
        if (SQL != nullptr) ExecSQL(SQL);
    } catch (...) {
        fInTrans = false;
        FTransactionEvent->SetEvent();
        throw;
    }
    fInTrans = false;
    FTransactionEvent->SetEvent();
}

void TSQLiteDatabase::PRAGMA(const std::string& value) {
    FBusyTimeoutInForce = -1;  // a PRAGMA may set the busy time-out itself
    ExecSQLNoErrors("PRAGMA " + value);
    FBusyTimeoutInForce = -1;
}

std::unique_ptr<TSQLiteTable> TSQLiteDatabase::PRAGMAAsTable(const std::string& value) {
    return GetTable("PRAGMA " + value, true);
}

std::unique_ptr<TSQLiteTable> TSQLiteDatabase::integrityCheck() { return PRAGMAAsTable("integrity_check;"); }

void TSQLiteDatabase::VACUUM() {
    // SQLite refuses VACUUM inside a transaction, so an open one is committed first. Its changes
    // can no longer be rolled back by the caller.
    if (fInTrans) Commit();
    ExecSQL("VACUUM;");
}

void TSQLiteDatabase::ANALYZE() {
    if (fInTrans) Commit();
    ExecSQL("ANALYZE;");
}

// The number is the size of a page in bytes. For a database that already has content, SQLite
// applies it at the next VACUUM.
void TSQLiteDatabase::SetPageSize(std::int64_t Pages) { PRAGMA("page_size=" + std::to_string(Pages) + ";"); }

// SQLite reads a positive number as pages and a negative one as an amount in KiB.
void TSQLiteDatabase::SetCacheSize(std::int64_t Pages) { PRAGMA("cache_size=" + std::to_string(Pages) + ";"); }

void TSQLiteDatabase::SetSynchronous(int synchronous) {
    static const char* const kValues[] = {"synchronous=OFF;", "synchronous=NORMAL;", "synchronous=FULL;"};
    // 0, 1 and 2 select OFF, NORMAL and FULL; other values are ignored.
    if (synchronous >= 0 && synchronous <= 2) PRAGMA(kValues[synchronous]);
}

void TSQLiteDatabase::SetLocking(bool Locked) {
    PRAGMA(Locked ? "locking_mode=EXCLUSIVE;" : "locking_mode=NORMAL;");
}

void TSQLiteDatabase::SetBusyTimeout(int TimeoutMS) {
    try {
        PRAGMA("busy_timeout=" + std::to_string(TimeoutMS) + ";");
    } catch (...) {
    }
}

void TSQLiteDatabase::SetJournalMode(TSQLiteJournalMode JournalMode) {
    // The enum value is the index, so the order of these texts must match TSQLiteJournalMode.
    // CloseHandle later compares the stored mode with jmTRUNCATE to decide about the journal file.
    static const char* const kValues[] = {"journal_mode = DELETE;", "journal_mode = TRUNCATE;",
                                          "journal_mode = PERSIST;", "journal_mode = MEMORY;",
                                          "journal_mode = WAL;",    "journal_mode = OFF;"};
    if (JournalMode == FJournalMode) return;
    FJournalMode = JournalMode;
    try {
        PRAGMA(kValues[JournalMode]);
    } catch (...) {
    }
}

void TSQLiteDatabase::EnableGlobalTransactionEvent(const std::string&, bool) {}

}  // namespace kv::db
