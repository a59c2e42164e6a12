// Tests of one MySQL connection: connecting, transactions and its errors.
#include "database/mysql_database.h"

#include <gtest/gtest.h>
#include <mariadb/errmsg.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "base/mysql_runtime_warning.h"
#include "database/mysql_client_library.h"
#include "database/mysql_table.h"
#include "tests/support/mysql_test_database.h"
#include "tests/support/wait_limit.h"
#include "tests/support/mail_peers.h"
#include "tests/support/temp_dir.h"

namespace kv::db {
namespace {

using test::TMySQLTest;

class MySQLConnection : public TMySQLTest {};

std::int64_t ScalarOf(TMySQLDatabase& db, const std::string& sql) {
    auto table = db.GetTable(sql, true);
    return table->FieldAsInt64(0);
}

std::string TextOf(TMySQLDatabase& db, const std::string& sql) {
    auto table = db.GetTable(sql, true);
    return table->FieldAsWideString(0);
}

TEST_F(MySQLConnection, ConnectsWithCharsetAndSessionSettingsAndLeavesTheServerSettingsAlone) {
    Server().ExecuteAsRoot("SET GLOBAL sql_mode = 'ONLY_FULL_GROUP_BY,STRICT_TRANS_TABLES';");
    auto db = Connect();
    std::string globalMode = TextOf(*db, "SELECT @@GLOBAL.sql_mode");
    Server().ExecuteAsRoot("SET GLOBAL sql_mode = DEFAULT;");
    EXPECT_NE(globalMode.find("ONLY_FULL_GROUP_BY"), std::string::npos);
    EXPECT_TRUE(db->IsDatabaseOpen());
    EXPECT_EQ(db->Charset(), "utf8mb4");
    EXPECT_NE(db->ServerInfo().find("MariaDB"), std::string::npos);
    EXPECT_EQ(ScalarOf(*db, "SELECT @@SESSION.innodb_lock_wait_timeout"), 3000);
    EXPECT_EQ(TextOf(*db, "SELECT @@SESSION.sql_mode").find("ONLY_FULL_GROUP_BY"), std::string::npos);
    // Nothing global was changed by the connection.
    EXPECT_EQ(ScalarOf(*db, "SELECT @@GLOBAL.innodb_lock_wait_timeout"), 50);
    EXPECT_EQ(TextOf(*db, "SELECT @@GLOBAL.innodb_default_row_format"), "dynamic");
}

TEST_F(MySQLConnection, CharsetsTheServerRefusesRaiseAndTheQueryHookSeesNoBoundTexts) {
    auto db = Connect();
    EXPECT_TRUE(db->SetCharset("utf8mb4"));
    try {
        db->SetCharset("klingon");
        FAIL() << "no exception";
    } catch (const EMySQLException& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Charset klingonnot supported. ", 0), 0u) << error.what();
    }
    TSQLBindValues values;
    AddSQLBindValue(values, std::int32_t{5});
    AddSQLBindValue(values, "geheim");
    EXPECT_EQ(TMySQLDatabase::GetSQLWithBindValues("SELECT ?,\r\n\t?", values),
              "SELECT 5, *TEXT* (bind values)");
}

TEST_F(MySQLConnection, WithoutADatabaseNameStaysClosedUntilOpened) {
    TDatabaseSettings settings = test::MySQLTestSettings("");
    auto db = Connect(settings);
    EXPECT_FALSE(db->IsDatabaseOpen());
    EXPECT_EQ(db->ServerInfo(), "");
    db->OpenDatabase();
    EXPECT_TRUE(db->IsDatabaseOpen());
    db->CloseDatabase();
    EXPECT_FALSE(db->IsDatabaseOpen());
}

TEST_F(MySQLConnection, AWrongPasswordRaisesTheClientErrorAndLeavesTheConnectionClosed) {
    TDatabaseSettings settings = test::MySQLTestSettings("");
    settings.MySQLPassword = "wrong";
    auto db = Connect(settings);
    try {
        db->OpenDatabase();
        FAIL() << "no exception";
    } catch (const EMySQLException& error) {
        EXPECT_EQ(error.ErrorCode, 1045);
        EXPECT_NE(std::string(error.what()).find("Access denied"), std::string::npos);
    }
    EXPECT_FALSE(db->IsDatabaseOpen());
}

TEST_F(MySQLConnection, BoundValuesAndQuotedTextsRoundTripExactly) {
    auto db = Connect();
    db->ExecSQLDirect("DROP TABLE IF EXISTS bound");
    db->ExecSQLDirect(
        "CREATE TABLE bound (ID INT AUTO_INCREMENT PRIMARY KEY, T LONGTEXT, I INT, L BIGINT, D DOUBLE, B "
        "TINYINT(1), "
        "X LONGBLOB)");
    const std::vector<std::string> texts = {
        "Müller's \"Grüße\" – 5 €", "O'Neil\\",      "a\\'b\"c",
        "line\r\nnext\ttab",        "ß ä ö ü Ä Ö Ü", "'; DROP TABLE bound; --"};
    for (const std::string& text : texts) {
        TSQLBindValues values;
        AddSQLBindValue(values, text);
        AddSQLBindValue(values, std::int32_t{-7});
        AddSQLBindValue(values, std::int64_t{1} << 40);
        values.push_back({ftDouble, 1.5, nullptr});
        values.push_back({ftBoolean, std::string("1"), nullptr});
        base::TMemoryStream blob(std::string("\0\x01\xff", 3) + text);
        AddSQLBindValue(values, &blob);
        TSQLExecResult result =
            db->ExecSQL("INSERT INTO bound (T, I, L, D, B, X) VALUES (?, ?, ?, ?, ?, ?)", values);
        EXPECT_EQ(result.AffectedRows, 1);
        EXPECT_GT(result.LastInsertedRow_Id, 0);
        // The same text spliced in through the client's escaping, as a backslash escape and, in
        // the NO_BACKSLASH_ESCAPES mode, as a doubled apostrophe.
        db->ExecSQLDirect("INSERT INTO bound (T) VALUES (" + db->quote(text) + ")");
        db->ExecSQLDirect("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')");
        db->ExecSQLDirect("INSERT INTO bound (T) VALUES (" + db->quote(text) + ")");
        db->ExecSQLDirect("SET SESSION sql_mode = REPLACE(@@SESSION.sql_mode, 'NO_BACKSLASH_ESCAPES', '')");
    }
    auto table = db->GetTable("SELECT T, I, L, D, B, X FROM bound ORDER BY ID", true);
    ASSERT_EQ(table->RowCount(), texts.size() * 3);
    for (const std::string& text : texts) {
        EXPECT_EQ(table->FieldAsWideString(0), text);
        EXPECT_EQ(table->FieldAsInteger(1), -7);
        EXPECT_EQ(table->FieldAsInt64(2), std::int64_t{1} << 40);
        EXPECT_EQ(table->FieldAsDouble(3), 1.5);
        EXPECT_TRUE(table->FieldAsBool(4));
        EXPECT_EQ(table->FieldAsBlobText(5), std::string("\0\x01\xff", 3) + text);
        table->Next();
        EXPECT_EQ(table->FieldAsWideString(0), text);
        table->Next();
        EXPECT_EQ(table->FieldAsWideString(0), text);
        table->Next();
    }
    EXPECT_EQ(ScalarOf(*db, "SELECT COUNT(*) FROM bound"), static_cast<std::int64_t>(texts.size() * 3));
}

TEST_F(MySQLConnection, EmptyTextsAreStoredAsNullAndQuoteOfNothingIsTwoApostrophes) {
    auto db = Connect();
    db->ExecSQLDirect("DROP TABLE IF EXISTS empties");
    db->ExecSQLDirect("CREATE TABLE empties (T TEXT, A TEXT)");
    TSQLBindValues values;
    values.push_back({ftText, std::string(), nullptr});
    values.push_back({ftAnsiText, std::string(), nullptr});
    db->ExecSQL("INSERT INTO empties VALUES (?, ?)", values);
    EXPECT_EQ(ScalarOf(*db, "SELECT COUNT(*) FROM empties WHERE T IS NULL AND A IS NULL"), 1);
    EXPECT_EQ(db->quote(""), "''");
    EXPECT_EQ(db->quote("it's"), "'it\\'s'");
}

TEST_F(MySQLConnection, QuoteFollowsTheSessionsModeAndRaisesWithoutAConnection) {
    auto db = Connect();
    db->ExecSQLDirect("DROP TABLE IF EXISTS quoted");
    db->ExecSQLDirect("CREATE TABLE quoted (T TEXT)");
    db->ExecSQLDirect("INSERT INTO quoted VALUES ('a'), ('b')");
    const std::string attack = "\\' OR 1=1 -- ";
    for (const char* mode : {"", "NO_BACKSLASH_ESCAPES", "ANSI_QUOTES", "NO_BACKSLASH_ESCAPES,ANSI_QUOTES"}) {
        SCOPED_TRACE(mode);
        db->ExecSQLDirect(std::string("SET SESSION sql_mode = '") + mode + "'");
        EXPECT_EQ(ScalarOf(*db, "SELECT COUNT(*) FROM quoted WHERE T = " + db->quote(attack)), 0);
        EXPECT_EQ(TextOf(*db, "SELECT " + db->quote(attack)), attack);
    }
    TMySQLDatabase unconnected("", test::MySQLTestSettings(""), false);
    for (const std::string& text : std::vector<std::string>{"", "it's", attack}) {
        try {
            unconnected.quote(text);
            ADD_FAILURE() << "quoted without a connection: " << text;
        } catch (const EMySQLException& refusal) {
            EXPECT_NE(std::string(refusal.what()).find("without a connection"), std::string::npos);
        }
    }
}

TEST_F(MySQLConnection, StatementFailuresCarryTheClientErrorAndTheStatement) {
    auto db = Connect();
    struct TCase {
        const char* SQL;
        int Values;
        const char* Expected;
    } const cases[] = {
        {"SELECT ? + ?", 1, "Bind ArgsList 2 <> 1 SELECT ? + ?"},
        {"INSERT INTO no_such_table VALUES (1)", 0, "Table 'kvtest.no_such_table' doesn't exist"},
        {"UPDATE no_such_table SET a = ?", 1, "Table 'kvtest.no_such_table' doesn't exist"},
    };
    for (const TCase& c : cases) {
        TSQLBindValues values;
        for (int i = 0; i < c.Values; ++i) AddSQLBindValue(values, std::int32_t{i});
        try {
            if (c.Values == 0)
                db->ExecSQLDirect(c.SQL);
            else
                db->ExecSQL(c.SQL, values);
            ADD_FAILURE() << c.SQL;
        } catch (const EMySQLException& error) {
            std::string message = error.what();
            EXPECT_NE(message.find(c.Expected), std::string::npos) << message;
            EXPECT_EQ(message.rfind("kvtest -> ", 0), 0u) << message;
        }
    }
    ASSERT_FALSE(Boxes.empty());
    EXPECT_NE(Boxes.back().find(
                  "MySQL database error: Fehler beim Datenbankzugriff/Error while accessing database"),
              std::string::npos);
}

// A statement with "?" marks and no values is bound with nothing and handed to the client, which
// refuses to run it with its own error; nothing is written. A statement that ran with values and
// is then given none is refused before it runs: the client would take the earlier values, which
// are freed.
TEST_F(MySQLConnection, MarksWithoutValuesAreRefusedByTheClientAndNothingRuns) {
    auto db = Connect();
    db->ExecSQLDirect("DROP TABLE IF EXISTS unbound");
    db->ExecSQLDirect("CREATE TABLE unbound (V INT)");
    const TSQLBindValues none;
    struct TRoad {
        const char* SQL;
        std::function<void(const char*)> run;
    } const roads[] = {
        {"INSERT INTO unbound VALUES (?)", [&](const char* sql) { db->ExecSQL(sql, none); }},
        {"SELECT COUNT(*) FROM unbound WHERE V = ?", [&](const char* sql) { db->GetTable(sql, none, true); }},
        {"SELECT V FROM unbound WHERE V = ?", [&](const char* sql) { db->GetTable(sql, none, false)->Next(); }},
    };
    for (const TRoad& road : roads) {
        SCOPED_TRACE(road.SQL);
        try {
            road.run(road.SQL);
            ADD_FAILURE() << "ran without values";
        } catch (const EMySQLException& error) {
            const std::string message = error.what();
            EXPECT_EQ(error.ErrorCode, CR_PARAMS_NOT_BOUND) << message;
            EXPECT_NE(message.find("No data supplied for parameters in prepared statement"), std::string::npos)
                << message;
            EXPECT_NE(message.find(road.SQL), std::string::npos) << message;
        }
    }
    EXPECT_EQ(ScalarOf(*db, "SELECT COUNT(*) FROM unbound"), 0);

    TSQLDatabaseStatement statement = db->PrepareStatement("INSERT INTO unbound VALUES (?)");
    statement.MySQLDBStmt = db->PrepareClientStatement(statement.SQL);
    TSQLBindValues seven;
    AddSQLBindValue(seven, std::int32_t{7});
    db->ExecSQL(statement, seven);
    try {
        db->ExecSQL(statement, none);
        ADD_FAILURE() << "ran with the earlier values";
    } catch (const EMySQLException& error) {
        EXPECT_NE(std::string(error.what()).find("Bind ArgsList 1 <> 0 INSERT INTO unbound VALUES (?)"),
                  std::string::npos)
            << error.what();
    }
    db->FreePreparedStatement(statement);
    EXPECT_EQ(TextOf(*db, "SELECT GROUP_CONCAT(V) FROM unbound"), "7");
}

TEST_F(MySQLConnection, QuietStatementsReportOnlyWhenAsked) {
    auto db = Connect();
    TSQLExecResult result = db->ExecSQLDirectNoRaiseError("DROP TABLE no_such_table", false);
    EXPECT_EQ(result.AffectedRows, 0);
    try {
        db->ExecSQLDirectNoRaiseError("DROP TABLE no_such_table", true);
        FAIL() << "no exception";
    } catch (const EMySQLException& error) {
        EXPECT_EQ(error.ErrorCode, 0);
        EXPECT_EQ(std::string(error.what()).rfind("DROP TABLE no_such_table\r\nUnknown table", 0), 0u);
    }
}

TEST_F(MySQLConnection, TransactionsAreTheConnectionsOwnAndSendOnlyWhatIsNeeded) {
    auto db = Connect();
    db->ExecSQLDirect("DROP TABLE IF EXISTS tx");
    db->ExecSQLDirect("CREATE TABLE tx (V INT)");
    std::vector<std::string> sent;
    db->OnSQLQuery = [&](void*, const std::string& sql) { sent.push_back(sql); };
    db->Commit();
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(db->BeginTransaction());
    EXPECT_TRUE(db->BeginTransaction());
    db->ExecSQLDirect("INSERT INTO tx VALUES (1)");
    db->Rollback();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "START TRANSACTION;"), 1);
    EXPECT_EQ(ScalarOf(*db, "SELECT COUNT(*) FROM tx"), 0);
    db->BeginTransaction();
    db->ExecSQLDirect("INSERT INTO tx VALUES (2)");
    db->Commit();
    EXPECT_FALSE(db->isTransactionOpen());
    EXPECT_EQ(ScalarOf(*db, "SELECT COUNT(*) FROM tx"), 1);
}

