// Tests of the pool that hands out connections for one set of settings and takes them back.
#include "database/database_pool.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "base/event_loop.h"
#include "database/database_notice.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thread_activity.h"

namespace kv::db {
namespace {

// Runs in SQL as TWICE. Both tests that use it register it for one argument, so argv[0] exists
// without a look at the count. The value is read as a 64-bit integer: TWICE(21) gives 42.
void TwiceFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    sqlite3_result_int64(context, 2 * sqlite3_value_int64(argv[0]));
}

// GoogleTest builds a new fixture object for each test, so no pool or folder object is carried
// from one test to the next.
class ConnectionPool : public ::testing::Test {
protected:
    void SetUp() override { base::EventLoop().IsMainThread(); }  // the test thread is the main thread

    // Sets the SQLite file name and leaves the rest at the defaults, so two calls with the same
    // name compare equal, which the pool takes as no change. Another name makes it start on the
    // other file.
    TDatabaseSettings Settings(const std::string& name) {
        TDatabaseSettings settings;
        settings.SetSQlite(folder.Path().string(), name);
        return settings;
    }
    // Takes the connection for a single query and gives it back on both paths. Without the release
    // in the catch branch a failing query would leave the only SQLite connection held, and a
    // worker would wait for it in vain. The number is read out before the release, so nothing of
    // the result is used afterwards.
    std::int64_t Count(TBaseDatabasePoolClass& pool, const std::string& sql) {
        TDatabaseFromPoolClass* db = pool.AquireDatabaseFromPool(opReading);
        try {
            std::int64_t count = db->Database()->GetTable(sql, true)->FieldAsInt64(0);
            db->ReleaseDatabaseToPool();
            return count;
        } catch (...) {
            db->ReleaseDatabaseToPool();
            throw;
        }
    }

