// Namespaces in which /dev/shm cannot be written.
#include "tests/support/read_only_shared_memory.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kv::test {

namespace {

// Written with a single write, as the kernel takes an ID map in one call only; a short write
// counts as failure.
bool WriteProcFile(const char* file, const std::string& text) {
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

std::string Failed(const std::string& step) {
    return step + ": " + std::strerror(errno);
}

}  // namespace

std::string EnterReadOnlySharedMemory() {
    // Read before unshare: in the new namespace the IDs are unmapped until the maps are written.
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return Failed("unshare");
    // The user stays who he is outside; inside he may mount.
    if (!WriteProcFile("/proc/self/setgroups", "deny")) return Failed("setgroups");
    // "0 1000 1" would map ID 0 inside to user 1000 outside, for a range of one ID.
    if (!WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(user) + " 1")) return Failed("uid_map");
    // An unprivileged process may write this map only after setgroups was denied.
    if (!WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(group) + " 1")) return Failed("gid_map");
    // Private propagation keeps the mounts below from reaching the namespace outside.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Failed("private mounts");
    if (::mount("/dev/shm", "/dev/shm", nullptr, MS_BIND, nullptr) != 0) return Failed("bind /dev/shm");
    // A first bind mount ignores the read-only flag, so it takes a second, remounting call.
    if (::mount(nullptr, "/dev/shm", nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return Failed("read-only /dev/shm");
    if (::access("/dev/shm", W_OK) == 0) return "/dev/shm can still be written";
    return "";
}

std::string WithReadOnlySharedMemory() {
    // The last sh becomes $0, so the words appended after it arrive as "$@".
    return "unshare --map-root-user --mount sh -c "
           "'mount --bind -o ro /dev/shm /dev/shm && [ ! -w /dev/shm ] && exec \"$@\"' sh";
}

}  // namespace kv::test
