// Tests of one SQLite connection: opening, statements, transactions and its errors.
#include "database/sqlite_database.h"

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/event_loop.h"
#include "database/database_notice.h"
#include "database/sqlite_event.h"
#include "database/sqlite_table.h"
#include "tests/support/temp_dir.h"

namespace kv::db {
namespace {

// A second engine connection of our own, as another program holding the file would have.
class TRawConnection {
public:
    // Opens the file through the engine directly, so none of the retry rules of TSQLiteDatabase
    // apply here.
    explicit TRawConnection(const std::string& file) { sqlite3_open(file.c_str(), &FDb); }
    ~TRawConnection() { sqlite3_close(FDb); }
    // Hands back the engine's result code instead of throwing. Unlike ExecSQL, sqlite3_exec runs
    // every statement of the text.
    int Exec(const char* sql) { return sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr); }

private:
    sqlite3* FDb = nullptr;
};

class SQLiteConnection : public ::testing::Test {
protected:
    void SetUp() override {
        base::EventLoop().IsMainThread();  // the test thread is the main thread
        // Name is declared NOCASE, and an index on it inherits that collation. The tests with a
        // unique index rely on this: 'kept' and 'KEPT' count as the same name.
        db.ExecSQL("CREATE TABLE Items (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT COLLATE NOCASE, "
                   "Amount INTEGER, Big INT64, Price REAL, Flag BOOLEAN, Data BLOB)");
    }

    // The order of these three members matters: file is built from folder, and db opens file.
    // Destruction runs in reverse, so the connection closes before folder is destroyed.
    test::TTempDir folder;
    std::string file = (folder / "project.kv").string();
    TSQLiteDatabase db{file, false};
};

// A new project is readable by its owner only, whatever the umask, also once tables and a journal
// were written; a file the user made with other modes keeps them, and a read-only open makes none.
TEST(SQLiteFile, ANewFileIsReadableByItsOwnerOnly) {
    namespace fs = std::filesystem;
    constexpr fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    constexpr fs::perms shared = ownerOnly | fs::perms::group_read;
    test::TTempDir dir;
    // With this mask a file created with mode 0644 stays 0644 (0644 & ~022), so the check for 0600
    // below cannot pass merely because of the umask. The mask is process-wide, hence the old one
    // is kept for restoring.
    const mode_t oldMask = ::umask(022);
    const auto fresh = dir / "neu.kv";
    {
        TSQLiteDatabase db{fresh.string(), false};
        db.ExecSQL("CREATE TABLE Buyers (ID INTEGER PRIMARY KEY)");
        db.ExecSQL("INSERT INTO Buyers VALUES (1)");
    }
    EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all, ownerOnly);

    const auto existing = dir / "geteilt.kv";
    { TSQLiteDatabase db{existing.string(), false}; }
    // 0640 differs from the owner-only 0600 as well as from a common default of 0644, so a reopen
    // that forced either mode would show up below.
    fs::permissions(existing, shared);
    {
        TSQLiteDatabase db{existing.string(), false};
        db.ExecSQL("CREATE TABLE Buyers (ID INTEGER PRIMARY KEY)");
    }
    EXPECT_EQ(fs::status(existing).permissions() & fs::perms::all, shared);

    // The throw alone would not prove that nothing was created, so the next line also looks for a
    // left-over file.
    EXPECT_ANY_THROW(TSQLiteDatabase((dir / "fehlt.kv").string(), true));
    EXPECT_FALSE(fs::exists(dir / "fehlt.kv"));
    ::umask(oldMask);
}

