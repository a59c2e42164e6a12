// How a MySQL result set's cursor fetches its unbuffered rows and runs its query again.
#include "database/mysql_database.h"
#include "database/mysql_table.h"

namespace kv::db {

bool TMySQLTable::StepFinished() const { return LastStepResult == 0; }

bool TMySQLTable::FetchNextRow() {
    if (LastStepResult != kRowWaiting) return false;
    LastStepResult = FetchRows(LastStepResult);
    // False once no row follows; a row stored with that last fetch is still readable.
    return LastStepResult == kRowWaiting;
}

bool TMySQLTable::RunAgain() {
    // The same query with the same values.
    ClearResults();
    ReleaseStatement();
    FPreparedStatement.AutoFreeStatement = false;
    FOwnerDB->Ping();
    OpenResult(FSQL, FArgsList);
    return fRowCount > 0;
}

}  // namespace kv::db
