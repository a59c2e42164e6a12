// Running statements on a MySQL connection: direct text queries, server-prepared statements with
// bound values, the deadlock retries and the reopening of a connection the server dropped.
#include <mariadb/errmsg.h>

#include "base/event_loop.h"
#include "database/mysql_bindings.h"
#include "database/mysql_client_library.h"
#include "database/mysql_database.h"
#include "database/mysql_table.h"
#include "database/sqlite_database.h"

namespace kv::db {

namespace {

// The retry loops ask this, so that a program that is shutting down does not go on resending
// statements.
bool Terminated() {
    return base::EventLoop().Terminated();
}

// Joins the parts as number, state and text, for example "1213, 40001, Deadlock found ...".
std::string ErrorDetails(unsigned number, const char* sqlState, const char* text) {
    return std::to_string(number) + ", " + sqlState + ", " + text;
}

}  // namespace

// The hook is told of the statement here and not in RunDirect, so a statement that is sent again
// after a deadlock or a reopened connection is reported once.
TSQLExecResult TMySQLDatabase::ExecSQLDirect(const std::string& SQL) {
    Ping();
    QueryHook(SQL);
    return RunDirect(SQL, TDirectReport::ExecSQLDirect);
}

// A failed statement normally comes back as an empty result, or as an EMySQLException if asked
// for. A missing connection and a connection still busy with unread rows raise in either case.
TSQLExecResult TMySQLDatabase::ExecSQLDirectNoRaiseError(const std::string& SQL, bool RaiseMySQLException) {
    Ping();
    QueryHook(SQL);
    return RunDirect(SQL, RaiseMySQLException ? TDirectReport::QuietRaising : TDirectReport::Quiet);
}

// The error reports: ExecSQLDirect's and the result sets' go through RaiseMySQLError; the quiet
// one of the set-up statements raises a plain EMySQLException only when asked to.
TSQLExecResult TMySQLDatabase::RunDirect(const std::string& SQL, TDirectReport report) {
    TSQLExecResult result;
    if (fDBServer == nullptr) RaiseMySQLError("Error not connected executing SQL statement ", SQL);
    TMySQLClientLibrary& client = MySQLClient();
    int attempt = 0;
    bool resent = false;
    std::string retryNote;
    // Once the program is terminating, the statement is not sent at all and the caller gets an
    // empty result without an error.
    while (!Terminated()) {
        if (client.mysql_real_query(fDBServer, SQL.data(), SQL.size()) == 0) {
            // Both numbers describe the last statement on the connection, so they are read before
            // anything else is sent. For a statement that returns rows the client gives the
            // largest unsigned value here, which the cast turns into -1.
            result.AffectedRows = static_cast<std::int64_t>(client.mysql_affected_rows(fDBServer));
            result.LastInsertedRow_Id = static_cast<std::int64_t>(client.mysql_insert_id(fDBServer));
            return result;
        }
        unsigned error = client.mysql_errno(fDBServer);
        // Rows of another result are still unread on this connection. Sending again would fail the
        // same way, so this leaves before the retries.
        if (error == CR_COMMANDS_OUT_OF_SYNC)
            throw base::Exception((report == TDirectReport::ExecSQLDirect ? "OUT_OF_SYNC" : "OUT_OF_SYNC ") +
                                  SQL);
        // The set-up statements run while a connection opens: they never reopen it.
        bool mayReopen = report == TDirectReport::ExecSQLDirect || report == TDirectReport::ResultSet;
        // The client found the connection gone before it sent anything (a statement earlier had
        // lost it, a COMMIT say): nothing ran, so the statement goes once on a new connection.
        if (mayReopen && error == CR_SERVER_GONE_ERROR && !fInTrans && !resent &&
            ReopenAfterLostConnection(error)) {
            // This allows a single resend; a second failure goes on to the checks below. Inside a
            // transaction there is none, because the server dropped the earlier statements with
            // the connection and this one would run alone.
            resent = true;
            continue;
        }
        // Here the statement may already have reached the server, and nobody can tell whether it
        // ran. It is reported instead of repeated, since a repeated INSERT could store its row
        // twice.
        if (mayReopen && IsLostConnection(error))
            RaiseLostStatement(error,
                               ErrorDetails(error, client.mysql_sqlstate(fDBServer), client.mysql_error(fDBServer)),
                               SQL, client.mysql_error(fDBServer));
        // The note reaches only ExecSQLDirect's error text, where it shows that the statement had
        // been tried more than once.
        if (MayRetryDeadlock(error, attempt)) {
            retryNote = " ==> I try again ";
            continue;
        }
        if (Terminated()) break;
        // The details are copied into a string before an error is raised, because the client's
        // texts change with later calls on the connection.
        std::string details =
            ErrorDetails(error, client.mysql_sqlstate(fDBServer), client.mysql_error(fDBServer));
        if (report == TDirectReport::ExecSQLDirect)
            RaiseMySQLError(
                "Error " + std::to_string(error) + ", " + details + retryNote + " executing SQL statement ",
                SQL);
        if (report == TDirectReport::ResultSet)
            RaiseMySQLError("Error " + details + " executing SQL statement ", SQL);
        if (report == TDirectReport::QuietRaising)
            throw EMySQLException(0, SQL + "\r\n" + client.mysql_error(fDBServer));
        return TSQLExecResult{};
    }
    return TSQLExecResult{};
}

// Returns a prepared client statement that the caller owns and has to release. A failed one is
// closed here before the next attempt or the error.
st_mysql_stmt* TMySQLDatabase::PrepareClientStatement(const std::string& SQL) {
    if (fDBServer == nullptr) RaiseMySQLError("Error not connected executing SQL statement ", SQL);
    // The client would find this out only after the prepare, and closing the failed statement
    // would then swallow the rows of the unbuffered result that is still being read.
    if (fDBServer->status != MYSQL_STATUS_READY) throw base::Exception("OUT_OF_SYNC " + SQL);
    TMySQLClientLibrary& client = MySQLClient();
    int attempt = 0;
    bool reopened = false;
    while (true) {
        MYSQL_STMT* stmt = client.mysql_stmt_init(fDBServer);
        if (stmt == nullptr) RaiseMySQLError("Could not prepare SQL statement Stmt=NIL", SQL);
        if (client.mysql_stmt_prepare(stmt, SQL.data(), SQL.size()) == 0) return stmt;
        unsigned error = client.mysql_stmt_errno(stmt);
        // Number, state and text live in the statement, so they are copied before mysql_stmt_close
        // frees it.
        std::string details =
            ErrorDetails(error, client.mysql_stmt_sqlstate(stmt), client.mysql_stmt_error(stmt));
        std::string clientText = client.mysql_stmt_error(stmt);
        client.mysql_stmt_close(stmt);
        if (error == CR_COMMANDS_OUT_OF_SYNC) throw base::Exception("OUT_OF_SYNC " + SQL);
        // Preparing changes no data, so it can be repeated on a new connection without harm;
        // reopened limits this to one time.
        if (!reopened && ReopenAfterLostConnection(error)) {
            reopened = true;
            continue;
        }
        if (MayRetryDeadlock(error, attempt) && !Terminated()) continue;
        // The statement is already closed, so its number and text are handed over instead of the
        // statement itself.
        RaiseMySQLErrorWith("Error 1, " + details + " executing SQL statement ", SQL, int(error), clientText);
    }
}

// The text with the values filled in is built only if someone listens, as it costs time and is not
// needed to run the statement.
TSQLExecResult TMySQLDatabase::ExecSQL(const std::string& SQL, const TSQLBindValues& ArgsList) {
    Ping();
    if (OnSQLQuery) OnSQLQuery(this, GetSQLWithBindValues(SQL, ArgsList));
    return RunPrepared(SQL, ArgsList);
}

// Each round prepares, binds and executes a new client statement and releases it before the next
// one. A statement prepared earlier could not be reused here, because PrepareClientStatement may
// have changed the connection.
TSQLExecResult TMySQLDatabase::RunPrepared(const std::string& SQL, const TSQLBindValues& ArgsList) {
    TMySQLClientLibrary& client = MySQLClient();
    int attempt = 0;
    while (!Terminated()) {
        TSQLDatabaseStatement statement;
        statement.SQL = SQL;
        statement.MySQLDBStmt = PrepareClientStatement(SQL);
        auto* stmt = static_cast<MYSQL_STMT*>(statement.MySQLDBStmt);
        try {
            BindSQLValues(statement, ArgsList);
            if (client.mysql_stmt_execute(stmt) == 0) {
                TSQLExecResult result;
                // The counts belong to the statement and have to be read before it is released.
                result.AffectedRows = static_cast<std::int64_t>(client.mysql_stmt_affected_rows(stmt));
                result.LastInsertedRow_Id = static_cast<std::int64_t>(client.mysql_stmt_insert_id(stmt));
                ReleaseStatementParts(client, statement);
                return result;
            }
            unsigned error = client.mysql_stmt_errno(stmt);
            std::string details =
                ErrorDetails(error, client.mysql_stmt_sqlstate(stmt), client.mysql_stmt_error(stmt));
            std::string clientText = client.mysql_stmt_error(stmt);
            if (IsLostConnection(error)) {
                // The raise below is caught by the handler at the end, which releases again.
                // ReleaseStatementParts therefore has to accept a statement whose parts are
                // already gone.
                ReleaseStatementParts(client, statement);
                RaiseLostStatement(error, details, SQL, clientText);
            }
            // Out of sync after the execute is retried like a deadlock.
            if (error == CR_COMMANDS_OUT_OF_SYNC || error == 1213) {
                ReleaseStatementParts(client, statement);
                // The fixed 1213 makes an out-of-sync error count as a deadlock for the retry
                // limit, while the report below still names the real number.
                if (MayRetryDeadlock(1213, attempt)) continue;
                RaiseMySQLErrorWith("Error 1, " + details + " executing SQL statement ", SQL, int(error),
                                    clientText);
            }
            // The statement is still open here, so the error can be read from it; the handler
            // releases it afterwards.
            RaiseMySQLError("Error 1, " + details + " executing SQL statement ", SQL, stmt);
        } catch (...) {
            ReleaseStatementParts(client, statement);
            throw;
        }
    }
    return TSQLExecResult{};
}

TSQLExecResult TMySQLDatabase::ExecSQL(TSQLDatabaseStatement& Stmt, const TSQLBindValues& ArgsList) {
    // A statement from PrepareStatement holds only its SQL, so it runs through the one-off path,
    // with that path's retries. The code below makes a single attempt on the caller's client
    // statement and leaves it open for further runs.
    if (Stmt.MySQLDBStmt == nullptr) return ExecSQL(Stmt.SQL, ArgsList);
    Ping();
    if (OnSQLQuery) OnSQLQuery(this, GetSQLWithBindValues(Stmt.SQL, ArgsList));
    TMySQLClientLibrary& client = MySQLClient();
    auto* stmt = static_cast<MYSQL_STMT*>(Stmt.MySQLDBStmt);
    BindSQLValues(Stmt, ArgsList);
    if (client.mysql_stmt_execute(stmt) != 0) {
        unsigned error = client.mysql_stmt_errno(stmt);
        RaiseMySQLError(
            "Error 1, " +
                ErrorDetails(error, client.mysql_stmt_sqlstate(stmt), client.mysql_stmt_error(stmt)) +
                " executing SQL statement ",
            Stmt.SQL, stmt);
    }
    TSQLExecResult result;
    result.AffectedRows = static_cast<std::int64_t>(client.mysql_stmt_affected_rows(stmt));
    result.LastInsertedRow_Id = static_cast<std::int64_t>(client.mysql_stmt_insert_id(stmt));
    return result;
}

// Replaces the values of a statement. The client keeps pointers to the buffers until the statement
// runs, so they belong to Stmt and must live until the next binding or the release.
bool TMySQLDatabase::BindSQLValues(TSQLDatabaseStatement& Stmt, const TSQLBindValues& ArgsList) {
    if (Stmt.MySQLDBStmt == nullptr) return false;
    TMySQLClientLibrary& client = MySQLClient();
    auto* stmt = static_cast<MYSQL_STMT*>(Stmt.MySQLDBStmt);
    const bool boundBefore = ParamBindingsOf(Stmt) != nullptr;
    // The reset ends an earlier run first, so that no unread rows stand in the way of the next
    // one.
    client.mysql_stmt_reset(stmt);
    delete ParamBindingsOf(Stmt);
    // Pointer and count are cleared at once, so that an error further down leaves no pointer to
    // deleted buffers for the release to free again.
    Stmt.MySQLRequestBind = nullptr;
    Stmt.MySQLRequestParamCount = 0;
    unsigned long count = client.mysql_stmt_param_count(stmt);
    // No values: nothing is bound, and the client itself refuses to run a statement with "?" marks
    // whose values were never bound. One bound before would run with the freed earlier values.
    if (ArgsList.empty() && (count == 0 || !boundBefore)) return true;
    // Two "?" marks and three values give "Bind ArgsList 2 <> 3". An empty list also ends here if
    // the statement has marks and was bound before.
    if (count != ArgsList.size()) {
        char text[64];
        std::snprintf(text, sizeof text, "Bind ArgsList %lu <> %zu", count, ArgsList.size());
        RaiseMySQLError(std::string(text) + " " + Stmt.SQL, Stmt.SQL);
    }
    auto* bindings = new TMySQLParamBindings;
    // Stmt takes ownership before the values are filled in, so the buffers are freed with it even
    // if BindParameter throws.
    Stmt.MySQLRequestBind = bindings;
    Stmt.MySQLRequestParamCount = static_cast<std::int32_t>(count);
    bindings->Binds.resize(count);
    for (std::size_t i = 0; i < count; ++i) BindParameter(*bindings, bindings->Binds[i], ArgsList[i]);
    if (client.mysql_stmt_bind_param(stmt, bindings->Binds.data()) != 0)
        RaiseMySQLError("Error binding parameters " +
                            ErrorDetails(client.mysql_stmt_errno(stmt), client.mysql_stmt_sqlstate(stmt),
                                         client.mysql_stmt_error(stmt)) +
                            " ",
                        Stmt.SQL, stmt);
    return true;
}

// Nothing is sent to the server here, so faulty SQL shows up only when the statement is run.
TSQLDatabaseStatement TMySQLDatabase::PrepareStatement(const std::string& SQL) {
    TSQLDatabaseStatement statement;
    statement.SQL = SQL;
    statement.Inited = true;
    return statement;
}

void TMySQLDatabase::FreePreparedStatement(TSQLDatabaseStatement& Stmt) {
    ReleaseStatementParts(MySQLClient(), Stmt);
    Stmt.SQL.clear();
}

// The stream becomes the only bound value. The test for "?" is just a first filter: a mark inside
// a quoted text passes it, but BindSQLValues then counts 0 marks against 1 value and raises.
TSQLExecResult TMySQLDatabase::UpdateBlob(const std::string& SQL, base::TMemoryStream& BlobData) {
    QueryHook(SQL);
    if (SQL.find('?') == std::string::npos) RaiseMySQLError("SQL must include a ? parameter", SQL);
    TSQLBindValues values;
    AddSQLBindValue(values, &BlobData);
    return ExecSQL(SQL, values);
}

// The query runs while the table is constructed, so its errors come out of this call. The table
// refers to this connection and must not outlive it.
std::unique_ptr<TMySQLTable> TMySQLDatabase::GetTable(const std::string& SQL, bool BufferedResult) {
    return std::make_unique<TMySQLTable>(*this, SQL, BufferedResult);
}

std::unique_ptr<TMySQLTable> TMySQLDatabase::GetTable(const std::string& SQL, const TSQLBindValues& ArgsList,
                                                      bool BufferedResult) {
    return std::make_unique<TMySQLTable>(*this, SQL, ArgsList, BufferedResult);
}

std::string TMySQLDatabase::GetSQLWithBindValues(const std::string& SQL, const TSQLBindValues& ArgsList) {
    // The same text as the SQLite connection shows: bound texts are masked there and here.
    return TSQLiteDatabase::GetSQLWithBindValues(SQL, ArgsList);
}

}  // namespace kv::db
