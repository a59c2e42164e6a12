// The message boxes of the database layer.
#include "database/database_notice.h"

#include <mutex>

#include "base/message_box.h"

namespace kv::db {

namespace {

// Sends the database layer's messages to an installed handler or, when none is set, to the
// program's message box. The public Show functions build caption, text and box type and all end in
// Show, which reads the handler that SetDatabaseNoticeHandler stores under the same lock.
std::mutex gHandlerLock;
TDatabaseNoticeHandler gHandler;

void Show(const std::string& caption, const std::string& text, std::uint8_t msgType) {
    TDatabaseNoticeHandler handler;
    {
        // The handler is copied under the lock and called after it is released, so a handler may
        // itself call SetDatabaseNoticeHandler without a deadlock.
        std::lock_guard lock(gHandlerLock);
        handler = gHandler;
    }
    if (handler) {
        handler(caption, text);
    } else {
        base::ShowMsgBox(text, caption, msgType, base::mbOK);
    }
}

}  // namespace

void SetDatabaseNoticeHandler(TDatabaseNoticeHandler handler) {
    std::lock_guard lock(gHandlerLock);
    // An empty function brings the message box back.
    gHandler = std::move(handler);
}

void ShowSQLiteWarning(const std::string& engineMessage) {
    Show("SQLite database error",
         "Fehler beim Datenbankzugriff/Error while accessing database\n\n" + engineMessage +
             "\n\nSpeichern Sie die Datenbank nur auf einem lokalen Datenträger. Stellen Sie sicher, dass nur ein "
             "Nutzer zugreift und die Datei nicht schreibgeschützt ist.\n\n"
             "Save database on local drives only, make sure only one user accesses it and file isn't readonly.",
         base::mtWarning);
}

void ShowMySQLErrorBox(const std::string& clientMessage) {
    Show("MySQL database error", "Fehler beim Datenbankzugriff/Error while accessing database\r\n\r\n" + clientMessage,
         base::mtWarning);
}

void ShowDatabaseErrorBox(const std::string& text) { Show("Kalvora", text, base::mtError); }

}  // namespace kv::db
