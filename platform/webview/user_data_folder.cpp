#include "platform/webview/user_data_folder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::platform::UserDataFolders {

namespace {

constexpr const char* kFolderMark = "-browser-";
// Locked by the owning process for its whole life; the lock ends with the process, however it ends.
constexpr const char* kOwnerLock = "owner.lock";

std::filesystem::path TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::error_code ec;
    if (tmp && *tmp && std::filesystem::is_directory(tmp, ec)) return tmp;
    return "/tmp";
}

std::string ProgramName() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::string name = ec ? std::string("kv") : exe.stem().string();
    return name.empty() ? std::string("kv") : name;
}

// Locks the folder's owner lock for this process. The lock file gets its name only once it is
// locked, so another process never finds it free while this one is still setting up.
int LockAsOwner(const std::filesystem::path& folder) {
    const std::filesystem::path fresh = folder / (std::string(kOwnerLock) + ".new");
    int fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX) != 0 || ::rename(fresh.c_str(), (folder / kOwnerLock).c_str()) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes the process's folder when the program ends normally; the lock lives as long as the process.
struct TProcessFolder {
    std::mutex Lock;
    std::filesystem::path Path;
    int OwnerFd = -1;
    bool Tried = false;
    ~TProcessFolder() {
        if (!Path.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(Path, ec);
        }
        if (OwnerFd >= 0) ::close(OwnerFd);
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
        folder.Tried = true;
        RemoveAbandoned(TempFolder());
        std::string pattern = (TempFolder() / (ProgramName() + kFolderMark + "XXXXXX")).string();
        if (::mkdtemp(pattern.data())) {
            folder.OwnerFd = LockAsOwner(pattern);
            folder.Path = pattern;
        }
    }
    return folder.Path;
}

std::filesystem::path Create(const std::string& name) {
    std::filesystem::path parent = ProcessFolder();
    if (parent.empty() || name.empty() || name.find('/') != std::string::npos) return {};
    std::filesystem::path folder = parent / name;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return folder;
}

bool Remove(const std::filesystem::path& folder) {
    if (folder.empty()) return true;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return !std::filesystem::exists(folder, ec);
}

int RemoveAbandoned(const std::filesystem::path& tempFolder) {
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(tempFolder, ec)) {
        const std::filesystem::path& folder = entry.path();
        if (folder.filename().string().find(kFolderMark) == std::string::npos) continue;
        struct stat info {};
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
        // A folder without its lock is someone else's, or one still being set up: left alone.
        int fd = ::open((folder / kOwnerLock).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code removeError;
            std::filesystem::remove_all(folder, removeError);
            if (!removeError) ++removed;
        }
        ::close(fd);
    }
    return removed;
}

}  // namespace kv::platform::UserDataFolders
