#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kv::db {

class TBaseDatabasePoolClass;
class TDatabaseFromPoolClass;

// What a pool and its connections share, and what outlives the pool: a connection that a caller
// still holds when the pool lets go of it is parked here and freed when it is given back, so no
// connection is ever freed under its holder.
struct TPoolLink {
    // Taken before the pool's list lock wherever both are needed, so the two never cross.
    std::recursive_mutex Lock;
    std::condition_variable_any Released;  // a holder gave a connection back
    TBaseDatabasePoolClass* Pool = nullptr;  // null once the pool is gone
    std::vector<std::unique_ptr<TDatabaseFromPoolClass>> Orphans;

    // Gives a connection back: to the pool while it lists the connection, else marks it free and
    // frees a parked connection whose last holder this was.
    static void Release(const std::shared_ptr<TPoolLink>& link, TDatabaseFromPoolClass* database,
                        const std::string& UniqueDBId);
};

}  // namespace kv::db
