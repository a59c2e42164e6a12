// The UI archive installer: unpacks "kv.piz" into "kv_web" beside it.
#include "install/unpacker/ui_archive_installer.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "install/unpacker/progress_lines.h"
#include "install/unpacker/zip_extract.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t S_OK_ = 0;
constexpr std::int32_t E_FAIL_ = static_cast<std::int32_t>(0x80004005u);
// One unpack run's progress lines.
kv::install::TUnzipProgressLines progressLines;

// The folder of this library's own file; empty when it cannot be found.
fs::path LibraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) == 0 || info.dli_fname == nullptr) return {};
    std::error_code error;
    const fs::path file = fs::canonical(info.dli_fname, error);
    return error ? fs::path() : file.parent_path();
}

void RemoveQuietly(const fs::path& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// A fresh, unused sibling name of target.
fs::path SiblingFolder(const fs::path& target, const char* kind) {
    std::string pattern = target.string() + "." + kind + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw kv::install::EUnzipError("Der Ordner neben " + target.string() + " kann nicht angelegt werden.");
    return pattern;
}

// Every user of the machine reads the UI, whatever the umask of the install and the mode of the
// working folder: folders 0755, files 0644.
void OpenForReading(const fs::path& folder) {
    constexpr auto folderMode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;
    constexpr auto fileMode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read;
    fs::permissions(folder, folderMode);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_symlink()) continue;
        fs::permissions(entry.path(), entry.is_directory() ? folderMode : fileMode);
    }
}

void ReportProgress(const std::string& name, std::uint64_t size, std::uint64_t position) {
    const std::string line = progressLines.Report(name, size, position);
    if (!line.empty()) std::fputs(line.c_str(), stdout);
}

// Unpacks next to target and swaps the result in; the old folder goes only once the new one is whole.
void InstallFolder(const fs::path& archive, const fs::path& target) {
    const fs::path staging = SiblingFolder(target, "new");
    try {
        // Progress lines go to the terminal the program was started from, when there is one.
        const bool console = isatty(STDOUT_FILENO) == 1;
        kv::install::ExtractArchive(archive, staging, console ? kv::install::TUnzipProgress(ReportProgress)
                                                              : kv::install::TUnzipProgress([](auto&&...) {}));
        if (console) std::fflush(stdout);
        OpenForReading(staging);
        fs::path previous;
        if (fs::exists(target)) {
            previous = SiblingFolder(target, "old");
            fs::remove(previous);
            fs::rename(target, previous);
        }
        std::error_code error;
        fs::rename(staging, target, error);
        if (error) {
            if (!previous.empty()) fs::rename(previous, target);
            throw kv::install::EUnzipError("Der Ordner " + target.string() + " kann nicht ersetzt werden: " +
                                           error.message());
        }
        if (!previous.empty()) RemoveQuietly(previous);
    } catch (...) {
        RemoveQuietly(staging);
        throw;
    }
}

}  // namespace

extern "C" std::int32_t DllRegisterServer() {
    progressLines = {};
    const fs::path folder = LibraryFolder();
    if (folder.empty()) return E_FAIL_;
    try {
        InstallFolder(folder / "kv.piz", folder / "kv_web");
        return S_OK_;
    } catch (const std::exception& e) {
        // The library links against nothing of the program, so its message goes to the error output.
        std::fprintf(stderr, "KalvoraDataInstaller: %s\n", e.what());
        return E_FAIL_;
    }
}

extern "C" std::int32_t DllUnregisterServer() {
    const fs::path folder = LibraryFolder();
    if (folder.empty()) return E_FAIL_;
    RemoveQuietly(folder / "kv_web");
    return S_OK_;
}

extern "C" std::int32_t DllInstall(std::int32_t install, const char16_t* /*commandLine*/) {
    if ((install & 0xFFFF) == 0) return DllUnregisterServer();
    // A failed registration leaves the installed folder as it was, so nothing is removed after it.
    return DllRegisterServer();
}
