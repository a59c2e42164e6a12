// One MySQL connection: connecting, transactions and its errors.
#include "database/mysql_database.h"

#include <chrono>
#include <thread>

#include <mariadb/errmsg.h>

#include "base/ansi_code_page.h"
#include "base/case_mapping.h"
#include "base/event_loop.h"
#include "database/creator_thread.h"
#include "database/database_notice.h"
#include "database/mysql_client_library.h"
#include "database/mysql_table.h"

namespace kv::db {

namespace {

bool IsUTF8Charset(const std::string& charset) {
    return charset.find("utf8") != std::string::npos;
}

}  // namespace

TMySQLDatabase::TMySQLDatabase(const std::string& libmysql_dll_Path,
                               const TDatabaseSettings& DatabaseSettings, bool ReadOnly)
    : FReadOnly(ReadOnly) {
    AutoCreateSpecialFunctions = DatabaseSettings.MySQLAutoCreateSpecialFunctions;
    LastPing = base::Now();
    ConnectTimeout = DatabaseSettings.MySQLConnectTimeout;
    ReadTimeout = DatabaseSettings.MySQLReadTimeout;
    WriteTimeout = DatabaseSettings.MySQLWriteTimeout;
    LoadMySQLClientLibrary(libmysql_dll_Path);
    FHost = DatabaseSettings.MySQLServerName;
    FUsername = DatabaseSettings.MySQLUserName;
    FPassword = DatabaseSettings.MySQLPassword;
    FDatabaseName = DatabaseSettings.MySQLDBName;
    FPort = DatabaseSettings.MySQLServerPort;
    FCharset = base::LowerCaseText(DatabaseSettings.MySQLServerConnectionEncoding);
    if (!FDatabaseName.empty()) OpenDatabase();
}

TMySQLDatabase::TMySQLDatabase(st_mysql* CurrentOpenMySQLDB)
    : MustDestroyMySQLDBServer(false), fDBServer(CurrentOpenMySQLDB) {
    LastPing = base::Now();
    FCharset = "utf8mb4";
    CreateSpecialFunctions();
}

TMySQLDatabase::~TMySQLDatabase() {
    try {
        if (fInTrans) Rollback();
    } catch (...) {
    }
    // The client library's per-thread state belongs to the thread that opened the connection and is
    // released as that thread ends, never here, where another thread may be freeing it.
    if (MustDestroyMySQLDBServer) CloseHandle();
}

void TMySQLDatabase::CloseHandle() {
    if (fDBServer == nullptr) return;
    MySQLClient().mysql_close(fDBServer);
    fDBServer = nullptr;
}

void TMySQLDatabase::OpenDatabase() {
    if (fDBServer != nullptr || !MustDestroyMySQLDBServer) return;
    TMySQLClientLibrary& client = MySQLClient();
    fInTrans = false;
    TCreatorThread::Current()->UsesMySQLClient();
    fDBServer = client.mysql_init(nullptr);
    if (fDBServer == nullptr) throw EMySQLException(CR_OUT_OF_MEMORY, "MySQL: mysql_init failed");
    unsigned connectTimeout = static_cast<unsigned>(ConnectTimeout);
    unsigned writeTimeout = static_cast<unsigned>(WriteTimeout);
    unsigned readTimeout = static_cast<unsigned>(ReadTimeout);
    my_bool reportTruncation = 1;
    // The client must not reconnect behind our back: a silent reconnect loses the session set-up
    // and the open transaction. A dropped connection is reopened by ReopenAfterLostConnection.
    my_bool reconnect = 0;
    unsigned long maxAllowedPacket = 0x2000000;
    client.mysql_options(fDBServer, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    client.mysql_options(fDBServer, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
    client.mysql_options(fDBServer, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    client.mysql_options(fDBServer, MYSQL_REPORT_DATA_TRUNCATION, &reportTruncation);
    client.mysql_options(fDBServer, MYSQL_OPT_RECONNECT, &reconnect);
    client.mysql_options(fDBServer, MYSQL_OPT_MAX_ALLOWED_PACKET, &maxAllowedPacket);
    if (client.mysql_real_connect(fDBServer, FHost.c_str(), FUsername.c_str(), FPassword.c_str(),
                                  FDatabaseName.empty() ? nullptr : FDatabaseName.c_str(), FPort, nullptr,
                                  0) == nullptr) {
        EMySQLException error(static_cast<int>(client.mysql_errno(fDBServer)), client.mysql_error(fDBServer));
        // A handle that never connected is not an open database.
        CloseHandle();
        throw error;
    }
    try {
        SetCharset(FCharset);
        ApplySessionSettings();
        LastPing = base::Now();
        if (!FDatabaseName.empty() && AutoCreateSpecialFunctions) CreateSpecialFunctions();
    } catch (...) {
        CloseHandle();
        throw;
    }
}

void TMySQLDatabase::CloseDatabase() {
    if (!MustDestroyMySQLDBServer || fDBServer == nullptr) return;
    try {
        if (fInTrans) Rollback();
    } catch (...) {
    }
    CloseHandle();
    fInTrans = false;
}

bool TMySQLDatabase::SetCharset(const std::string& Charset) {
    if (fDBServer == nullptr) {
        FCharset = base::LowerCaseText(Charset);
        return false;
    }
    TMySQLClientLibrary& client = MySQLClient();
    if (!Charset.empty() && client.mysql_set_character_set(fDBServer, Charset.c_str()) != 0)
        throw EMySQLException(static_cast<int>(client.mysql_errno(fDBServer)),
                              "Charset " + Charset + "not supported. " + client.mysql_error(fDBServer));
    FCharset = base::LowerCaseText(client.mysql_character_set_name(fDBServer));
    return base::LowerCaseText(Charset) == FCharset;
}

void TMySQLDatabase::ApplySessionSettings() {
    // Session scope only: the server's global settings belong to its administrator. The row
    // format goes into the CREATE TABLE texts of this connection (GetMySQLTableCreateParams).
    ExecSQLDirectNoRaiseError(
        "SET SESSION sql_mode = TRIM(BOTH \",\" FROM REPLACE(@@SESSION.sql_mode, \"ONLY_FULL_GROUP_BY\", "
        "\"\"))",
        false);
    ExecSQLDirectNoRaiseError("SET SESSION innodb_strict_mode=OFF", false);
    ExecSQLDirectNoRaiseError("SET SESSION innodb_lock_wait_timeout=3000", false);
}

void TMySQLDatabase::Setinnodb_default_row_format(Tinnodb_default_row_format value) {
    if (value == Finnodb_default_row_format) return;
    Finnodb_default_row_format = value;
    if (fDBServer != nullptr) ApplySessionSettings();
}

std::string TMySQLDatabase::ServerInfo() const {
    if (fDBServer == nullptr) return {};
    const char* info = MySQLClient().mysql_get_server_info(fDBServer);
    return info ? info : "";
}

bool TMySQLDatabase::Ping() {
    base::TDateTime now = base::Now();
    bool alive = true;
    if (now - LastPing >= PingIntervalDays && fDBServer != nullptr) {
        TMySQLClientLibrary& client = MySQLClient();
        alive = client.mysql_ping(fDBServer) == 0;
        if (!alive && !fInTrans) {
            try {
                alive = ReopenAfterLostConnection(client.mysql_errno(fDBServer));
            } catch (...) {
                alive = false;
            }
        }
    }
    LastPing = base::Now();
    return alive;
}

bool TMySQLDatabase::IsLostConnection(unsigned errorNumber) {
    return errorNumber == CR_SERVER_GONE_ERROR || errorNumber == CR_SERVER_LOST;
}

bool TMySQLDatabase::ReopenAfterLostConnection(unsigned errorNumber) {
    if (fDBServer == nullptr || !IsLostConnection(errorNumber) || !MustDestroyMySQLDBServer) return false;
    if (fInTrans) {
        std::string text = MySQLClient().mysql_error(fDBServer);
        // A COMMIT that reached the server may have been carried out before its reply was lost;
        // one that could not be sent has left a transaction the server rolls back.
        if (fCommitting && errorNumber == CR_SERVER_LOST)
            throw EMySQLException(static_cast<int>(errorNumber),
                                  FDatabaseName +
                                      " -> connection to the server lost while it committed the transaction; "
                                      "whether it was committed or rolled back is unknown, so check its rows "
                                      "before writing them again : " +
                                      text);
        throw EMySQLException(static_cast<int>(errorNumber),
                              FDatabaseName +
                                  " -> connection to the server lost inside a transaction, the server "
                                  "has rolled the transaction back : " +
                                  text);
    }
    CloseHandle();
    OpenDatabase();
    return true;
}

void TMySQLDatabase::RaiseLostStatement(unsigned errorNumber, const std::string& details, const std::string& SQL,
                                        const std::string& clientText) {
    // Inside a transaction this raises that the server rolled it back.
    if (fInTrans) ReopenAfterLostConnection(errorNumber);
    try {
        ReopenAfterLostConnection(errorNumber);
    } catch (const std::exception&) {
        // the server cannot be reached now: the next statement tries again
    }
    // Gone before sending: the client sent nothing. Lost: it was sent, and its reply did not come.
    const char* what = errorNumber == CR_SERVER_GONE_ERROR
                           ? " (the connection was lost before the statement was sent, so it did not run) "
                           : " (the connection was lost; the server may have run the statement, so it "
                             "was not sent again) ";
    RaiseMySQLErrorWith("Error " + std::to_string(errorNumber) + ", " + details + what +
                            "executing SQL statement ",
                        SQL, static_cast<int>(errorNumber), clientText);
}

bool TMySQLDatabase::BeginTransaction() {
    if (!fInTrans) {
        ExecSQLDirect("START TRANSACTION;");
        fInTrans = true;
    }
    return fInTrans;
}

void TMySQLDatabase::Commit() {
    if (!fInTrans) return;
    fCommitting = true;
    try {
        ExecSQLDirect("COMMIT;");
    } catch (...) {
        fCommitting = false;
        fInTrans = false;
        throw;
    }
    fCommitting = false;
    fInTrans = false;
}

void TMySQLDatabase::Rollback() {
    if (!fInTrans) return;
    try {
        ExecSQLDirect("ROLLBACK;");
    } catch (const EMySQLException& error) {
        fInTrans = false;
        // A dropped connection has lost the transaction already: that is the rollback.
        if (!IsLostConnection(static_cast<unsigned>(error.ErrorCode))) throw;
    } catch (...) {
        fInTrans = false;
        throw;
    }
    fInTrans = false;
}

std::string TMySQLDatabase::quote(const std::string& S) const {
    // How a literal is escaped depends on the session's SQL mode (NO_BACKSLASH_ESCAPES,
    // ANSI_QUOTES), which only the connection knows; a guess could let the text end the literal.
    if (fDBServer == nullptr)
        throw EMySQLException(0, "MySQL: a text cannot be quoted without a connection to the server, since "
                                 "the server's SQL mode decides how it is escaped.");
    if (S.empty()) return "''";
    TMySQLClientLibrary& client = MySQLClient();
    bool utf8 = IsUTF8Charset(FCharset) || FCharset.empty();
    std::string source = utf8 ? S : base::UTF8ToAnsi(S);
    std::string escaped(3 * source.size() + 1, '\0');
    // The client escapes for the connection's character set and SQL mode.
    unsigned long length = client.mysql_real_escape_string(fDBServer, escaped.data(), source.data(), source.size());
    if (length == static_cast<unsigned long>(-1))
        throw EMySQLException(0, "MySQL: the text cannot be quoted for the character set " + FCharset);
    escaped.resize(length);
    return "'" + (utf8 ? escaped : base::AnsiToUTF8(escaped)) + "'";
}

std::string TMySQLDatabase::MySQLUnqouteName(const std::string& FieldName) {
    std::string result;
    for (char c : FieldName)
        if (c != '`') result += c;
    return result;
}

void TMySQLDatabase::RaiseMySQLError(const std::string& Msg, const std::string& SQL, st_mysql_stmt* stmt) {
    int code = 0;
    std::string clientText;
    if (fDBServer != nullptr) {
        TMySQLClientLibrary& client = MySQLClient();
        if (stmt != nullptr && client.mysql_stmt_errno(stmt) != 0) {
            code = static_cast<int>(client.mysql_stmt_errno(stmt));
            clientText = client.mysql_stmt_error(stmt);
        } else if (client.mysql_errno(fDBServer) != 0) {
            code = static_cast<int>(client.mysql_errno(fDBServer));
            clientText = client.mysql_error(fDBServer);
        }
    }
    RaiseMySQLErrorWith(Msg, SQL, code, clientText);
}

void TMySQLDatabase::RaiseMySQLErrorWith(const std::string& Msg, const std::string& SQL, int code,
                                         const std::string& clientText) {
    if (!clientText.empty() && base::EventLoop().IsMainThread()) {
        try {
            ShowMySQLErrorBox(clientText);
        } catch (...) {
        }
    }
    throw EMySQLException(code, FDatabaseName + " -> " + Msg + " \"" + SQL +
                                    "\" : " + (clientText.empty() ? std::string("No message") : clientText));
}

void TMySQLDatabase::SleepWithMessages(int milliseconds) {
    auto& loop = base::EventLoop();
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!loop.Terminated()) {
        auto now = std::chrono::steady_clock::now();
        if (now >= end) break;
        auto step = std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(100));
        if (loop.IsMainThread()) loop.ProcessMessages();
        std::this_thread::sleep_for(step);
    }
}

bool TMySQLDatabase::MayRetryDeadlock(unsigned errorNumber, int& attempt) {
    // After a deadlock the server has rolled back the whole transaction: sending the statement
    // again inside it would run it alone and lose the work before it. Only a statement outside a
    // transaction, which is its own transaction, is sent again.
    if (errorNumber != 1213 || fInTrans || attempt >= 30) return false;
    SleepWithMessages(attempt * 10);
    ++attempt;
    return !base::EventLoop().Terminated();
}

std::string TMySQLDatabase::GetMySQLTableCreateParams() const {
    static const char* const formats[] = {"DYNAMIC", "COMPACT", "REDUNDANT"};
    return " ENGINE=InnoDB DEFAULT CHARSET=" + FCharset +
           " ROW_FORMAT=" + formats[Finnodb_default_row_format];
}

void TMySQLDatabase::SetMaxReadTimeOut(std::uint32_t value) {
    if (fDBServer == nullptr) return;
    unsigned timeout = value;
    MySQLClient().mysql_options(fDBServer, MYSQL_OPT_READ_TIMEOUT, &timeout);
}

}  // namespace kv::db
