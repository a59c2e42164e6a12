// Tests of the connection pool on a MySQL server: a connection of its own for each caller.
#include <gtest/gtest.h>

#include "base/event_loop.h"
#include "database/database_pool.h"
#include "tests/support/mysql_test_database.h"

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

}  // namespace
}  // namespace kv::db
