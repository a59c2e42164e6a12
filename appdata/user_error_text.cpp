// The text a page shows for an error, without the statement or the project file's path.
#include "appdata/user_error_text.h"

#include <sqlite3.h>

#include "database/sqlite_database.h"

namespace kv::appdata {

// Turns an exception into page text: the dynamic type separates engine errors from all others, and
// the result code then selects a German sentence. Codes without a sentence of their own get the
// engine's generic description of the code.
std::string UserErrorText(const std::exception& error) {
    const auto* engineError = dynamic_cast<const db::ESQLiteException*>(&error);
    if (!engineError) return error.what();
    // The low byte of an extended SQLite code is its primary code: SQLITE_CONSTRAINT_UNIQUE is
    // 2067, and 2067 & 0xFF is 19, SQLITE_CONSTRAINT.
    switch (engineError->ErrorCode & 0xFF) {
        case SQLITE_CONSTRAINT:
            if (engineError->ErrorCode == SQLITE_CONSTRAINT_UNIQUE ||
                engineError->ErrorCode == SQLITE_CONSTRAINT_PRIMARYKEY)
                return "Die Projektdatei hat die Änderung abgelehnt: ein Wert, der nur einmal vorkommen darf, "
                       "ist bereits vergeben.";
            // sqlite3_errstr describes the code alone and knows nothing of the statement that
            // failed.
            return "Die Projektdatei hat die Änderung abgelehnt (" +
                   std::string(sqlite3_errstr(engineError->ErrorCode)) + ").";
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "Die Projektdatei ist gerade durch ein anderes Programm gesperrt. Versuchen Sie es erneut.";
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return "Die Projektdatei ist schreibgeschützt.";
        case SQLITE_FULL:
            return "Auf dem Datenträger der Projektdatei ist kein Platz mehr.";
        default:
            return "Die Projektdatei meldet einen Fehler (" + std::string(sqlite3_errstr(engineError->ErrorCode)) +
                   ").";
    }
}

}  // namespace kv::appdata
