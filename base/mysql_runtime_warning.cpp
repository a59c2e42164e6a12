// Which library the MySQL client misses, read from the dynamic loader's error.
#include "base/mysql_runtime_warning.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "base/event_loop.h"
#include "base/message_box.h"

namespace kv::base {
namespace {

// Finds the missing dependency in a dynamic loader error, words a German warning about it and
// tells the user through an installed presenter. The presenter gets only the library's name;
// MySQLClientRuntimeWarningText builds the markup separately, with the package from
// PackageOfLibrary. presenterLock guards presenter, which is copied out before use so that the
// lock is not held while a window is open.
std::mutex presenterLock;
std::function<void(const std::string&)> presenter;

}  // namespace

std::string MissingDependencyInLoadError(const std::string& library, const std::string& loadError) {
    // glibc: "<file>: cannot open shared object file: No such file or directory", where <file> is
    // the library asked for when it is missing itself, else the dependency that is missing.
    const std::string marker = ": cannot open shared object file";
    std::size_t end = loadError.find(marker);
    // Other load errors, such as an invalid ELF header, lack the marker and name no missing file.
    if (end == std::string::npos) return {};
    // Searches backwards from just before the marker, so the marker's own colon is not found. In
    // "app: libssl.so.3: cannot open..." the marker is at 16 and the earlier colon at 3, so the
    // name runs from 5 to 16.
    std::size_t start = loadError.rfind(": ", end == 0 ? 0 : end - 1);
    start = start == std::string::npos ? 0 : start + 2;
    std::string named = loadError.substr(start, end - start);
    if (named.empty()) return {};
    // The loader may give the full path or just the file name, so the file names are compared too.
    if (named == library || std::filesystem::path(named).filename() == std::filesystem::path(library).filename())
        return {};
    return named;
}

std::string PackageOfLibrary(const std::string& missingLibrary) {
    struct {
        const char* Prefix;
        const char* Package;
    } const known[] = {{"libssl.so.3", "libssl3"},        {"libcrypto.so.3", "libssl3"},
                       {"libz.so.1", "zlib1g"},           {"libgnutls.so.30", "libgnutls30"},
                       {"libmariadb.so.3", "libmariadb3"}, {"libzstd.so.1", "libzstd1"}};
    std::string name = std::filesystem::path(missingLibrary).filename().string();
    // The whole file name must match: "libssl.so.3" is found, "libssl.so.3.1" is not.
    for (const auto& entry : known)
        if (name == entry.Prefix) return entry.Package;
    return {};
}

std::string MySQLClientRuntimeWarningText(const std::string& missingLibrary) {
    std::string package = PackageOfLibrary(missingLibrary);
    std::string install = package.empty()
                              ? "Installieren Sie das Paket, das diese Bibliothek enthält."
                              : "Installieren Sie das Paket <B>" + MsgBoxEscape(package) +
                                    "</B>, zum Beispiel mit <B>sudo apt install " + MsgBoxEscape(package) + "</B>.";
    return "Die Bibliothek <B>" + MsgBoxEscape(missingLibrary) +
           "</B>, die der MySQL-Client braucht, wurde auf diesem Rechner nicht gefunden.<br><br>"
           "Zur Nutzung des MySQL-Zugriffs muss sie installiert werden.<br><br>" +
           install + "<br><br>Beenden Sie danach Kalvora und starten Sie es erneut.";
}

void SetMySQLClientRuntimeWarningPresenter(std::function<void(const std::string&)> newPresenter) {
    std::lock_guard lock(presenterLock);
    presenter = std::move(newPresenter);
}

void ShowMySQLClientRuntimeWarning(const std::string& missingLibrary) {
    std::function<void(const std::string&)> current;
    {
        std::lock_guard lock(presenterLock);
        current = presenter;
    }
    // The error output needs no main thread, so this answer is given on the calling thread.
    if (!current) {
        std::fprintf(stderr, "MySQL-Client: Bibliothek %s nicht gefunden\n", missingLibrary.c_str());
        return;
    }
    // Another thread blocks here until the main thread has run the presenter, which keeps the
    // captured references valid. The main thread must not be waiting for that caller, or neither
    // would go on.
    if (EventLoop().IsMainThread())
        current(missingLibrary);
    else
        EventLoop().RunOnMainThreadAndWait([&] { current(missingLibrary); });
}

}  // namespace kv::base