    // Outlives the pools declared in the test bodies, since the fixture is destroyed only after
    // the body has returned.
    test::TTempDir folder;
};

// The settings are set after the events are in place, because setting them already opens the first
// connection and runs all three handlers. The recorded order shows that the table made in the
// second handler exists when the third one inserts into it.
TEST_F(ConnectionPool, AFreshSQLitePoolHoldsOneFreeWritingConnectionAndRunsItsEvents) {
    TBaseDatabasePoolClass pool;
    std::vector<std::string> events;
    pool.OnBeforeOpenDatabase = [&](void*, TBaseDatabaseClass*) { events.push_back("before"); };
    pool.OnAfterOpenDatabase = [&](void*, TBaseDatabaseClass* db) {
        events.push_back("after");
        db->Database()->ExecSQL("CREATE TABLE IF NOT EXISTS Units (ID INTEGER PRIMARY KEY, Name TEXT)");
    };
    pool.OnDatabaseAccessable = [&](void* sender, TBaseDatabaseClass*) {
        events.push_back("accessible");
        // The events may use the pool again on the same thread.
        auto* self = static_cast<TBaseDatabasePoolClass*>(sender);
        // Registered while the connection is already open, so this also checks that a function
        // given to the pool reaches existing connections.
        self->sqlite3_create_function("TWICE", 1, SQLITE_UTF8, nullptr, TwiceFunction, nullptr, nullptr);
        TDatabaseFromPoolClass* db = self->AquireDatabaseFromPool(opWriting);
        db->Database()->ExecSQL("INSERT INTO Units (Name) VALUES ('Stück')");
        db->ReleaseDatabaseToPool();
    };
    pool.SetDatabaseSettings(Settings("fresh.kv"));
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after", "accessible"}));
    EXPECT_EQ(pool.PoolCount(), 1);
    EXPECT_EQ(pool.CurrentFreeDatabases(), 1);
    // No statement has been prepared through the pool yet; a later test sees the timer enabled
    // after PrepareStatement.
    EXPECT_FALSE(pool.PoolTimerEnabled());
    TDatabaseFromPoolClass* db = pool.AquireDatabaseFromPool(opReading);
    EXPECT_EQ(db->Number(), 0);
    // The connection was asked for with opReading, yet it still counts as a writing one: with a
    // single connection, readers and writers must share it.
    EXPECT_EQ(db->op, opWriting);
    // The first column is 2 * 21 = 42. COUNT(*) is there to make the query touch Units, so it
    // would fail if the table were missing.
    EXPECT_EQ(db->Database()->GetTable("SELECT TWICE(21), COUNT(*) FROM Units", true)->FieldAsInt64(0), 42);
    db->ReleaseDatabaseToPool();
}

// Acquiring twice on the main thread yields the same object instead of blocking, which would be a
// deadlock as nobody else could give it back. Each release names the id it belongs to, and an id
// that is not the current one is ignored.
TEST_F(ConnectionPool, TheMainThreadSharesTheConnectionAndAStaleIdDoesNotFreeIt) {
    TBaseDatabasePoolClass pool;
    pool.SetDatabaseSettings(Settings("shared.kv"));
    TDatabaseFromPoolClass* first = pool.AquireDatabaseFromPool(opWriting);
    std::string firstId = first->CurrentUniqueDBId;
    TDatabaseFromPoolClass* second = pool.AquireDatabaseFromPool(opWriting);
    EXPECT_EQ(first, second);
    EXPECT_FALSE(first->IsFree());
    pool.ReleaseDatabaseToPool(first, "stale");
    EXPECT_FALSE(first->IsFree());
    // One release with the id from the first acquisition frees the connection although it was
    // acquired twice, so the holds are not counted.
    pool.ReleaseDatabaseToPool(first, firstId);
    EXPECT_TRUE(first->IsFree());
    EXPECT_EQ(first->CurrentUniqueDBId, "");
    // A null connection is the case that raises, unlike the stale id above, which passes silently.
    EXPECT_THROW(pool.ReleaseDatabaseToPool(nullptr, ""), base::Exception);
}

// Proves the hand-over by order, not by timing: the main thread acts only once the worker is seen
// blocked on a lock, so no sleep has to be guessed.
TEST_F(ConnectionPool, AWorkerWaitsUntilTheMainThreadGivesTheConnectionBack) {
    TBaseDatabasePoolClass pool;
    pool.SetDatabaseSettings(Settings("handover.kv"));
    TDatabaseFromPoolClass* held = pool.AquireDatabaseFromPool(opWriting);
    std::mutex lock;
    std::vector<std::string> order;
    // Stays 0 until the worker runs; the wait below checks for that before it asks for the
    // thread's activity.
    std::atomic<long> workerId{0};
    std::atomic<bool> workerHasIt{false};
    TDatabaseFromPoolClass* received = nullptr;
    std::thread worker([&] {
        workerId = test::CurrentThreadId();
        received = pool.AquireDatabaseFromPool(opWriting);
        workerHasIt = true;
        std::lock_guard guard(lock);
        order.push_back("worker has it");
    });
    // The worker has either taken the connection (wrongly) or blocks waiting for its give-back.
    EXPECT_TRUE(test::WaitUntil([&] {
        // Either outcome ends the wait. If the worker already has the connection, the test goes on
        // at once and the order check below reports it.
        return workerHasIt ||
               (workerId != 0 && test::ThreadActivity(workerId) == test::TThreadActivity::WaitingOnLock);
    }));
    {
        // Noted before the release, not after it. Once the connection is free the worker may add
        // its own entry first, and the order would then depend on the scheduler.
        std::lock_guard guard(lock);
        order.push_back("main gives it back");
    }
    held->ReleaseDatabaseToPool();
    // After the join the worker's plain write to received can be read here without a lock.
    worker.join();
    EXPECT_EQ(order, (std::vector<std::string>{"main gives it back", "worker has it"}));
    EXPECT_EQ(received, held);
    received->ReleaseDatabaseToPool();
}

// Each thread writes 40 rows, every row in its own transaction and with its own acquisition, so
// the connection can change hands up to 80 times.
TEST_F(ConnectionPool, TwoThreadsWritingThroughThePoolLoseNoRow) {
    TBaseDatabasePoolClass pool;
    pool.OnAfterOpenDatabase = [](void*, TBaseDatabaseClass* db) {
        db->Database()->ExecSQL("CREATE TABLE IF NOT EXISTS Rows (Writer INTEGER, Number INTEGER)");
    };
    pool.SetDatabaseSettings(Settings("writers.kv"));
    std::atomic<int> failures{0};
    auto write = [&](int writer) {
        for (int i = 0; i < 40; ++i) {
            TDatabaseFromPoolClass* db = pool.AquireDatabaseFromPool(opWriting);
            try {
                db->Database()->BeginTransaction();
                db->Database()->ExecSQL("INSERT INTO Rows VALUES (?, ?)",
                                        {{ftInteger, std::int64_t{writer}, nullptr}, {ftInteger, std::int64_t{i}, nullptr}});
                db->Database()->Commit();
            } catch (const std::exception&) {
                // An exception that left the thread function would end the whole program, so
                // failures are counted and checked after the joins.
                ++failures;
            }
            // Stands after the try block so that it runs whether the insert worked or not;
            // otherwise the other writer would wait for a connection that never comes back.
            db->ReleaseDatabaseToPool();
        }
    };
    std::thread a(write, 1), b(write, 2);
    a.join();
    b.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(Count(pool, "SELECT COUNT(*) FROM Rows"), 80);
    // Number stays below 100, so the key is unique for each row: writer 1 gives 100 to 139 and
    // writer 2 gives 200 to 239. A row written twice could hide a lost one in the plain count, but
    // not here.
    EXPECT_EQ(Count(pool, "SELECT COUNT(DISTINCT Writer * 100 + Number) FROM Rows"), 80);
}

// The one SQLite connection serves every thread, so the end of the thread that made it changes nothing:
// the clean-up keeps it and the next caller gets it with its data.
TEST_F(ConnectionPool, TheSharedConnectionOutlivesTheThreadThatMadeIt) {
    TBaseDatabasePoolClass pool;
    TDatabaseFromPoolClass* made = nullptr;
    // The join on the temporary thread means the maker of the connection has ended before the
    // clean-up below runs.
    std::thread([&] {
        pool.SetDatabaseSettings(Settings("made_on_a_worker.db"));
        made = pool.AquireDatabaseFromPool(opWriting);
        made->Database()->ExecSQL("CREATE TABLE Kept (V INTEGER)");
        made->ReleaseDatabaseToPool();
    }).join();
    // Called directly, as the timer itself would need a minute to fire.
    pool.PoolTimerOnTimer();
    EXPECT_EQ(pool.PoolCount(), 1);
    TDatabaseFromPoolClass* later = pool.AquireDatabaseFromPool(opReading);
    // Compares the objects, so a connection that was closed and opened again under a new object
    // would be noticed.
    EXPECT_EQ(later, made);
    later->ReleaseDatabaseToPool();
    EXPECT_EQ(Count(pool, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Kept'"), 1);
    // Finalizes by hand, so the destructor that follows meets a pool that is already finalized.
    pool.FinalizePool();
}

// Covers the two ways a pool can have no connection to give: closed after use, and never given
// settings. The messages differ, so the tests compare the text and not just the exception type.
TEST_F(ConnectionPool, ClosingAndReopening) {
    TBaseDatabasePoolClass pool;
    int opened = 0;
    pool.OnAfterOpenDatabase = [&](void*, TBaseDatabaseClass*) { ++opened; };
    pool.SetDatabaseSettings(Settings("a.kv"));
    EXPECT_TRUE(pool.IsDatabaseOpen());
    pool.CloseDatabase();
    EXPECT_FALSE(pool.IsDatabaseOpen());
    try {
        pool.AquireDatabaseFromPool(opReading);
        FAIL() << "handed out";
    } catch (const base::Exception& error) {
        EXPECT_EQ(std::string(error.what()), "Pool is unintialized.");
    }
    // The closed pool still has these settings, and equal settings change nothing, so it stays
    // closed. Only the other file name below opens it again.
    pool.SetDatabaseSettings(Settings("a.kv"));
    EXPECT_FALSE(pool.IsDatabaseOpen());
    pool.SetDatabaseSettings(Settings("b.kv"));
    EXPECT_TRUE(pool.IsDatabaseOpen());
    // One opening for a.kv and one for b.kv; the repeated settings in between added none.
    EXPECT_EQ(opened, 2);

    // Default settings name SQLite but no file, so they do not count as complete.
    TBaseDatabasePoolClass empty;
    try {
        empty.AquireDatabaseFromPool(opReading);
        FAIL() << "handed out";
    } catch (const base::Exception& error) {
        EXPECT_EQ(std::string(error.what()), "Database settings incomplete.");
    }
}

TEST_F(ConnectionPool, AFirstOpenThatFailsLeavesAnEmptyPoolThatTriesAgain) {
    std::filesystem::create_directory(folder / "taken.kv");  // a folder where the file should be
    TBaseDatabasePoolClass pool;
    std::vector<std::string> boxes;
    // The handler captures a local by reference and is set through a free function, so it is taken
    // away again before boxes goes out of scope.
    SetDatabaseNoticeHandler([&](const std::string& caption, const std::string&) { boxes.push_back(caption); });
    EXPECT_THROW(pool.SetDatabaseSettings(Settings("taken.kv")), ESQLiteException);
    SetDatabaseNoticeHandler(nullptr);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Kalvora"}));
    // The pool counts as open although it holds no connection: the failed opening left the list in
    // place but empty.
    EXPECT_TRUE(pool.IsDatabaseOpen());
    EXPECT_EQ(pool.PoolCount(), 0);
    std::filesystem::remove(folder / "taken.kv");
    // With the folder gone the file can be created. The settings are not set again; acquiring from
    // the empty pool is enough to try anew.
    TDatabaseFromPoolClass* db = pool.AquireDatabaseFromPool(opWriting);
    EXPECT_EQ(pool.PoolCount(), 1);
    db->ReleaseDatabaseToPool();
}

TEST_F(ConnectionPool, AFolderThatCannotBeMadeIsRefusedOffTheMainThread) {
    // A path that leads through a plain file can't become a folder for any user, so the failure
    // does not depend on permissions.
    test::WriteWholeFile(folder / "blocker", "a file where a folder should be");
    TDatabaseSettings settings;
    settings.SetSQlite((folder / "blocker" / "data").string(), "x.kv");
    std::string message;
    std::thread worker([&] {
        TBaseDatabasePoolClass pool;
        try {
            pool.SetDatabaseSettings(settings);
        } catch (const base::Exception& error) {
            message = error.what();
        }
    });
    worker.join();
    // The slash before the comma is the delimiter that SetSQlite adds to the folder.
    EXPECT_EQ(message, "Can't create datapath " + (folder / "blocker" / "data").string() + "/, check permissions!");
}

// Destroys the pool while a worker still holds its connection. The worker lets go only after
// poolGone is set, which happens after the destructor, so the pool has to give up waiting and
// leave the connection to its holder.
TEST_F(ConnectionPool, AHeldConnectionOutlivesThePoolUntilItIsGivenBack) {
    auto pool = std::make_unique<TBaseDatabasePoolClass>();
    // Keeps the wait in the destructor short; with the default of 30000 ms the test would stand
    // still for half a minute.
    pool->FinalizeTimeoutMS = 50;
    pool->SetDatabaseSettings(Settings("held.kv"));
    std::atomic<bool> holding{false}, poolGone{false};
    std::string readAfterwards;
    std::thread worker([&] {
        TDatabaseFromPoolClass* db = pool->AquireDatabaseFromPool(opWriting);
        holding = true;
        while (!poolGone) std::this_thread::yield();
        // The pool is gone; the connection still works for its holder and is freed when given back.
        readAfterwards = db->Database()->GetTable("SELECT 'still here'", true)->FieldAsWideString(0);
        // Goes through the connection itself, since there is no pool object left to call.
        db->ReleaseDatabaseToPool();
    });
    while (!holding) std::this_thread::yield();
    pool.reset();
    poolGone = true;
    worker.join();
    EXPECT_EQ(readAfterwards, "still here");
}

// The holder keeps the connection for about 100 ms, far below the default wait of 30000 ms, so
// closing must wait for it and the table made meanwhile must reach the file.
TEST_F(ConnectionPool, ClosingWaitsForAHolderThatGivesBackInTime) {
    TBaseDatabasePoolClass pool;
    pool.SetDatabaseSettings(Settings("close.kv"));
    std::atomic<bool> holding{false};
    std::thread worker([&] {
        TDatabaseFromPoolClass* db = pool.AquireDatabaseFromPool(opWriting);
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        db->Database()->ExecSQL("CREATE TABLE Late (A)");
        db->ReleaseDatabaseToPool();
    });
    while (!holding) std::this_thread::yield();
    pool.CloseDatabase();
    worker.join();
    EXPECT_FALSE(pool.IsDatabaseOpen());
    // Setting close.kv straight away would be equal to the kept settings and leave the pool
    // closed, so another file comes in between.
    pool.SetDatabaseSettings(Settings("other.kv"));
    pool.SetDatabaseSettings(Settings("close.kv"));
    TDatabaseFromPoolClass* db = pool.AquireDatabaseFromPool(opReading);
    EXPECT_TRUE(db->Database()->TableExists("Late"));
    db->ReleaseDatabaseToPool();
}

TEST_F(ConnectionPool, FunctionsStatementsAndPragmasOfThePool) {
    TBaseDatabasePoolClass pool;
    pool.SetDatabaseSettings(Settings("wide.kv"));
    EXPECT_TRUE(pool.sqlite3_create_function("TWICE", 1, SQLITE_UTF8, nullptr, TwiceFunction, nullptr, nullptr));
    // The same name again, this time without a callback, still returns true. The query below gives
    // 2 * 4 = 8, so the first registration stays in force.
    EXPECT_TRUE(pool.sqlite3_create_function("TWICE", 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(Count(pool, "SELECT TWICE(4)"), 8);

    std::string create = pool.PrepareStatement("CREATE TABLE IF NOT EXISTS P (A INTEGER)");
    pool.ExecSQL(create, {});
    std::string insert = pool.PrepareStatement("INSERT INTO P VALUES (?)");
    EXPECT_TRUE(pool.PoolTimerEnabled());
    EXPECT_EQ(pool.GetPreparedStatementSQL(insert), "INSERT INTO P VALUES (?)");
    for (int i = 0; i < 3; ++i) pool.ExecSQL(insert, {{ftInteger, std::int64_t{i}, nullptr}});
    std::string select = pool.PrepareStatement("SELECT A FROM P ORDER BY A");
    // Asks for an unbuffered result on purpose; the row count of 3 for the values 0, 1 and 2 shows
    // that all rows were read.
    auto table = pool.GetTable(select, {}, false);
    EXPECT_EQ(table->RowCount(), 3u);  // buffered all the same

    TDatabaseFromPoolClass* db = pool.AquireDatabaseFromPool(opReading);
    sqlite3_stmt* preparedOnce = db->GetPreparedStatement(insert).SQLiteDBStmt;
    // Runs on the connection held by this same thread. The unchanged statement pointer afterwards
    // shows that it was reused and not prepared again.
    pool.ExecSQL(insert, {{ftInteger, std::int64_t{9}, nullptr}});
    EXPECT_EQ(db->GetPreparedStatement(insert).SQLiteDBStmt, preparedOnce);
    db->ReleaseDatabaseToPool();

    pool.FreePreparedStatement(insert);
    try {
        pool.ExecSQL(insert, {});
        FAIL() << "ran";
    } catch (const base::Exception& error) {
        EXPECT_EQ(std::string(error.what()), "There is no prepared statement for " + insert);
    }
    pool.PoolTimerOnTimer();  // the idle clean-up keeps the only connection

    db = pool.AquireDatabaseFromPool(opWriting);
    db->Database()->BeginTransaction();
    pool.PRAGMA("user_version = 7");  // not while a transaction is open
    db->Database()->Commit();
    EXPECT_EQ(db->Database()->GetTable("PRAGMA user_version", true)->FieldAsInteger(0), 0);
    db->ReleaseDatabaseToPool();
    EXPECT_EQ(pool.PoolCount(), 1);

    // A new project starts without the old pool's functions, so registering again reaches it.
    pool.SetDatabaseSettings(Settings("second.kv"));
    // Count gives the connection back before it passes the exception on, so the next query can
    // run.
    EXPECT_THROW(Count(pool, "SELECT TWICE(4)"), ESQLiteException);
    pool.sqlite3_create_function("TWICE", 1, SQLITE_UTF8, nullptr, TwiceFunction, nullptr, nullptr);
    EXPECT_EQ(Count(pool, "SELECT TWICE(5)"), 10);
}

}  // namespace
}  // namespace kv::db
