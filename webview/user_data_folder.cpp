// Private folders for the browsers' profiles.
#include "webview/user_data_folder.h"

#include <cerrno>
#include <mutex>
#include <sys/stat.h>

#include "base/run_folders.h"

namespace kv::platform::UserDataFolders {

namespace {

// Gives each process one run folder for its browser profiles and names it after the executable.
// ProcessFolder makes it on first use under a lock, Create adds named folders below it, and the
// static holder deletes the tree at normal exit. The fixed name steps in when the executable's
// link cannot be read.
std::string ProgramName() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::string name = ec ? std::string("kv") : exe.stem().string();
    return name.empty() ? std::string("kv") : name;
}

// Removes the process's folder when the program ends normally.
struct TProcessFolder {
    std::mutex Lock;
    std::filesystem::path Path;
    bool Tried = false;
    ~TProcessFolder() {
        if (!Path.empty()) base::RunFolders::Remove(Path);
    }
};

TProcessFolder& Folder() {
    static TProcessFolder folder;
    return folder;
}

}  // namespace

std::filesystem::path ProcessFolder() {
    auto& folder = Folder();
    std::lock_guard guard(folder.Lock);
    if (!folder.Tried) {
        // Set before the attempt, so a failure is remembered: later calls return the same empty
        // path and do not try again.
        folder.Tried = true;
        base::RunFolders::RemoveAbandoned();
        folder.Path = base::RunFolders::MakeForBrowsers(ProgramName() + base::RunFolders::kBrowserMark);
    }
    return folder.Path;
}

std::filesystem::path Create(const std::string& name) {
    std::filesystem::path parent = ProcessFolder();
    // A name with a slash could lead out of the process's folder or into a nested one.
    if (parent.empty() || name.empty() || name.find('/') != std::string::npos) return {};
    std::filesystem::path folder = parent / name;
    // An existing entry counts as success, so asking twice for one name gives the same path.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return folder;
}

// An empty path, as a failed Create returns, counts as removed.
bool Remove(const std::filesystem::path& folder) {
    return folder.empty() || base::RunFolders::Remove(folder);
}

}  // namespace kv::platform::UserDataFolders