TEST_F(SQLiteConnection, BoundValuesRoundTripUnchanged) {
    // The length is 4 leading bytes, 8 for " binary " and 1 trailing byte, 13 in all. 0xFF and a
    // lone 0x80 are not valid UTF-8, so a text conversion on the way would be noticed.
    base::TMemoryStream binary(std::string("\x01\x02\xFF\x7F binary \x80", 13));
    // Each case binds one value and states the text expected on reading it back. The numbers sit
    // on limits: 9007199254740993 is 2^53 + 1, which a detour through double would turn into
    // ...992, and 4000000000 is above the 32-bit maximum of 2147483647. A boolean bound as the
    // text "yes" is expected to read as 0.
    struct Case {
        TSQLBindValue value;
        const char* column;
        std::string expected;
    } cases[] = {
        {{ftText, std::string("O'Neil \"quoted\" -- ; DROP TABLE Items"), nullptr}, "Name",
         "O'Neil \"quoted\" -- ; DROP TABLE Items"},
        {{ftText, std::string("Müller Straße äöü €"), nullptr}, "Name", "Müller Straße äöü €"},
        {{ftAnsiText, std::string("Ärger"), nullptr}, "Name", "Ärger"},
        {{ftInteger, std::int64_t{-2147483647 - 1}, nullptr}, "Amount", "-2147483648"},
        {{ftInt64, std::int64_t{9007199254740993}, nullptr}, "Big", "9007199254740993"},
        {{ftInt64, std::int64_t{4000000000}, nullptr}, "Amount", "4000000000"},
        {{ftDouble, 1234.5, nullptr}, "Price", "1234.5"},
        {{ftNumeric, 0.1, nullptr}, "Price", "0.1"},
        {{ftBoolean, true, nullptr}, "Flag", "1"},
        {{ftBoolean, std::string("0"), nullptr}, "Flag", "0"},
        {{ftBoolean, std::string("yes"), nullptr}, "Flag", "0"},
        {{ftBlob, {}, &binary}, "Data", binary.Bytes()},
    };
    for (const Case& c : cases) {
        // Emptying the table first leaves exactly one row, so the unfiltered SELECT below can only
        // return the value just written.
        db.ExecSQL("DELETE FROM Items");
        // A column name cannot be a bound parameter, so it is joined into the text; the value
        // itself still goes through the binding.
        db.ExecSQL(std::string("INSERT INTO Items (") + c.column + ") VALUES (?)", {c.value});
        auto table = db.GetTable(std::string("SELECT ") + c.column + " FROM Items", true);
        std::string read = std::string(c.column) == "Data" ? table->FieldAsBlobText(0) : table->FieldAsWideString(0);
        EXPECT_EQ(read, c.expected) << c.column;
    }
}

TEST_F(SQLiteConnection, SixtyFourBitIntegersSurviveIntegerColumnsAndCounts) {
    const std::int64_t big = 9223372036854775807LL;
    db.ExecSQL("INSERT INTO Items (Amount, Big) VALUES (?, ?)",
               {{ftInt64, big, nullptr}, {ftInt64, std::int64_t{-5000000000}, nullptr}});
    // An aggregate without GROUP BY yields one row, and the plain columns beside COUNT(*) come
    // from some row of the table. With a single row inserted so far, that row is certain; a second
    // one would make the values ambiguous.
    auto table = db.GetTable("SELECT Amount, Big, ID, COUNT(*) FROM Items", true);
    EXPECT_EQ(table->FieldType(0), ftInteger);
    EXPECT_EQ(table->FieldAsInt64(0), big);
    EXPECT_EQ(table->FieldsW(0), "9223372036854775807");
    EXPECT_EQ(table->FieldAsInt64(1), -5000000000);
    EXPECT_EQ(table->FieldAsInt64(3), 1);
    // ID is the INTEGER PRIMARY KEY and therefore the rowid, so the given number must come back as
    // the last inserted row id. 5000000000 does not fit in 32 bits.
    EXPECT_EQ(db.ExecSQL("INSERT INTO Items (ID) VALUES (5000000000)").LastInsertedRow_Id, 5000000000);
    EXPECT_EQ(db.GetRecordCount("Items"), 2);
}

TEST_F(SQLiteConnection, EmptyTextsBindNullAndBadCodesFailTheBinding) {
    // An empty string does not survive as an empty text: it is stored as NULL, so a reader cannot
    // tell the two apart.
    db.ExecSQL("INSERT INTO Items (Name) VALUES (?)", {{ftText, std::string(), nullptr}});
    EXPECT_TRUE(db.GetTable("SELECT Name FROM Items", true)->FieldIsNull(0));
    try {
        db.ExecSQL("INSERT INTO Items (Name) VALUES (?)", {{77, std::string("x"), nullptr}});
        // By default FAIL records the failure and returns from the test instead of throwing, so
        // the catch below does not hide a missing exception.
        FAIL() << "no error";
    } catch (const ESQLiteException& error) {
        // The message counts parameters from 0, so the only "?" is parameter 0.
        EXPECT_NE(std::string(error.what()).find("Error -1 binding parameter 0 "), std::string::npos) << error.what();
    }
}

