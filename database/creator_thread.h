#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace kv::db {

class TDatabaseFromPoolClass;

// A thread as the pooled connections it created see it. When the thread ends, the MySQL client
// library's per-thread state is released on that thread itself (it belongs to no other thread), and
// each connection it created and that still exists is told, so the pool frees it at its next clean-up
// and never hands it to a later thread that happens to get the same id.
class TCreatorThread {
public:
    // The calling thread's record, made on first use; a connection that keeps it may outlive the thread.
    static std::shared_ptr<TCreatorThread> Current();

    void Add(TDatabaseFromPoolClass* connection);
    // Called by a connection that goes before its thread does.
    void Remove(TDatabaseFromPoolClass* connection);
    // The thread called into the MySQL client library, so the library's clean-up runs at its end.
    void UsesMySQLClient();
    // Run on the ending thread itself, by the guard that owns the thread's record.
    void ThreadEnded();

private:
    std::mutex FLock;
    std::vector<TDatabaseFromPoolClass*> FConnections;
    bool FUsesMySQLClient = false;
};

}  // namespace kv::db
