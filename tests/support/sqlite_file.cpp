// Statements on a database file through a plain connection of its own.
#include "tests/support/sqlite_file.h"

#include <sqlite3.h>

#include <fstream>

#include <gtest/gtest.h>

namespace kv::test {

namespace {

int KeepFirstValue(void* out, int columns, char** values, char**) {
    auto& text = *static_cast<std::string*>(out);
    if (text.empty() && columns > 0 && values[0]) text = values[0];
    return 0;
}

std::string Run(const std::string& file, const std::string& sql, bool keepValue) {
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << file;
        sqlite3_close(db);
        return result;
    }
    char* error = nullptr;
    sqlite3_exec(db, sql.c_str(), keepValue ? KeepFirstValue : nullptr, &result, &error);
    if (error) ADD_FAILURE() << sql << ": " << error;
    sqlite3_free(error);
    sqlite3_close(db);
    return result;
}

}  // namespace

void ExecSql(const std::string& file, const std::string& sql) {
    Run(file, sql, false);
}

std::string SqlFirstValue(const std::string& file, const std::string& sql) {
    return Run(file, sql, true);
}

void MakeReadOnlyForTheEngine(const std::string& file) {
    // Byte 18 of the header: the file format's write version; above 2, the engine opens it read-only.
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    stream.seekp(18);
    stream.put(3);
    if (!stream.flush()) ADD_FAILURE() << "cannot mark " << file << " read-only";
}

}  // namespace kv::test
