// Files and folders as the program checks them: private temporary files, writable and local places.
#include "base/file_routines.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "base/exceptions.h"
#include "base/folders.h"

namespace kv::base {

namespace fs = std::filesystem;

namespace {

// Answers questions about paths by trying them on the file system, and creates temporary files in
// a folder closed to other users. NewTempFileName takes its folder from PrivateTempFolder, which
// reuses an existing folder only after IsPrivateFolder has accepted it. ExpandLongFileName makes a
// path absolute and lets LongPathFromShort walk it. The writability answers hold for the moment of
// the call only, since another process can change things right after.
bool IsPrivateFolder(const std::string& folder) {
    struct stat info {};
    // lstat does not follow a symbolic link, so a link to a folder fails S_ISDIR. The mask 077
    // covers the rights of group and others: mode 0750 leaves 050 and is refused.
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

bool IsNetworkFileSystem(const std::string& path) {
    // The nearest folder that exists tells where a file that does not exist yet would go.
    fs::path probe = path;
    // With an error code, a folder that cannot be examined counts as missing instead of raising,
    // and the walk goes on upwards until "/" at the latest.
    std::error_code error;
    while (!fs::exists(probe, error) && probe.has_relative_path()) probe = probe.parent_path();
    struct statfs info {};
    if (::statfs(probe.c_str(), &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
        case NFS_SUPER_MAGIC:
        case SMB_SUPER_MAGIC:
        case 0xFF534D42UL:  // CIFS
        case 0xFE534D42UL:  // SMB2
        case CODA_SUPER_MAGIC:
        case AFS_SUPER_MAGIC:
        case V9FS_MAGIC:
        case 0x00C36400UL:  // Ceph
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string PrivateTempFolder() {
    // The lock covers the check and the creation of randomFolder, so threads calling together
    // share one folder.
    static std::mutex lock;
    static std::string randomFolder;
    std::lock_guard guard(lock);
    const std::string folder = TempFolder() + "kalvora-" + std::to_string(::geteuid());
    // EEXIST says nothing about who made the entry, so the check follows whether or not mkdir
    // succeeded.
    if ((::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) && IsPrivateFolder(folder))
        return IncludeTrailingPathDelimiter(folder);
    // The way out when the fixed name is unusable. The random folder is kept for later calls and
    // replaced once it is gone or no longer private.
    if (randomFolder.empty() || !IsPrivateFolder(randomFolder)) {
        std::string pattern = TempFolder() + "kalvora-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw EFCreateError("Cannot create a private temporary folder in \"" + TempFolder() +
                                "\": " + std::strerror(errno));
        randomFolder = pattern;
    }
    return IncludeTrailingPathDelimiter(randomFolder);
}

std::string NewTempFileName(std::string_view Ext) {
    // A delimiter could lead out of the private folder, and a NUL would end the name early for the
    // C call, so that the suffix length no longer matched.
    if (Ext.find('/') != std::string_view::npos || Ext.find('\0') != std::string_view::npos)
        throw EArgumentException("Invalid extension for a temporary file: \"" + std::string(Ext) + "\"");
    std::string name = PrivateTempFolder() + "txtXXXXXX" + std::string(Ext);
    // The six X must stand directly before the suffix, whose length is passed along (4 for
    // ".pdf"); the call writes the real name into name.
    int handle = ::mkostemps(name.data(), static_cast<int>(Ext.size()), O_CLOEXEC);
    if (handle < 0)
        throw EFCreateError("Cannot create a temporary file in \"" + TempFolder() +
                            "\": " + std::strerror(errno));
    ::close(handle);
    return name;
}

bool IsFolderWritable(const std::string& Folder) {
    std::string name = IncludeTrailingPathDelimiter(Folder) + "tmpXXXXXX";
    int handle = ::mkostemp(name.data(), O_CLOEXEC);
    if (handle < 0) return false;
    ::close(handle);
    ::unlink(name.c_str());
    return true;
}

bool IsFileWritable(const std::string& FileName) {
    struct stat info {};
    // ENOENT also comes from a missing parent folder, so such a path counts as writable too. After
    // other stat errors the attempt to open decides.
    if (::stat(FileName.c_str(), &info) != 0 && errno == ENOENT) return true;
    // Non-blocking, so a named pipe without a reader cannot hold the caller.
    int handle = ::open(FileName.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (handle < 0) return false;
    ::close(handle);
    return true;
}

bool IsLocalDrivePath(const std::string& FileName) {
    // Has to come before the test for a single slash; these forms are judged by their text,
    // without touching the disk.
    if (FileName.starts_with("//") || FileName.starts_with("\\\\")) return false;
    if (!FileName.starts_with('/')) return true;
    return !IsNetworkFileSystem(FileName);
}

std::string LongPathFromShort(const std::string& Path) {
    std::string prefix = Path.starts_with('/') ? "/" : "";
    std::vector<std::string> components;
    for (const auto& part : fs::path(Path).relative_path()) {
        // A trailing slash yields an empty last component, which would otherwise be looked up as a
        // name.
        if (!part.empty()) components.push_back(part.string());
    }
    if (components.empty()) return Path;
    for (std::size_t k = 0; k < components.size(); ++k) {
        const bool last = k + 1 == components.size();
        std::error_code error;
        const fs::path candidate = prefix + components[k];
        // The link itself is examined here, while is_directory follows it, so a dangling link
        // passes as the last component but not in the middle.
        if (!fs::exists(fs::symlink_status(candidate, error))) return std::string();
        if (!fs::is_directory(candidate, error)) return last ? candidate.string() : std::string();
        prefix = candidate.string() + "/";
    }
    return prefix;
}

std::string ExpandLongFileName(const std::string& FileName) {
    std::error_code error;
    fs::path absolute = fs::absolute(FileName, error);
    if (error) return FileName;
    // ".." is resolved in the text, not on disk: "link/.." drops the link even if it points to
    // another place.
    const std::string expanded = absolute.lexically_normal().string();
    std::string found = LongPathFromShort(expanded);
    return found.empty() ? expanded : found;
}

}  // namespace kv::base