TEST_F(SQLiteConnection, ErrorsNameTheFileTheStatementAndTheEngineMessage) {
    try {
        db.ExecSQL("INSERT INTO Missing VALUES (1)");
        FAIL() << "no error";
    } catch (const ESQLiteException& error) {
        EXPECT_EQ(std::string(error.what()),
                  file + " -> Error executing SQL \"INSERT INTO Missing VALUES (1)\" : no such table: Missing");
        EXPECT_EQ(error.ErrorCode, SQLITE_ERROR);
    }
    try {
        // ExecSQL expects a statement that completes without a result. A row makes the step return
        // SQLITE_ROW, which is 100, and that number is reported as the error.
        db.ExecSQL("SELECT 1");
        FAIL() << "no error";
    } catch (const ESQLiteException& error) {
        EXPECT_NE(std::string(error.what()).find("-> Error 100 executing SQL statement  \"SELECT 1\""),
                  std::string::npos)
            << error.what();
    }
    EXPECT_NO_THROW(db.PRAGMA("journal_mode = TRUNCATE;"));  // answers a row: the first report is swallowed
}

TEST_F(SQLiteConnection, OnlyTheFirstStatementOfATextRuns) {
    db.ExecSQL("INSERT INTO Items (Name) VALUES ('a'); DROP TABLE Items;");
    EXPECT_TRUE(db.TableExists("Items"));
    EXPECT_EQ(db.GetRecordCount("Items"), 1);
}

TEST_F(SQLiteConnection, TheQueryHookSeesNumbersButNeverBoundTexts) {
    std::vector<std::string> seen;
    db.OnSQLQuery = [&](void*, const std::string& sql) { seen.push_back(sql); };
    // The statement contains a line break, a tab and a double space on purpose. The hook text
    // shows each as one space: "SET\r\nName" becomes "SET Name", and "?  WHERE" becomes "*NULL*
    // WHERE".
    db.ExecSQL("UPDATE Items SET\r\nName = ?,\tAmount = ?, Price = ?, Flag = ?, Data = ?  WHERE ID = ?",
               {{ftText, std::string("smtp-password-123"), nullptr},
                {ftInteger, std::int64_t{7}, nullptr},
                {ftDouble, 2.5, nullptr},
                {ftBoolean, true, nullptr},
                {ftNull, {}, nullptr},
                {ftInt64, std::int64_t{42}, nullptr}});
    db.GetTable("SELECT * FROM Items WHERE Name = ?", {{ftText, std::string("token-abc"), nullptr}}, true);
    // Fatal on purpose, because the next checks index both entries.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "UPDATE Items SET Name = *TEXT*, Amount = 7, Price = 2.5, Flag = 1, Data = *NULL* WHERE ID = 42"
                       " (bind values)");
    EXPECT_EQ(seen[1], "SELECT * FROM Items WHERE Name = *TEXT* (bind values)");
}

TEST_F(SQLiteConnection, ErrorTextsNeverCarryBoundValues) {
    db.ExecSQL("CREATE UNIQUE INDEX ItemName ON Items (Name)");
    const std::string secret = "oauth-refresh-token-4711";
    db.ExecSQL("INSERT INTO Items (Name) VALUES (?)", {{ftText, secret, nullptr}});
    try {
        // The second insert of the same value breaks the unique index, which produces an error
        // while the secret is bound.
        db.ExecSQL("INSERT INTO Items (Name) VALUES (?)", {{ftText, secret, nullptr}});
        FAIL() << "no error";
    } catch (const ESQLiteException& error) {
        EXPECT_EQ(std::string(error.what()).find(secret), std::string::npos) << error.what();
        // The statement appears as it was written, with its placeholder, so the error can still be
        // traced to its SQL.
        EXPECT_NE(std::string(error.what()).find("VALUES (?)"), std::string::npos) << error.what();
    }
}

TEST_F(SQLiteConnection, BeginTwiceIssuesOneBeginAndCommitWithoutBeginNothing) {
    std::vector<std::string> seen;
    db.OnSQLQuery = [&](void*, const std::string& sql) { seen.push_back(sql); };
    db.Commit();
    EXPECT_TRUE(db.BeginTransaction());
    // The engine refuses a BEGIN inside a transaction, so the second call reports success without
    // sending one. Calls are not counted: the single Commit below ends the transaction.
    EXPECT_TRUE(db.BeginTransaction());
    EXPECT_TRUE(db.isTransactionOpen());
    db.Commit();
    EXPECT_EQ(seen, (std::vector<std::string>{"BEGIN TRANSACTION;", "COMMIT;"}));
    EXPECT_FALSE(db.isTransactionOpen());
}

