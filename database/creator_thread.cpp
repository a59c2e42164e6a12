// The end of a thread that created pooled connections or used the MySQL client library.
#include "database/creator_thread.h"

#include <algorithm>

#include "database/base_database_class.h"
#include "database/mysql_client_library.h"

namespace kv::db {

namespace {

// Destroyed as its thread ends, on that thread.
struct TCreatorThreadGuard {
    std::shared_ptr<TCreatorThread> Thread = std::make_shared<TCreatorThread>();
    ~TCreatorThreadGuard() { Thread->ThreadEnded(); }
};

}  // namespace

std::shared_ptr<TCreatorThread> TCreatorThread::Current() {
    thread_local TCreatorThreadGuard guard;
    return guard.Thread;
}

void TCreatorThread::Add(TDatabaseFromPoolClass* connection) {
    std::lock_guard lock(FLock);
    FConnections.push_back(connection);
}

void TCreatorThread::Remove(TDatabaseFromPoolClass* connection) {
    std::lock_guard lock(FLock);
    FConnections.erase(std::remove(FConnections.begin(), FConnections.end(), connection), FConnections.end());
}

void TCreatorThread::UsesMySQLClient() {
    std::lock_guard lock(FLock);
    FUsesMySQLClient = true;
}

void TCreatorThread::ThreadEnded() {
    std::lock_guard lock(FLock);
    if (FUsesMySQLClient && IsMySQLClientLibraryLoaded()) {
        try {
            MySQLClient().mysql_thread_end();
        } catch (...) {
            // The thread ends whatever the library reports.
        }
        FUsesMySQLClient = false;
    }
    // Under the lock: a connection that is being freed waits in Remove until this is done.
    for (TDatabaseFromPoolClass* connection : FConnections) connection->OnThreadTerminated();
    FConnections.clear();
}

}  // namespace kv::db