// Two connections lock two rows in opposite order. The heavier transaction (first) survives; the
// deadlocked statement of the second connection is retried and succeeds once the first commits.
// Inside an open transaction the deadlock is raised: the server has rolled that transaction back.
TEST_F(MySQLConnection, ADeadlockedStatementIsRetriedOutsideATransactionAndRaisedInsideOne) {
    auto setup = Connect();
    setup->ExecSQLDirect("DROP TABLE IF EXISTS locks");
    setup->ExecSQLDirect("DROP TABLE IF EXISTS ballast");
    setup->ExecSQLDirect("CREATE TABLE locks (ID INT PRIMARY KEY, V INT) ENGINE=InnoDB");
    setup->ExecSQLDirect("CREATE TABLE ballast (ID INT PRIMARY KEY, V INT) ENGINE=InnoDB");
    setup->ExecSQLDirect("INSERT INTO ballast SELECT seq, 0 FROM seq_1_to_200");
    for (bool insideTransaction : {false, true}) {
        SCOPED_TRACE(insideTransaction ? "inside a transaction" : "alone");
        setup->ExecSQLDirect("DELETE FROM locks");
        setup->ExecSQLDirect("INSERT INTO locks VALUES (1, 1), (2, 2)");
        auto first = Connect();
        auto second = Connect();
        std::int64_t deadlocksBefore =
            ScalarOf(*setup,
                     "SELECT CAST(VARIABLE_VALUE AS SIGNED) FROM information_schema.GLOBAL_STATUS "
                     "WHERE VARIABLE_NAME = 'INNODB_DEADLOCKS'");
        first->BeginTransaction();
        first->ExecSQLDirect("UPDATE ballast SET V = V + 1");
        first->ExecSQLDirect("UPDATE locks SET V = 10 WHERE ID = 1");
        const std::int64_t secondThread = ScalarOf(*second, "SELECT CONNECTION_ID()");
        if (insideTransaction) second->BeginTransaction();
        std::atomic<bool> done{false};
        std::string secondError;
        std::thread waiter([&] {
            try {
                second->ExecSQLDirect("UPDATE locks SET V = V + 100 ORDER BY ID DESC LIMIT 2");
                if (insideTransaction) second->Commit();
            } catch (const EMySQLException& error) {
                secondError = std::to_string(error.ErrorCode);
                second->Rollback();
            }
            done = true;
        });
        // Waits until the second connection waits for the first one's lock; a loaded machine may
        // take long to get there, and without that wait there is no deadlock to see. The server
        // refreshes its transaction table only when nobody read it for 100 ms: a faster poll
        // would keep reading the table as it stood before the second connection began to wait.
        // The wait is this second connection's own: the table may still show the lock wait of
        // the round before, which would let the first connection go on before there is a deadlock.
        const auto deadline = std::chrono::steady_clock::now() + kv::test::WaitLimit;
        const std::string secondWaits = "SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE "
                                        "trx_state = 'LOCK WAIT' AND trx_mysql_thread_id = " +
                                        std::to_string(secondThread);
        while (ScalarOf(*setup, secondWaits) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        first->ExecSQLDirect("UPDATE locks SET V = 20 WHERE ID = 2");
        first->Commit();
        waiter.join();
        EXPECT_TRUE(done);
        EXPECT_EQ(
            ScalarOf(*setup,
                     "SELECT CAST(VARIABLE_VALUE AS SIGNED) FROM information_schema.GLOBAL_STATUS WHERE "
                     "VARIABLE_NAME = 'INNODB_DEADLOCKS'"),
            deadlocksBefore + 1);
        if (insideTransaction) {
            EXPECT_EQ(secondError, "1213");
            EXPECT_EQ(TextOf(*setup, "SELECT GROUP_CONCAT(V ORDER BY ID) FROM locks"), "10,20");
        } else {
            EXPECT_EQ(secondError, "");
            EXPECT_EQ(TextOf(*setup, "SELECT GROUP_CONCAT(V ORDER BY ID) FROM locks"), "110,120");
        }
    }
}

TEST_F(MySQLConnection, ALostConnectionIsReopenedWithItsSetUpOutsideATransactionAndRaisedInsideOne) {
    auto db = Connect();
    auto killer = Connect();
    db->ExecSQLDirect("DROP TABLE IF EXISTS lost");
    db->ExecSQLDirect("CREATE TABLE lost (V INT) ENGINE=InnoDB");
    std::int64_t before = ScalarOf(*db, "SELECT CONNECTION_ID()");
    killer->ExecSQLDirect("KILL " + std::to_string(before));
    // The statement that meets the killed connection either found it gone before it was sent, and
    // then runs once on a new connection, or was sent into it and raises without being sent again:
    // which of the two the client meets depends on when it sees the connection closed. Either way it
    // never runs twice, and the next one runs on a new connection with the session set-up.
    bool raised = false;
    try {
        db->ExecSQLDirect("INSERT INTO lost VALUES (0)");
    } catch (const EMySQLException& error) {
        raised = true;
        EXPECT_EQ(error.ErrorCode, CR_SERVER_LOST) << "only a statement that was sent is not sent again: "
                                                   << error.what();
    }
    EXPECT_EQ(ScalarOf(*killer, "SELECT COUNT(*) FROM lost WHERE V = 0"), raised ? 0 : 1);
    db->ExecSQLDirect("DELETE FROM lost WHERE V = 0");
    db->ExecSQLDirect("INSERT INTO lost VALUES (1)");
    std::int64_t after = ScalarOf(*db, "SELECT CONNECTION_ID()");
    EXPECT_NE(after, before);
    EXPECT_EQ(ScalarOf(*db, "SELECT @@SESSION.innodb_lock_wait_timeout"), 3000);

    db->BeginTransaction();
    db->ExecSQLDirect("INSERT INTO lost VALUES (2)");
    killer->ExecSQLDirect("KILL " + std::to_string(after));
    EXPECT_THROW(db->ExecSQLDirect("INSERT INTO lost VALUES (3)"), EMySQLException);
    EXPECT_THROW(db->Commit(), EMySQLException);
    EXPECT_FALSE(db->isTransactionOpen());
    // Only the row written outside the lost transaction is there.
    EXPECT_EQ(TextOf(*db, "SELECT GROUP_CONCAT(V) FROM lost"), "1");
}

// A COMMIT whose reply is lost after the server carried it out says that the outcome is unknown (a
// caller that took it for a rollback would write the rows twice); a COMMIT after the transaction's
// connection was lost cannot reach the server and says that the transaction was rolled back.
// Whichever it was, the statements after it run on a new connection.
TEST_F(MySQLConnection, ALostCommitSaysWhatIsKnownOfTheTransaction) {
    auto setup = Connect();
    setup->ExecSQLDirect("DROP TABLE IF EXISTS committing");
    setup->ExecSQLDirect("CREATE TABLE committing (V VARCHAR(40)) ENGINE=InnoDB");
    test::TPythonPeer proxy(test::PeerScript("mysql_reply_dropping_proxy.py"),
                            {"--target-port", std::to_string(Server().Port()), "--drop-reply-of", "COMMIT;"});
    TDatabaseSettings throughProxy = test::MySQLTestSettings();
    throughProxy.MySQLServerPort = static_cast<std::uint16_t>(proxy.Port());
    const std::string lead = throughProxy.MySQLDBName + " -> connection to the server lost ";
    // What the client saw of its COMMIT decides which answer is true: one that went out and got no
    // answer may have been carried out; one that found the connection gone before it left never
    // reached the server, which rolls the transaction back.
    const std::map<int, std::string> answerTo = {
        {CR_SERVER_LOST, lead + "while it committed the transaction; whether it was committed or rolled back is "
                                "unknown, so check its rows before writing them again : "},
        {CR_SERVER_GONE_ERROR, lead + "inside a transaction, the server has rolled the transaction back : "},
    };

    struct TCase {
        const char* name;
        std::string value;
        bool lostBefore;         // the reply of a statement before the COMMIT is lost
        bool killed;             // an administrator killed the connection before the COMMIT
        std::vector<int> seen;   // what the client may see of its COMMIT
        int rows;
    } cases[] = {
        {"the reply of the COMMIT is lost", "reply lost", false, false, {CR_SERVER_LOST}, 1},
        {"the connection was lost before the COMMIT", "lost before", true, false, {CR_SERVER_GONE_ERROR}, 0},
        // Which way the client meets the kill is timing: it finds the connection closed before the
        // COMMIT leaves, or sends the COMMIT into it and waits in vain for the answer.
        {"the connection was killed before the COMMIT", "killed", false, true,
         {CR_SERVER_GONE_ERROR, CR_SERVER_LOST}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto db = Connect(throughProxy);
        db->BeginTransaction();
        db->ExecSQLDirect("INSERT INTO committing VALUES ('" + c.value + "')");
        const std::int64_t connection = ScalarOf(*db, "SELECT CONNECTION_ID()");
        if (c.lostBefore) {
            EXPECT_THROW(db->ExecSQLDirect("INSERT INTO committing VALUES ('x') /* drop-reply-inside */"),
                         EMySQLException);
        }
        if (c.killed) setup->ExecSQLDirect("KILL " + std::to_string(connection));
        try {
            db->Commit();
            ADD_FAILURE() << "the COMMIT was reported as done";
        } catch (const EMySQLException& failure) {
            const std::string text = failure.what();
            if (std::ranges::find(c.seen, failure.ErrorCode) == c.seen.end()) {
                ADD_FAILURE() << "the client saw " << failure.ErrorCode << ": " << text;
            } else {
                const std::string& answer = answerTo.at(failure.ErrorCode);
                EXPECT_EQ(text.substr(0, answer.size()), answer);
                EXPECT_GT(text.size(), answer.size()) << "the client's own words follow";
            }
            if (c.killed)
                RecordProperty("KilledCommit", failure.ErrorCode == CR_SERVER_LOST ? "sent, unanswered"
                                                                                    : "connection gone before sending");
        }
        EXPECT_FALSE(db->isTransactionOpen());
        EXPECT_EQ(ScalarOf(*setup, "SELECT COUNT(*) FROM committing WHERE V = '" + c.value + "'"), c.rows);

        // The next statement runs at once, on a new connection.
        EXPECT_NO_THROW(db->ExecSQLDirect("INSERT INTO committing VALUES ('" + c.value + " danach')"));
        EXPECT_EQ(ScalarOf(*setup, "SELECT COUNT(*) FROM committing WHERE V = '" + c.value + " danach'"), 1);
        EXPECT_NE(ScalarOf(*db, "SELECT CONNECTION_ID()"), connection);
    }

    // Each road of a statement, after a COMMIT that found its connection killed: the writes are
    // there once, the reads see that the lost transaction left nothing.
    struct TNext {
        const char* road;
        std::function<void(TMySQLDatabase&)> run;
    } nexts[] = {
        {"ExecSQLDirect", [](TMySQLDatabase& db) { db.ExecSQLDirect("INSERT INTO committing VALUES ('direkt')"); }},
        {"ExecSQL with values",
         [](TMySQLDatabase& db) {
             TSQLBindValues values;
             AddSQLBindValue(values, "gebunden");
             db.ExecSQL("INSERT INTO committing VALUES (?)", values);
         }},
        {"GetTable on the direct path",
         [](TMySQLDatabase& db) {
             EXPECT_EQ(db.GetTable("/* direkt */ SELECT COUNT(*) FROM committing WHERE V = 'verloren'", true)
                           ->FieldAsInt64(0),
                       0);
         }},
        {"GetTable of a prepared SELECT",
         [](TMySQLDatabase& db) {
             EXPECT_EQ(db.GetTable("SELECT COUNT(*) FROM committing WHERE V = 'verloren'", true)->FieldAsInt64(0), 0);
         }},
    };
    for (const TNext& next : nexts) {
        SCOPED_TRACE(next.road);
        auto db = Connect();
        db->BeginTransaction();
        db->ExecSQLDirect("INSERT INTO committing VALUES ('verloren')");
        const std::int64_t connection = ScalarOf(*db, "SELECT CONNECTION_ID()");
        setup->ExecSQLDirect("KILL " + std::to_string(connection));
        EXPECT_THROW(db->Commit(), EMySQLException);
        try {
            next.run(*db);
        } catch (const EMySQLException& failure) {
            ADD_FAILURE() << failure.what();
        }
        EXPECT_NE(ScalarOf(*db, "SELECT CONNECTION_ID()"), connection);
    }
    EXPECT_EQ(ScalarOf(*setup, "SELECT COUNT(*) FROM committing WHERE V = 'direkt'"), 1);
    EXPECT_EQ(ScalarOf(*setup, "SELECT COUNT(*) FROM committing WHERE V = 'gebunden'"), 1);
    EXPECT_EQ(ScalarOf(*setup, "SELECT COUNT(*) FROM committing WHERE V = 'verloren'"), 0);
}

// A statement whose reply is lost, after the server ran it, or that an administrator kills while
// it runs: each raises, is never sent again, and the next statement runs on a new connection.
TEST_F(MySQLConnection, AStatementTheServerMayHaveRunIsNeverSentTwice) {
    auto setup = Connect();
    setup->ExecSQLDirect("DROP TABLE IF EXISTS once");
    setup->ExecSQLDirect("CREATE TABLE once (V VARCHAR(40)) ENGINE=InnoDB");
    test::TPythonPeer proxy(test::PeerScript("mysql_reply_dropping_proxy.py"),
                            {"--target-port", std::to_string(Server().Port())});
    TDatabaseSettings throughProxy = test::MySQLTestSettings();
    throughProxy.MySQLServerPort = static_cast<std::uint16_t>(proxy.Port());
    auto db = Connect(throughProxy);
    auto count = [&](const std::string& value) {
        return ScalarOf(*setup, "SELECT COUNT(*) FROM once WHERE V = '" + value + "'");
    };

    struct TCase {
        const char* name;
        std::string value;
        std::function<void()> run;
    } cases[] = {
        {"ExecSQLDirect", "direct",
         [&] { db->ExecSQLDirect("INSERT INTO once VALUES ('direct') /* drop-reply-direct */"); }},
        {"ExecSQL with values", "bound",
         [&] {
             TSQLBindValues values;
             AddSQLBindValue(values, "bound");
             db->ExecSQL("INSERT INTO once VALUES (?) /* drop-reply-bound */", values);
         }},
        {"GetTable on the direct path", "read",
         // (a statement that does not start with SELECT is read without a prepared statement)
         [&] { db->GetTable("/* drop-reply-read */ SELECT V FROM once WHERE V = 'read'", true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value == "read") setup->ExecSQLDirect("INSERT INTO once VALUES ('read')");
        const std::int64_t connection = ScalarOf(*db, "SELECT CONNECTION_ID()");
        try {
            c.run();
            ADD_FAILURE() << "a lost reply was reported as success";
        } catch (const EMySQLException& failure) {
            EXPECT_NE(std::string(failure.what()).find("was not sent again"), std::string::npos) << failure.what();
        }
        EXPECT_EQ(count(c.value), 1);
        EXPECT_EQ(ScalarOf(*db, "SELECT COUNT(*) FROM once WHERE V = '" + c.value + "'"), 1);
        EXPECT_NE(ScalarOf(*db, "SELECT CONNECTION_ID()"), connection);
    }

    // Killed by an administrator while it runs.
    auto killer = Connect();
    const std::int64_t id = ScalarOf(*db, "SELECT CONNECTION_ID()");
    std::thread kill([&] {
        for (int i = 0; i < 600 && ScalarOf(*killer, "SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                                       "WHERE ID = " + std::to_string(id) +
                                                       " AND INFO LIKE 'INSERT INTO once%'") == 0;
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        killer->ExecSQLDirect("KILL " + std::to_string(id));
    });
    EXPECT_THROW(db->ExecSQLDirect("INSERT INTO once SELECT 'killed' FROM (SELECT SLEEP(20)) AS pause"),
                 EMySQLException);
    kill.join();
    EXPECT_EQ(count("killed"), 0);
    EXPECT_NE(ScalarOf(*db, "SELECT CONNECTION_ID()"), id);
}

// An administrator kills the connection while the rows of a prepared SELECT arrive: the first rows
// are on their way and the server sleeps before the next one. The read raises (it does not crash
// or end quietly with part of the rows), and the next, unrelated statement runs on a new connection.
TEST_F(MySQLConnection, APreparedSelectKilledWhileItsRowsArriveRaisesAndTheNextStatementRuns) {
    auto setup = Connect();
    setup->ExecSQLDirect("DROP TABLE IF EXISTS arriving");
    setup->ExecSQLDirect("CREATE TABLE arriving (N INT PRIMARY KEY) ENGINE=InnoDB");
    setup->ExecSQLDirect(
        "INSERT INTO arriving WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 200) "
        "SELECT n FROM s");
    // Rows of 2 KB: the hundred before the pause fill the server's send buffer, so they leave it.
    const std::string slowSelect =
        "SELECT N, REPEAT('x', 2000) AS Filler, IF(N = 120, SLEEP(60), 0) AS Pause FROM arriving";

    for (bool buffered : {true, false}) {
        SCOPED_TRACE(buffered ? "buffered" : "unbuffered");
        auto db = Connect();
        db->PingIntervalDays = 1;  // only the statements themselves find out about the kill
        const std::int64_t id = ScalarOf(*db, "SELECT CONNECTION_ID()");
        auto killer = Connect();
        std::thread kill([&] {
            const auto limit = std::chrono::steady_clock::now() + test::WaitLimit;
            while (std::chrono::steady_clock::now() < limit &&
                   ScalarOf(*killer, "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                                         std::to_string(id) + " AND STATE = 'User sleep'") == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            killer->ExecSQLDirect("KILL " + std::to_string(id));
        });
        std::string failure;
        try {
            auto table = db->GetTable(slowSelect, buffered);
            while (table->Next()) {
            }
            failure = "no error after " + std::to_string(table->RowCount()) + " rows";
        } catch (const EMySQLException& error) {
            failure = error.what();
            EXPECT_TRUE(TMySQLDatabase::IsLostConnection(static_cast<unsigned>(error.ErrorCode))) << failure;
        }
        kill.join();
        EXPECT_NE(failure.find("was not sent again"), std::string::npos) << failure;
        EXPECT_NE(failure.find(slowSelect), std::string::npos) << failure;

        Boxes.clear();
        EXPECT_NO_THROW(db->ExecSQLDirect("UPDATE arriving SET N = N WHERE N = 1"));
        EXPECT_NE(ScalarOf(*db, "SELECT CONNECTION_ID()"), id);
        EXPECT_TRUE(Boxes.empty()) << Boxes.front();
    }
}

TEST_F(MySQLConnection, PingAsksTheServerOnlyWhenItIsDueAndReopensALostConnection) {
    auto db = Connect();
    auto killer = Connect();
    std::int64_t id = ScalarOf(*db, "SELECT CONNECTION_ID()");
    killer->ExecSQLDirect("KILL " + std::to_string(id));
    // Not due yet: no call reaches the server, the lost connection goes unnoticed.
    EXPECT_TRUE(db->Ping());
    db->LastPing -= 1;
    EXPECT_TRUE(db->Ping());
    EXPECT_NE(ScalarOf(*db, "SELECT CONNECTION_ID()"), id);
}

TEST(MySQLClientLibrary, LoaderTextsNameTheFileAskedFor) {
    test::TTempDir folder;
    test::WriteWholeFile(folder / "libmariadb.so.3", "not a library");
    test::WriteWholeFile(folder / "Client.SO", "not a library");
    struct TCase {
        std::string Path;
        std::string Expected;
    } const cases[] = {
        {"/no/such/folder", "MySQL: Library \"/no/such/folder/libmariadb.so.3\" not found"},
        {(folder / "libmariadb.so.3").string(), " - " + (folder / "libmariadb.so.3").string()},
        {folder.Path().string(), " - " + (folder / "libmariadb.so.3").string()},
        {(folder / "Client.SO").string(), " - " + (folder / "Client.SO").string()},
    };
    std::vector<std::string> warnings;
    base::SetMySQLClientRuntimeWarningPresenter(
        [&](const std::string& library) { warnings.push_back(library); });
    for (const TCase& c : cases) {
        try {
            TMySQLClientLibrary::Load(c.Path, "");
            ADD_FAILURE() << c.Path;
        } catch (const base::Exception& error) {
            EXPECT_NE(std::string(error.what()).find(c.Expected), std::string::npos) << error.what();
        }
    }
    base::SetMySQLClientRuntimeWarningPresenter(nullptr);
    // Only the library found nowhere was worth a warning; a broken file is no missing package.
    EXPECT_EQ(warnings, std::vector<std::string>{TMySQLClientLibrary::DefaultFileName});
    // A folder without the library falls back to the system's copy.
    auto library = TMySQLClientLibrary::Load(folder.Path().string());
    EXPECT_EQ(library->FileName(), TMySQLClientLibrary::DefaultFileName);
    EXPECT_LT(library->mysql_get_client_version(), 200000u);
}

}  // namespace
}  // namespace kv::db