// Asking for the transaction event to be shared with other processes changes nothing: nothing is
// sent, no event of that name comes into being, and transactions go on as before.
TEST_F(SQLiteConnection, EnablingTheGlobalTransactionEventChangesNothing) {
    std::vector<std::string> seen;
    db.OnSQLQuery = [&](void*, const std::string& sql) { seen.push_back(sql); };
    // The process id keeps test runs in parallel from meeting each other's event name.
    const std::string name = "Kasse " + std::to_string(::getpid());
    for (const bool asServer : {true, false}) db.EnableGlobalTransactionEvent(name, asServer);
    EXPECT_TRUE(seen.empty());
    EXPECT_THROW(TSQLiteEvent::OpenGlobalEvent(name), EOSError);
    EXPECT_TRUE(db.BeginTransaction());
    db.Commit();
    EXPECT_EQ(seen, (std::vector<std::string>{"BEGIN TRANSACTION;", "COMMIT;"}));
}

TEST_F(SQLiteConnection, AFailedStatementInsideATransactionIsRolledBackWithTheRest) {
    db.ExecSQL("CREATE UNIQUE INDEX ItemName ON Items (Name)");
    db.ExecSQL("INSERT INTO Items (Name) VALUES ('kept')");
    ASSERT_TRUE(db.BeginTransaction());
    db.ExecSQL("INSERT INTO Items (Name) VALUES ('first')");
    try {
        // Collides with 'kept' because the index compares without case.
        db.ExecSQL("INSERT INTO Items (Name) VALUES ('KEPT')");
        FAIL() << "no error";
    } catch (const ESQLiteException& error) {
        // This is the extended result code, 2067, not the plain SQLITE_CONSTRAINT, 19. Code that
        // compares ErrorCode with the plain constant would miss it.
        EXPECT_EQ(error.ErrorCode, SQLITE_CONSTRAINT_UNIQUE);
        // A constraint failure undoes only its own statement and leaves the transaction open.
        // Without this call 'first' would still be pending.
        db.Rollback();
    }
    EXPECT_FALSE(db.isTransactionOpen());
    auto table = db.GetTable("SELECT Name FROM Items", true);
    EXPECT_EQ(table->RowCount(), 1u);
    EXPECT_EQ(table->FieldAsWideString(0), "kept");
}

TEST_F(SQLiteConnection, ABusyDatabaseIsRetriedWhileMessagesAreProcessed) {
    TRawConnection other(file);
    ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    // The holder lets go from a message that only the retry loop's message processing can run.
    base::EventLoop().RunOnMainThread([&] { other.Exec("COMMIT"); });
    // In field order: 20 ms busy time-out, 200 busy retries, 20 fetch retries, pauses of 1 to 5
    // ms. At up to 25 ms a round, that is roughly 5 seconds at most for the message to run.
    db.RetryRules = {20, 200, 20, 1, 5};
    EXPECT_NO_THROW(db.ExecSQL("INSERT INTO Items (Name) VALUES ('after the wait')"));
    EXPECT_EQ(db.GetRecordCount("Items"), 1);
}

TEST_F(SQLiteConnection, ADatabaseThatStaysLockedFailsAfterTheRetries) {
    TRawConnection other(file);
    ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    // Gives up within some tens of milliseconds: 4 tries of 5 ms and 3 pauses of at most 2 ms. The
    // default rules could wait 51 times 5 seconds, over four minutes.
    db.RetryRules = {5, 3, 3, 1, 2};
    try {
        db.ExecSQL("INSERT INTO Items (Name) VALUES ('x')");
        FAIL() << "no error";
    } catch (const ESQLiteException& error) {
        EXPECT_EQ(error.ErrorCode, SQLITE_BUSY);
        EXPECT_NE(std::string(error.what()).find("-> Error 5 executing SQL statement  \"INSERT"), std::string::npos)
            << error.what();
    }
    // In the rollback journal modes an exclusive transaction keeps readers out too, so the lock
    // has to go before the count.
    other.Exec("ROLLBACK");
    EXPECT_EQ(db.GetRecordCount("Items"), 0);
}

