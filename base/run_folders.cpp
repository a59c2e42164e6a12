// The temporary folders of one run, recorded with their maker and removed once their run has ended.
#include "base/run_folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "base/folders.h"
#include "base/process_start_time.h"

namespace kv::base::RunFolders {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordName = "maker";
constexpr const char* kFreshRecordName = "maker.new";
// Far longer than a folder takes from its making to its record (a few system calls), also on a
// machine loaded to a standstill: a folder without a record that stayed unchanged this long lost its
// maker in between.
constexpr auto kSetUpLimit = std::chrono::minutes(10);
// Browser profiles of earlier versions name no maker: their process held this file locked.
constexpr const char* kEarlierOwnerLock = "owner.lock";
// The browser's link to its singleton socket, and the name of the folder it makes for it.
constexpr const char* kBrowserSocketLink = "SingletonSocket";
constexpr const char* kBrowserTempMark = "org.chromium.Chromium.";

struct TMaker {
    long Pid = 0;
    std::string StartTime;
    std::string PidNamespace;
};

std::string PidNamespace() {
    std::error_code ec;
    const fs::path link = fs::read_symlink("/proc/self/ns/pid", ec);
    return ec ? std::string("-") : link.string();
}

// The maker first, then the helpers it started that work in the folder; empty when there is no record.
std::vector<TMaker> ReadRecord(const fs::path& folder) {
    std::ifstream in(folder / kRecordName);
    std::vector<TMaker> makers;
    for (TMaker maker; in >> maker.Pid >> maker.StartTime >> maker.PidNamespace && maker.Pid > 0;)
        makers.push_back(maker);
    return makers;
}

std::string RecordText(const fs::path& folder) {
    std::ifstream in(folder / kRecordName);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string RecordLine(long pid) {
    return std::to_string(pid) + " " + ProcessStartTime(pid) + " " + PidNamespace() + "\n";
}

bool WriteRecord(const fs::path& folder, const std::string& text) {
    // Written under another name and renamed, so a reader never sees half a record.
    const fs::path fresh = folder / kFreshRecordName;
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && written && ::rename(fresh.c_str(), (folder / kRecordName).c_str()) == 0;
}

bool HasEnded(const TMaker& maker) {
    const std::string startTime = ProcessStartTime(maker.Pid);
    return startTime.empty() || startTime != maker.StartTime;
}

bool EarlierOwnerHasEnded(const fs::path& folder) {
    const int fd = ::open((folder / kEarlierOwnerLock).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// Whether name ends in the six characters that Make adds to a run folder's prefix.
bool HasMadeName(const std::string& name) {
    constexpr std::size_t kMadeCharacters = 6;
    const std::string cgiPrefix = kCGIPrefix, browserMark = kBrowserMark;
    if (name.rfind(cgiPrefix, 0) == 0) return name.size() == cgiPrefix.size() + kMadeCharacters;
    const std::size_t mark = name.rfind(browserMark);
    return mark != std::string::npos && name.size() == mark + browserMark.size() + kMadeCharacters;
}

// What a run killed while it made the folder leaves: a folder named as Make names it that holds nothing
// but, at most, the record being written, and in which nothing changed for longer than making it takes.
bool IsInterruptedSetUp(const fs::path& folder) {
    if (!HasMadeName(folder.filename().string())) return false;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().filename() != kFreshRecordName) return false;
    if (ec) return false;
    const fs::file_time_type changed = fs::last_write_time(folder, ec);
    return !ec && fs::file_time_type::clock::now() - changed > kSetUpLimit;
}

bool IsRunFolderName(const std::string& name) {
    return name.rfind(kCGIPrefix, 0) == 0 || name.find(kBrowserMark) != std::string::npos;
}

// Whether folder is a browser's socket folder of this user: named as the browser names it, a folder
// and no link.
bool IsOwnBrowserSocketFolder(const fs::path& folder) {
    struct stat info {};
    return folder.filename().string().find(kBrowserTempMark) != std::string::npos &&
           ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

// A visible browser keeps its singleton socket in a folder of its temp folder and links it from its
// profile. The temp folder is the profile's own unless that path is too long for a socket: then it is
// the program's, or the user's runtime folder where no short folder could be had for the profiles,
// and the folder would stay when the browser is killed. Removed with the profile: the folders that
// the profile's links name, when they are this user's and named as the browser names them.
void RemoveLinkedBrowserTempFolders(const fs::path& profiles) {
    std::error_code ec;
    RemoveBrowserSocketFolder(LinkedBrowserSocketFolder(profiles));
    for (const auto& entry : fs::directory_iterator(profiles, ec))
        if (entry.is_directory(ec) && !entry.is_symlink(ec))
            RemoveBrowserSocketFolder(LinkedBrowserSocketFolder(entry.path()));
}

fs::path MakeIn(const std::string& parent, const std::string& prefix) {
    std::string pattern = parent + prefix + "XXXXXX";
    if (!::mkdtemp(pattern.data())) return {};  // mode 0700
    if (!WriteRecord(pattern, RecordLine(::getpid()))) {
        std::error_code ec;
        fs::remove_all(pattern, ec);
        return {};
    }
    return pattern;
}

// Whether the temp folder (with its trailing delimiter) is too deep for the browsers' profiles.
bool TempFolderTooDeepForBrowsers(const std::string& tempFolder) {
    return tempFolder.size() > kBrowserTempFolderLimit + 1;
}

// Everything but the record, then the record, then the folder. A helper of the ended run that is
// still at work (a browser ending after its maker) may write into the folder meanwhile: then the
// record is put back, so the folder stays one that a later start removes, never one without a maker.
bool RemoveWithRecordLast(const fs::path& folder) {
    std::error_code ec;
    const std::string record = RecordText(folder);
    RemoveLinkedBrowserTempFolders(folder);
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().filename() != kRecordName) fs::remove_all(entry.path(), ec);
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().filename() != kRecordName) return false;
    fs::remove(folder / kRecordName, ec);
    if (::rmdir(folder.c_str()) == 0) return true;
    if (errno == ENOENT) return true;  // another start removed it at the same time
    if (!record.empty() && !fs::exists(folder / kRecordName, ec)) WriteRecord(folder, record);
    return false;
}

}  // namespace

fs::path Make(const std::string& prefix) {
    return MakeIn(TempFolder(), prefix);
}

fs::path MakeForBrowsers(const std::string& prefix) {
    const std::string tempFolder = TempFolder();
    if (TempFolderTooDeepForBrowsers(tempFolder))
        if (fs::path made = MakeIn(std::string(kShortTempFolder) + "/", prefix); !made.empty()) return made;
    return MakeIn(tempFolder, prefix);
}

bool RecordHelper(const fs::path& folder, long pid) {
    // A helper that has ended already holds nothing open.
    if (ProcessStartTime(pid).empty()) return true;
    const std::string record = RecordText(folder);
    return !record.empty() && WriteRecord(folder, record + RecordLine(pid));
}

bool MakerHasEnded(const fs::path& folder) {
    const std::vector<TMaker> makers = ReadRecord(folder);
    if (makers.empty()) return EarlierOwnerHasEnded(folder) || IsInterruptedSetUp(folder);
    const std::string ownNamespace = PidNamespace();
    return std::all_of(makers.begin(), makers.end(), [&](const TMaker& maker) {
        return maker.PidNamespace == ownNamespace && HasEnded(maker);
    });
}

bool Remove(const fs::path& folder) {
    std::error_code ec;
    RemoveLinkedBrowserTempFolders(folder);
    fs::remove_all(folder, ec);
    return !fs::exists(folder, ec);
}

fs::path LinkedBrowserSocketFolder(const fs::path& profile) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(profile / kBrowserSocketLink, ec);
    if (ec || !target.is_absolute() || !IsOwnBrowserSocketFolder(target.parent_path())) return {};
    return target.parent_path();
}

void RemoveBrowserSocketFolder(const fs::path& folder) {
    std::error_code ec;
    if (!folder.empty() && IsOwnBrowserSocketFolder(folder)) fs::remove_all(folder, ec);
}

int RemoveAbandoned(const fs::path& tempFolder) {
    if (tempFolder.empty()) {
        const std::string own = TempFolder();
        const int removed = RemoveAbandoned(fs::path(own));
        if (!TempFolderTooDeepForBrowsers(own)) return removed;
        return removed + RemoveAbandoned(fs::path(kShortTempFolder));
    }
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(tempFolder, ec)) {
        const fs::path& folder = entry.path();
        if (!IsRunFolderName(folder.filename().string())) continue;
        struct stat info {};
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        if (MakerHasEnded(folder) && RemoveWithRecordLast(folder)) ++removed;
    }
    return removed;
}

}  // namespace kv::base::RunFolders
