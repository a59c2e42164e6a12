// Whether a file may be opened as a project, looked at without changing it.
#include "host/main_window/project_file_check.h"

#include <unistd.h>

#include "appdata/db_schema.h"
#include "base/case_mapping.h"

#include <sqlite3.h>

#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kv::host {

namespace {

// The array's size counts the closing zero byte, so 15 characters make 16 bytes to compare. A
// shorter or unreadable file delivers fewer than 16 and is no match.
bool HasSQLiteHeader(const std::string& fileName) {
    static const char kHeader[] = "SQLite format 3";
    char head[sizeof kHeader] = {};
    std::ifstream in(fileName, std::ios::binary);
    in.read(head, sizeof head);
    return in.gcount() == static_cast<std::streamsize>(sizeof head) &&
           std::memcmp(head, kHeader, sizeof head) == 0;
}

// -1 when the schema cannot be read, else the number of tables and how many are the project's.
int CountTables(const std::string& fileName, int& projectTables) {
    sqlite3* db = nullptr;
    projectTables = 0;
    // Opened read-only, so this connection neither creates the file nor writes to its tables.
    if (sqlite3_open_v2(fileName.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it has to be closed;
        // closing a null one does nothing.
        sqlite3_close(db);
        return -1;
    }
    sqlite3_stmt* statement = nullptr;
    int tables = -1;
    // SQLite's own tables, such as sqlite_sequence, are left out, so they don't make an otherwise
    // empty database look like another program's.
    if (sqlite3_prepare_v2(db,
                           "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'",
                           -1, &statement, nullptr) == SQLITE_OK) {
        tables = 0;
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            ++tables;
            // Both names are lowered before comparing, as SQLite ignores case in table names.
            const std::string name =
                kv::base::LowerCaseText(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            for (const auto& table : kv::appdata::ProjectTables())
                if (kv::base::LowerCaseText(table.Name) == name) ++projectTables;
        }
        // Any other end than SQLITE_DONE means the list broke off, so the partial count is
        // discarded.
        if (step != SQLITE_DONE) tables = -1;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return tables;
}

}  // namespace

std::string ProjectFileRefusal(const std::string& fileName) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(fileName, ec);
    if (!fs::exists(status)) return {};
    if (!fs::is_regular_file(status))
        return fileName + " ist keine Datei und kann nicht als Datenbank geöffnet werden.";
    if (::access(fileName.c_str(), R_OK | W_OK) != 0)
        return "Sie verfügen nicht über die Rechte, " + fileName + " zu lesen und zu schreiben.";
    // Must come before the header check, which would refuse an empty file. If the size can't be
    // read, the checks below decide.
    if (fs::file_size(fileName, ec) == 0 && !ec) return {};
    if (!HasSQLiteHeader(fileName)) return fileName + " ist keine Kalvora-Datenbank.";
    int projectTables = 0;
    const int tables = CountTables(fileName, projectTables);
    if (tables < 0)
        return fileName +
               " kann nicht gelesen werden; die Datei ist beschädigt oder keine Kalvora-Datenbank.";
    // Three tables with none of the project's are refused, three with one of them pass, and so
    // does a database with no tables.
    if (tables > 0 && projectTables == 0)
        return fileName + " ist keine Kalvora-Datenbank, sondern die Datenbank eines anderen Programms.";
    return {};
}

}  // namespace kv::host
