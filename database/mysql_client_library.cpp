// The MySQL client library, loaded at run time when a MySQL connection is asked for.
#include "database/mysql_client_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>

#include "base/mysql_runtime_warning.h"

namespace kv::db {

namespace {

std::mutex gLoadLock;
std::unique_ptr<TMySQLClientLibrary> gLibrary;

bool EndsWithSharedObjectSuffix(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.size() > 3 && name.ends_with(".so")) return true;
    std::size_t at = name.rfind(".so.");
    return at != std::string::npos && at > 0;
}

// The file asked for first: the default name alone, a library file, or the default name in a folder.
std::string FirstFile(const std::string& libraryPath) {
    if (libraryPath.empty()) return TMySQLClientLibrary::DefaultFileName;
    if (EndsWithSharedObjectSuffix(libraryPath)) return libraryPath;
    std::string folder = libraryPath;
    if (!folder.ends_with('/')) folder += '/';
    return folder + TMySQLClientLibrary::DefaultFileName;
}

bool IsNotFound(const std::string& loadError) {
    return loadError.find("No such file") != std::string::npos;
}

void* Open(const std::string& file, std::string& error) {
    dlerror();
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = dlerror();
        error = text ? text : "unknown error";
    }
    return handle;
}

// The loader's texts: a library that is there but cannot load for a missing library it needs
// carries "[126]", one that is not there "(126)", any other failure the loader's text and the file.
std::string LoadFailureText(const std::string& file, const std::string& error, bool& dependencyMissing) {
    dependencyMissing = !base::MissingDependencyInLoadError(file, error).empty();
    bool named = file.find('/') != std::string::npos;
    bool fileThere = named && std::filesystem::exists(file);
    if (dependencyMissing) return "MySQL: Library \"" + file + "\" not found " + error + " [126]";
    if (!fileThere) return "MySQL: Library \"" + file + "\" not found " + error + " (126)";
    return error + " - " + file;
}

}  // namespace

void RaiseMissingMySQLEntryPoint(const std::string& libraryFile, const std::string& name) {
    throw base::Exception("MySQL: Procedure \"" + name + "\"  not found in library \"" + libraryFile + "\"");
}

TMySQLClientLibrary::TMySQLClientLibrary(void* handle, std::string fileName)
    : FHandle(handle), FFileName(std::move(fileName)) {
#define KV_MYSQL_BIND_ENTRY(name) name.Bind(dlsym(FHandle, #name), #name, &FFileName);
    KV_MYSQL_ENTRY_POINTS(KV_MYSQL_BIND_ENTRY)
#undef KV_MYSQL_BIND_ENTRY
}

// The library is never unloaded: its global state, set up once, stays valid for the process.
TMySQLClientLibrary::~TMySQLClientLibrary() = default;

std::unique_ptr<TMySQLClientLibrary> TMySQLClientLibrary::Load(const std::string& libraryPath,
                                                               const std::string& fallbackName) {
    std::string first = FirstFile(libraryPath);
    std::string firstError;
    std::string loaded = first;
    void* handle = Open(first, firstError);
    std::string lastError = firstError;
    if (handle == nullptr && !fallbackName.empty() && fallbackName != first) {
        handle = Open(fallbackName, lastError);
        loaded = fallbackName;
    }
    if (handle == nullptr) {
        bool dependencyMissing = false;
        std::string text = LoadFailureText(first, firstError, dependencyMissing);
        // The user is told what to install: a library the client needs, or the client itself
        // when it is found nowhere (on Linux that is a package as well).
        if (dependencyMissing)
            base::ShowMySQLClientRuntimeWarning(base::MissingDependencyInLoadError(first, firstError));
        else if (IsNotFound(firstError) && IsNotFound(lastError))
            base::ShowMySQLClientRuntimeWarning(DefaultFileName);
        throw base::Exception(text);
    }
    std::unique_ptr<TMySQLClientLibrary> library(new TMySQLClientLibrary(handle, loaded));
    if (library->mysql_get_client_version() > 199999)
        throw base::Exception(std::string("MySQL: libmysql ") + library->mysql_get_client_info() +
                              " is not compatible");
    // Sets up the library's global state once, before any thread makes a connection.
    library->mysql_server_init(0, nullptr, nullptr);
    return library;
}

TMySQLClientLibrary& MySQLClient() {
    std::lock_guard lock(gLoadLock);
    if (!gLibrary) throw base::Exception("MySQL: libmysql not loaded");
    return *gLibrary;
}

void LoadMySQLClientLibrary(const std::string& libraryPath) {
    std::lock_guard lock(gLoadLock);
    if (!gLibrary) gLibrary = TMySQLClientLibrary::Load(libraryPath);
}

bool IsMySQLClientLibraryLoaded() {
    std::lock_guard lock(gLoadLock);
    return gLibrary != nullptr;
}

}  // namespace kv::db