TEST_F(SQLiteConnection, AWriteToAReadOnlyDatabaseWarnsOnTheMainThreadOnly) {
    TSQLiteDatabase readOnly(file, true);
    std::vector<std::string> boxes;
    SetDatabaseNoticeHandler([&](const std::string& caption, const std::string& text) {
        // The heading is 59 characters long and its blank line sits at positions 59 and 60.
        // Searching from 62 skips that one and cuts at the next, which keeps the heading and the
        // engine's message and drops what follows.
        boxes.push_back(caption + ": " + text.substr(0, text.find("\n\n", 62)));
    });
    EXPECT_THROW(readOnly.ExecSQL("INSERT INTO Items (Name) VALUES ('x')"), ESQLiteException);
    std::atomic<bool> raised{false};
    std::thread worker([&] {
        // An exception that left the thread function would end the process, so it is caught here
        // and only its result is passed out.
        try {
            readOnly.ExecSQL("INSERT INTO Items (Name) VALUES ('y')");
        } catch (const ESQLiteException& error) {
            raised = error.ErrorCode == SQLITE_READONLY;
        }
    });
    worker.join();
    // The handler holds a reference to the local boxes, so it must be removed before the test
    // ends.
    SetDatabaseNoticeHandler(nullptr);
    EXPECT_TRUE(raised);
    // Two failed writes but one entry: the worker's failure raised the exception without a notice.
    EXPECT_EQ(boxes, (std::vector<std::string>{"SQLite database error: Fehler beim Datenbankzugriff/Error while "
                                               "accessing database\n\nattempt to write a readonly database"}));
}

TEST(SQLiteOpening, AFolderThatDoesNotExistFailsWithTheFileAndTheEngineMessage) {
    test::TTempDir folder;
    // The engine creates a missing file but not a missing folder, so even a writable open fails
    // here.
    std::string file = (folder / "missing" / "x.kv").string();
    try {
        TSQLiteDatabase db(file, false);
        FAIL() << "opened";
    } catch (const ESQLiteException& error) {
        EXPECT_EQ(error.ErrorCode, SQLITE_CANTOPEN);
        EXPECT_EQ(std::string(error.what()),
                  "Failed to open database \"" + file + "\" : unable to open database file; Error 14");
    }
}

TEST(SQLiteOpening, AnEmptyJournalIsRemovedAfterACleanCloseButAJournalWithContentStays) {
    test::TTempDir folder;
    std::string file = (folder / "journal.kv").string();
    std::filesystem::path journal = file + "-journal";
    {
        TSQLiteDatabase db(file, false);
        db.SetJournalMode(jmTRUNCATE);
        db.ExecSQL("CREATE TABLE T (A)");
        // TRUNCATE mode cuts the journal to zero length at commit instead of deleting it, so an
        // empty file remains until the connection closes.
        EXPECT_TRUE(std::filesystem::exists(journal));
    }
    EXPECT_FALSE(std::filesystem::exists(journal));

    TSQLiteDatabase db(file, false);
    db.SetJournalMode(jmTRUNCATE);
    db.ExecSQL("INSERT INTO T VALUES (1)");
    // Written after the insert has committed, so the connection no longer needs the journal. Only
    // its content now keeps it from being removed on closing.
    test::WriteWholeFile(journal, "not empty: another program's hot journal");
    db.CloseDatabase();
    EXPECT_TRUE(std::filesystem::exists(journal));
}

TEST(SQLiteOpening, TheJournalStaysWhenClosingFails) {
    test::TTempDir folder;
    std::string file = (folder / "open-statement.kv").string();
    std::filesystem::path journal = file + "-journal";
    TSQLiteDatabase db(file, false);
    db.SetJournalMode(jmTRUNCATE);
    db.ExecSQL("CREATE TABLE T (A)");
    db.ExecSQL("INSERT INTO T VALUES (1), (2)");
    ASSERT_TRUE(std::filesystem::exists(journal));
    auto rows = db.GetTable("SELECT A FROM T", false);  // keeps its statement open, so closing fails
    db.CloseDatabase();
    // IsDatabaseOpen tests only whether fDB is null, so the object counts as closed although the
    // open statement keeps the engine's side alive.
    EXPECT_FALSE(db.IsDatabaseOpen());
    EXPECT_TRUE(std::filesystem::exists(journal));
    rows.reset();  // the engine finishes the close once the statement is gone
}

}  // namespace
}  // namespace kv::db
