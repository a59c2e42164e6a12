// One registry root kept in one JSON file, shared between processes.
#include "platform/registry/registry_file.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <iostream>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/registry/user_folders.h"

namespace kv::platform {

namespace fs = std::filesystem;

namespace {

// Closes a file descriptor when it goes out of scope (which also releases a flock on it).
class TFileHandle {
public:
    explicit TFileHandle(int fd) : FFd(fd) {}
    ~TFileHandle() {
        // A failed open leaves -1 here, and there is nothing to close then.
        if (FFd >= 0) ::close(FFd);
    }
    // A copy would close the same descriptor twice, and by then the number may belong to another
    // file.
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    int Get() const { return FFd; }
    // Gives up the descriptor and leaves -1 behind, so that Save can close it itself and check the
    // result without a second close in the destructor.
    int Release() { return std::exchange(FFd, -1); }

private:
    int FFd;
};

// Shared by Save, which creates such files, and RemoveLeftOverTempFiles, which finds them by this
// prefix. The ".lock" and ".damaged-" files do not match it.
std::string TempPrefix(const fs::path& file) {
    return file.filename().string() + ".tmp-";
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take only part of the bytes: if 60 of 100 are written, the next round
        // continues with the remaining 40.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Reads the whole file; nullopt with the reason in error when it cannot be read (ENOENT: missing).
std::optional<std::string> ReadFileBytes(const fs::path& file, int& error) {
    TFileHandle handle(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (handle.Get() < 0) {
        error = errno;
        return std::nullopt;
    }
    std::string bytes;
    char buffer[16384];
    while (true) {
        ssize_t count = ::read(handle.Get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return std::nullopt;
        }
        // A count of 0 is the end of the file, so an empty file gives an empty string and not
        // nullopt.
        if (count == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

// Makes the rename itself durable, since the new directory entry is not covered by the fsync of
// the file. The result is ignored because the new content is already in place.
void FlushFolder(const fs::path& folder) {
    TFileHandle handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.Get() >= 0) ::fsync(handle.Get());
}

}  // namespace

TRegistryFile::TRegistryFile(fs::path fileName, bool writable)
    : FFileName(std::move(fileName)), FWritable(writable) {}

// Takes no lock: the file is replaced by rename, so a reader gets the whole old or the whole new
// content. Every failure reads as an empty tree, whereas Change must tell a missing file from an
// unreadable one.
TRegKey TRegistryFile::Load() const {
    int error = 0;
    std::optional<std::string> bytes = ReadFileBytes(FFileName, error);
    if (!bytes) return TRegKey{};
    try {
        return RegistryTreeFromJson(*bytes);
    } catch (const ERegistryFileDamaged&) {
        return TRegKey{};
    }
}

bool TRegistryFile::KeyExists(std::string_view keyPath) const {
    auto path = SplitKeyPath(keyPath);
    return path && FindKey(Load(), *path) != nullptr;
}

std::optional<TRegValue> TRegistryFile::ReadValue(std::string_view keyPath, std::string_view name) const {
    auto path = SplitKeyPath(keyPath);
    if (!path) return std::nullopt;
    // The tree must stay in a local variable, because key and value point into it; the result is
    // returned as a copy.
    TRegKey root = Load();
    const TRegKey* key = FindKey(root, *path);
    if (!key) return std::nullopt;
    const TRegValue* value = key->FindValue(name);
    if (!value) return std::nullopt;
    return *value;
}

std::optional<std::vector<TRegValue>> TRegistryFile::ReadValues(std::string_view keyPath) const {
    auto path = SplitKeyPath(keyPath);
    if (!path) return std::nullopt;
    TRegKey root = Load();
    const TRegKey* key = FindKey(root, *path);
    if (!key) return std::nullopt;
    return key->Values;
}

std::optional<std::vector<std::string>> TRegistryFile::ReadSubKeyNames(std::string_view keyPath) const {
    auto path = SplitKeyPath(keyPath);
    if (!path) return std::nullopt;
    TRegKey root = Load();
    const TRegKey* key = FindKey(root, *path);
    if (!key) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& subKey : key->SubKeys) names.push_back(subKey.Name);
    return names;
}

// Change gives false both when the key is already there and when storing fails. Reading the file
// again tells the two apart.
bool TRegistryFile::CreateKey(std::string_view keyPath) {
    return Change(keyPath,
                  [](TRegKey& root, const std::vector<std::string>& path) {
                      if (FindKey(root, path)) return false;  // nothing to store
                      FindOrCreateKey(root, path);
                      return true;
                  }) ||
           KeyExists(keyPath);
}

bool TRegistryFile::WriteValue(std::string_view keyPath, TRegValue value) {
    return Change(keyPath, [&value](TRegKey& root, const std::vector<std::string>& path) {
        // The value may be moved out because Change runs the edit at most once.
        FindOrCreateKey(root, path).SetValue(std::move(value));
        return true;
    });
}

bool TRegistryFile::DeleteValue(std::string_view keyPath, std::string_view name) {
    return Change(keyPath, [name](TRegKey& root, const std::vector<std::string>& path) {
        TRegKey* key = FindKey(root, path);
        // A missing key or value gives false, so Change leaves the file unwritten.
        return key && key->RemoveValue(name);
    });
}

bool TRegistryFile::DeleteKey(std::string_view keyPath) {
    return Change(keyPath, [](TRegKey& root, const std::vector<std::string>& path) {
        // Must come before the parent path is built, as an empty path has no last name to cut off.
        if (path.empty()) return false;
        // For A\B\C the parent path is A\B, and the sub key C is removed from it.
        std::vector<std::string> parentPath(path.begin(), path.end() - 1);
        TRegKey* parent = FindKey(root, parentPath);
        return parent && parent->RemoveSubKey(path.back());
    });
}

bool TRegistryFile::ClearKey(std::string_view keyPath) {
    return Change(keyPath, [](TRegKey& root, const std::vector<std::string>& path) {
        TRegKey& key = FindOrCreateKey(root, path);
        key.Values.clear();
        key.SubKeys.clear();
        return true;
    });
}

bool TRegistryFile::ReplaceKey(std::string_view keyPath, std::vector<TRegValue> values) {
    // Clearing and filling are one change, so no other process can see the key empty or half
    // filled.
    return Change(keyPath, [&values](TRegKey& root, const std::vector<std::string>& path) {
        TRegKey& key = FindOrCreateKey(root, path);
        key.Values.clear();
        key.SubKeys.clear();
        for (auto& value : values) key.SetValue(std::move(value));
        return true;
    });
}

bool TRegistryFile::Change(
    std::string_view keyPath,
    const std::function<bool(TRegKey& root, const std::vector<std::string>& path)>& edit) {
    // Checked before the disk is touched, so a read-only root creates neither folder nor lock
    // file.
    if (!FWritable) return false;
    auto path = SplitKeyPath(keyPath);
    if (!path) return false;

    std::error_code error;
    const fs::path folder = FFileName.parent_path();
    if (!fs::is_directory(folder, error)) {
        fs::create_directories(folder, error);
        if (error) return false;
        // Settings may hold private data (sign-in tokens), so only the user may look into the folder.
        ::chmod(folder.c_str(), 0700);
    }

    // The lock needs a file of its own: each save renames a new file over the data file, and a
    // lock on the replaced one would no longer stop other writers.
    const fs::path lockName = fs::path(FFileName).concat(".lock");
    TFileHandle lock(::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.Get() < 0) return false;
    // Waits until the other writer is done; a signal only restarts the wait. The lock belongs to
    // this one open of the file, so an edit that started another change on the same file would
    // wait for itself forever.
    while (::flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) return false;
    }

    RemoveLeftOverTempFiles();
    TRegKey root;
    int readError = 0;
    // The content has to be read under the lock. Two writers that both started from the old
    // content would each save it with only their own change, and one change would be lost.
    if (std::optional<std::string> bytes = ReadFileBytes(FFileName, readError)) {
        try {
            root = RegistryTreeFromJson(*bytes);
        } catch (const ERegistryFileDamaged& damage) {
            // After a successful move root is still the empty tree, and the edit starts from that.
            if (!MoveDamagedFileAside(damage.what())) return false;
        }
    } else if (readError != ENOENT) {
        return false;  // unreadable: never replace what we could not read
    }

    if (!edit(root, *path)) return false;
    // The lock is still held during the save and is released when the handle goes out of scope.
    return Save(root);
}

bool TRegistryFile::Save(const TRegKey& root) {
    std::string json;
    try {
        json = RegistryTreeToJson(root);
    } catch (const nlohmann::json::exception&) {
        return false;  // a name or text that is not UTF-8 cannot be stored
    }

    // The temporary file sits in the target's folder because rename cannot cross file systems.
    // mkostemp replaces the six X in place, so tempName then holds the real name.
    std::string tempName = (FFileName.parent_path() / TempPrefix(FFileName)).string() + "XXXXXX";
    TFileHandle temp(::mkostemp(tempName.data(), O_CLOEXEC));
    if (temp.Get() < 0) return false;
    // The content must be on disk before the rename; otherwise a crash could leave the final name
    // on incomplete content.
    bool written = WriteAll(temp.Get(), json) && ::fsync(temp.Get()) == 0;
    // The close comes first in the condition so that it also runs after a failed write.
    written = ::close(temp.Release()) == 0 && written;
    if (written && OnBeforeReplace) OnBeforeReplace();
    if (!written || ::rename(tempName.c_str(), FFileName.c_str()) != 0) {
        ::unlink(tempName.c_str());
        return false;
    }
    FlushFolder(FFileName.parent_path());
    return true;
}

void TRegistryFile::RemoveLeftOverTempFiles() const {
    // Under the lock no other writer is busy, so a temporary file is what a crashed writer left.
    const std::string prefix = TempPrefix(FFileName);
    std::error_code error;
    // Only names with this file's prefix are removed, so files of other roots in the same folder
    // stay.
    for (const auto& entry : fs::directory_iterator(FFileName.parent_path(), error)) {
        if (entry.path().filename().string().starts_with(prefix)) fs::remove(entry.path(), error);
    }
}

bool TRegistryFile::MoveDamagedFileAside(const std::string& reason) const {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    fs::path aside = fs::path(FFileName).concat(std::string(".damaged-") + stamp);
    // A rename would silently overwrite an existing file. A second damaged file within the same
    // second therefore gets "-2", the next one "-3".
    for (int n = 2; fs::exists(aside); ++n)
        aside = fs::path(FFileName).concat(std::string(".damaged-") + stamp + "-" + std::to_string(n));
    std::error_code error;
    fs::rename(FFileName, aside, error);
    if (error) {
        std::cerr << "Settings file " << FFileName << " is damaged (" << reason
                  << ") and cannot be moved aside (" << error.message()
                  << "); it is left as it is and settings are not saved.\n";
        // Makes Change give up, so the damaged content is not overwritten.
        return false;
    }
    std::cerr << "Settings file " << FFileName << " is damaged (" << reason << "); kept as " << aside
              << ", starting with empty settings.\n";
    return true;
}

// Returns a new object on each call, which is enough because the registry content lives in the
// file and not in the object.
TRegistryFile RegistryFileOf(THKey root) {
    if (root == HKEY_CURRENT_USER)
        return TRegistryFile(UserConfigFolder() / "kalvora" / "registry" / "HKEY_CURRENT_USER.json", true);
    const char* name = root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE.json" : "HKEY_CLASSES_ROOT.json";
    return TRegistryFile(fs::path("/etc/xdg/kalvora/registry") / name, false);
}

}  // namespace kv::platform
