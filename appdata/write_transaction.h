#pragma once

#include "appdata/db_handler.h"

namespace kv::appdata {

// A transaction bracket of the handler for one scope: every table routine in between runs in it,
// holding the project's write lock, so a number looked up inside is still free when the row that
// takes it is written. Rolled back unless committed, also when an exception leaves the scope.
class TWriteTransaction {
public:
    explicit TWriteTransaction(TDbHandler& db) : FDb(db) { FDb.BeginTransaction(FConnection); }
    ~TWriteTransaction() {
        try {
            if (FConnection) FDb.Rollback(FConnection);
        } catch (...) {
            // A failed rollback leaves nothing written: the engine drops the open transaction.
        }
    }
    TWriteTransaction(const TWriteTransaction&) = delete;
    TWriteTransaction& operator=(const TWriteTransaction&) = delete;
    void Commit() { FDb.Commit(FConnection); }

private:
    TDbHandler& FDb;
    db::TDatabaseFromPoolClass* FConnection = nullptr;
};

}  // namespace kv::appdata
