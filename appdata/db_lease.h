#pragma once

#include "appdata/db_handler.h"

namespace kv::appdata {

// The connection of one table routine: the locked one of an open transaction
// bracket, else one taken from the pool for the operation and handed back when
// the lease ends, also on an exception.
class TDbLease {
public:
    TDbLease(TDbHandler& handler, db::TDatabaseOperation operation);
    ~TDbLease();
    TDbLease(const TDbLease&) = delete;
    TDbLease& operator=(const TDbLease&) = delete;

    db::TSQLDatabase& Db() const;
    db::TDatabaseFromPoolClass* Connection() const { return FConnection; }

private:
    TDbHandler& FHandler;
    db::TDatabaseFromPoolClass* FConnection = nullptr;
    bool FOwned = false;
};

// Table and column names are spliced into SQL: only names of identifier
// characters pass.
const std::string& CheckedName(const std::string& name);

}  // namespace kv::appdata
