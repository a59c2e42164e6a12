#pragma once

#include <functional>
#include <string>

namespace kv::db {

// The message boxes of the database layer; shown only on the main thread, by the callers' rule.
// The warning of a file-location or locking problem ("SQLite database error").
void ShowSQLiteWarning(const std::string& engineMessage);
// A failed MySQL statement with the client's text ("MySQL database error").
void ShowMySQLErrorBox(const std::string& clientMessage);
// An error the user must see before the exception travels on (captioned with the product name).
void ShowDatabaseErrorBox(const std::string& text);

// Where the boxes go: the program's message box unless a test installs a recorder (caption, text).
using TDatabaseNoticeHandler = std::function<void(const std::string& caption, const std::string& text)>;
void SetDatabaseNoticeHandler(TDatabaseNoticeHandler handler);

}  // namespace kv::db
