// The temporary folders of one run, recorded with their maker and removed once their run has ended.
#include "base/run_folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/folders.h"

namespace kv::base::RunFolders {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordName = "maker";
// Browser profiles of earlier versions name no maker: their process held this file locked.
constexpr const char* kEarlierOwnerLock = "owner.lock";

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

// Field 22 of /proc/<pid>/stat; empty when there is no such process or it has ended (a zombie).
std::string StartTimeOf(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!in || !std::getline(in, stat)) return {};
    // The command name (field 2) may hold blanks and parentheses: the fields after it are counted.
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return {};
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string field, state;
    fields >> state;  // field 3
    if (state == "Z" || state == "X") return {};
    for (int number = 4; number <= 22 && fields >> field; ++number)
        if (number == 22) return field;
    return {};
}

bool ReadRecord(const fs::path& folder, TMaker& maker) {
    std::ifstream in(folder / kRecordName);
    return in && (in >> maker.Pid >> maker.StartTime >> maker.PidNamespace) && maker.Pid > 0;
}

bool WriteRecord(const fs::path& folder) {
    const std::string text =
        std::to_string(::getpid()) + " " + StartTimeOf(::getpid()) + " " + PidNamespace() + "\n";
    // Written under another name and renamed, so a reader never sees half a record.
    const fs::path fresh = folder / (std::string(kRecordName) + ".new");
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && written && ::rename(fresh.c_str(), (folder / kRecordName).c_str()) == 0;
}

bool EarlierOwnerHasEnded(const fs::path& folder) {
    const int fd = ::open((folder / kEarlierOwnerLock).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

bool IsRunFolderName(const std::string& name) {
    return name.rfind(kCGIPrefix, 0) == 0 || name.find(kBrowserMark) != std::string::npos;
}

// Everything but the record, then the record, then the folder.
bool RemoveWithRecordLast(const fs::path& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().filename() != kRecordName) fs::remove_all(entry.path(), ec);
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().filename() != kRecordName) return false;
    fs::remove_all(folder, ec);
    return !ec && !fs::exists(folder, ec);
}

}  // namespace

fs::path Make(const std::string& prefix) {
    std::string pattern = TempFolder() + prefix + "XXXXXX";
    if (!::mkdtemp(pattern.data())) return {};  // mode 0700
    if (!WriteRecord(pattern)) {
        std::error_code ec;
        fs::remove_all(pattern, ec);
        return {};
    }
    return pattern;
}

bool MakerHasEnded(const fs::path& folder) {
    TMaker maker;
    if (!ReadRecord(folder, maker)) return EarlierOwnerHasEnded(folder);
    if (maker.PidNamespace != PidNamespace()) return false;
    const std::string startTime = StartTimeOf(maker.Pid);
    return startTime.empty() || startTime != maker.StartTime;
}

int RemoveAbandoned(const fs::path& tempFolder) {
    const fs::path folderToSweep = tempFolder.empty() ? fs::path(TempFolder()) : tempFolder;
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folderToSweep, ec)) {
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
