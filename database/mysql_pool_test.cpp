// Tests of the connection pool on a MySQL server: a connection of its own for each caller.
#include <gtest/gtest.h>

#include <thread>

#include "base/event_loop.h"
#include "database/database_pool.h"
#include "tests/support/mysql_test_database.h"
#include "tests/support/thread_activity.h"

namespace kv::db {
namespace {

class MySQLPool : public test::TMySQLTest {};

std::int64_t ConnectionId(TDatabaseFromPoolClass* db) {
    return db->Database()->GetTable("SELECT CONNECTION_ID()", true)->FieldAsInt64(0);
}

// Unlike SQLite's one shared connection, every caller of a MySQL pool gets a connection of its own.
TEST_F(MySQLPool, EachCallerGetsAConnectionOfItsOwnAndGivesItBack) {
    base::EventLoop().IsMainThread();
    TBaseDatabasePoolClass pool;
    pool.SetDatabaseSettings(test::MySQLTestSettings());
    TDatabaseFromPoolClass* first = pool.AquireDatabaseFromPool(opWriting);
    TDatabaseFromPoolClass* second = pool.AquireDatabaseFromPool(opReading);
    ASSERT_NE(first, second);
    EXPECT_NE(ConnectionId(first), ConnectionId(second));
    first->Database()->ExecSQL("DROP TABLE IF EXISTS pooled");
    first->Database()->ExecSQL("CREATE TABLE pooled (V INT)");
    first->Database()->BeginTransaction();
    first->Database()->ExecSQL("INSERT INTO pooled VALUES (1)");
    EXPECT_EQ(second->Database()->GetTable("SELECT COUNT(*) FROM pooled", true)->FieldAsInt64(0), 0);
    first->Database()->Commit();
    EXPECT_EQ(second->Database()->GetTable("SELECT COUNT(*) FROM pooled", true)->FieldAsInt64(0), 1);
    first->ReleaseDatabaseToPool();
    second->ReleaseDatabaseToPool();
    TDatabaseFromPoolClass* again = pool.AquireDatabaseFromPool(opReading);
    EXPECT_TRUE(again == first || again == second);
    again->ReleaseDatabaseToPool();
    EXPECT_EQ(pool.PoolCount(), 2);
    pool.FinalizePool();
}

// A MySQL connection serves only the thread that made it. Once that thread has ended, no later thread
// gets it, not even one with the same id (the C library reuses the ids of ended threads), and the
// next clean-up closes it on the server.
TEST_F(MySQLPool, AConnectionWhoseThreadEndedIsNeverHandedOutAgainAndTheNextCleanUpClosesIt) {
    base::EventLoop().IsMainThread();
    TBaseDatabasePoolClass pool;
    pool.SetDatabaseSettings(test::MySQLTestSettings());
    const int before = pool.PoolCount();
    auto takeAndGiveBackOnAThread = [&pool](std::int64_t& connectionId) {
        TDatabaseFromPoolClass* taken = nullptr;
        std::thread([&] {
            taken = pool.AquireDatabaseFromPool(opReading);
            connectionId = ConnectionId(taken);
            taken->ReleaseDatabaseToPool();
        }).join();
        return taken;
    };
    std::int64_t endedConnection = 0, laterConnection = 0;
    TDatabaseFromPoolClass* ended = takeAndGiveBackOnAThread(endedConnection);
    TDatabaseFromPoolClass* later = takeAndGiveBackOnAThread(laterConnection);
    EXPECT_NE(later, ended);
    EXPECT_NE(laterConnection, endedConnection);
    EXPECT_EQ(pool.PoolCount(), before + 2);

    pool.PoolTimerOnTimer();
    EXPECT_EQ(pool.PoolCount(), before);
    auto onServer = [&pool](std::int64_t id) {
        TDatabaseFromPoolClass* db = pool.AquireDatabaseFromPool(opReading);
        std::int64_t count = db->Database()
                                 ->GetTable("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                                                std::to_string(id),
                                            true)
                                 ->FieldAsInt64(0);
        db->ReleaseDatabaseToPool();
        return count > 0;
    };
    EXPECT_TRUE(test::WaitUntil([&] { return !onServer(endedConnection) && !onServer(laterConnection); }));
    pool.FinalizePool();
}

}  // namespace
}  // namespace kv::db
