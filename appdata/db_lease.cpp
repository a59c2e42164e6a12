// The connection one table routine works on, handed back to the pool when the lease ends.
#include "appdata/db_lease.h"

namespace kv::appdata {

// Settles at construction whether the connection is borrowed from an open transaction or owned,
// and the destructor acts on that flag alone. FOwned is set last, after the null check, so it
// always goes with a usable connection.
TDbLease::TDbLease(TDbHandler& handler, db::TDatabaseOperation operation) : FHandler(handler) {
    if (handler.FLockedDatabaseFromPool && *handler.FLockedDatabaseFromPool) {
        FConnection = *handler.FLockedDatabaseFromPool;
        return;
    }
    FConnection = handler.AquireDatabaseFromPool(operation, false);
    if (!FConnection) throw EDbHandlerError("Die Projektdatenbank ist nicht geöffnet.");
    FOwned = true;
}

TDbLease::~TDbLease() {
    // A borrowed connection still belongs to the transaction, whose Commit or Rollback needs it.
    if (FOwned) FConnection->ReleaseDatabaseToPool();
}

db::TSQLDatabase& TDbLease::Db() const {
    return *FConnection->Database();
}

// Hands its argument back so that the check can stand inside an SQL concatenation.
const std::string& CheckedName(const std::string& name) {
    bool valid = !name.empty();
    for (char c : name)
        valid =
            valid && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
    if (!valid) throw EDbHandlerError("Ungültiger Tabellen- oder Feldname: " + name);
    return name;
}

}  // namespace kv::appdata
