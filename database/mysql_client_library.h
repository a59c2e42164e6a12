#pragma once

// The MySQL client library (MariaDB Connector/C), loaded at run time: the program runs without it
// as long as no MySQL connection is asked for.

#include <memory>
#include <string>

#include <mariadb/mysql.h>

#include "base/exceptions.h"

namespace kv::db {

// One entry point of the client library. A call of an entry point the library does not export
// raises "MySQL: Procedure "<name>"  not found in library "<file>"" at that call.
template <typename F>
class TMySQLEntryPoint;

template <typename R, typename... A>
class TMySQLEntryPoint<R (*)(A...)> {
public:
    void Bind(void* address, const char* name, const std::string* libraryFile) {
        FAddress = reinterpret_cast<R (*)(A...)>(address);
        FName = name;
        FLibraryFile = libraryFile;
    }
    R operator()(A... args) const {
        if (FAddress == nullptr) RaiseMissing();
        return FAddress(args...);
    }
    bool Exported() const { return FAddress != nullptr; }

private:
    [[noreturn]] void RaiseMissing() const;

    R (*FAddress)(A...) = nullptr;
    const char* FName = "";
    const std::string* FLibraryFile = nullptr;
};

[[noreturn]] void RaiseMissingMySQLEntryPoint(const std::string& libraryFile, const std::string& name);

template <typename R, typename... A>
void TMySQLEntryPoint<R (*)(A...)>::RaiseMissing() const {
    RaiseMissingMySQLEntryPoint(FLibraryFile ? *FLibraryFile : std::string(), FName);
}

// The entry points this program calls.
// clang-format off
#define KV_MYSQL_ENTRY_POINTS(X)                                                                      \
    X(mysql_server_init) X(mysql_get_client_version) X(mysql_get_client_info) X(mysql_init)            \
    X(mysql_options) X(mysql_real_connect) X(mysql_close) X(mysql_thread_end) X(mysql_errno)          \
    X(mysql_error) X(mysql_sqlstate) X(mysql_set_character_set) X(mysql_character_set_name)           \
    X(mysql_get_server_info) X(mysql_ping) X(mysql_thread_id) X(mysql_real_escape_string)             \
    X(mysql_escape_string) X(mysql_real_query) X(mysql_use_result) X(mysql_free_result)               \
    X(mysql_num_fields) X(mysql_fetch_fields) X(mysql_fetch_row) X(mysql_fetch_lengths)               \
    X(mysql_affected_rows) X(mysql_insert_id) X(mysql_stmt_init) X(mysql_stmt_prepare)                \
    X(mysql_stmt_close) X(mysql_stmt_errno) X(mysql_stmt_error) X(mysql_stmt_sqlstate)                \
    X(mysql_stmt_reset) X(mysql_stmt_param_count) X(mysql_stmt_bind_param) X(mysql_stmt_execute)      \
    X(mysql_stmt_result_metadata) X(mysql_stmt_bind_result) X(mysql_stmt_store_result)                \
    X(mysql_stmt_fetch) X(mysql_stmt_fetch_column) X(mysql_stmt_affected_rows) X(mysql_stmt_insert_id)
// clang-format on

// A loaded client library with its entry points.
class TMySQLClientLibrary {
public:
    // The file asked for first, then the fallback through the system's search order.
    // libraryPath: empty (the default file name), a file name ending in ".so" or ".so.<n>" (that
    // file), or a folder (the default file name in it). Failures raise base::Exception with the
    // loader's texts; a library that is there but misses a library it needs, or a client library
    // found nowhere, shows the client runtime warning first.
    static std::unique_ptr<TMySQLClientLibrary> Load(const std::string& libraryPath,
                                                     const std::string& fallbackName = DefaultFileName);
    ~TMySQLClientLibrary();
    TMySQLClientLibrary(const TMySQLClientLibrary&) = delete;
    TMySQLClientLibrary& operator=(const TMySQLClientLibrary&) = delete;

    const std::string& FileName() const { return FFileName; }

#define KV_MYSQL_DECLARE_ENTRY(name) TMySQLEntryPoint<decltype(&::name)> name;
    KV_MYSQL_ENTRY_POINTS(KV_MYSQL_DECLARE_ENTRY)
#undef KV_MYSQL_DECLARE_ENTRY

    static constexpr const char* DefaultFileName = "libmariadb.so.3";

private:
    TMySQLClientLibrary(void* handle, std::string fileName);

    void* FHandle;
    std::string FFileName;
};

// The library of this process, loaded by the first connection and kept until the process ends.
// Raises "MySQL: libmysql not loaded" while none is loaded.
TMySQLClientLibrary& MySQLClient();
// Loads the process's library unless one is loaded already.
void LoadMySQLClientLibrary(const std::string& libraryPath);
bool IsMySQLClientLibraryLoaded();

}  // namespace kv::db
