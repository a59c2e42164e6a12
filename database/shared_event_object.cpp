// The named event shared by the user's processes, in a shared-memory file of its own.
#include "database/shared_event_object.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>

#include "database/shared_event_failure.h"

namespace kv::db {

namespace {

// Where shm_open keeps its objects; the files are made and linked here directly, so that an object
// is complete before its name can be found.
constexpr const char* kSharedFolder = "/dev/shm";

// The state in the shared memory. Nothing in it counts or lists the holders or the waiters, so a
// process that dies at any moment leaves nothing behind that another one waits for: the mutex is
// robust (the next one to lock it takes it over), and waiters sleep on the Signals word, which
// keeps no trace of them.
struct TSharedState {
    std::uint32_t Mark;  // kEventMark: one of these events
    pthread_mutex_t Mutex;
    std::uint32_t Signals;  // counts the signals; waiters sleep while it stays as they saw it
    bool Signaled;
    bool ManualReset;  // else it resets itself when a wait for it succeeds
    bool Removed;  // its holders are gone and its name is free; an opener must make a new one
};
constexpr std::uint32_t kEventMark = 0x4b56'4533;  // "KVE3"

// A waiter looks at the state again after this long at the latest, woken or not: a setter killed
// after its signal and before its wake-up leaves its signal seen this late, never lost.
constexpr std::chrono::milliseconds kLookAgain{100};

// The start of the user's files: the user's id.
std::string UserFilePrefix() {
    return std::string(kSharedFolder) + "/kv-" + std::to_string(::geteuid()) + "-";
}

// The file of the event: the user's id, then the event's name with "/" and "%" written as "%xx"
// (file names hold no "/").
std::string SharedFilePath(const std::string& name) {
    std::string result = UserFilePrefix();
    for (const char c : name) {
        if (c == '/')
            result += "%2F";
        else if (c == '%')
            result += "%25";
        else
            result += c;
    }
    return result;
}

// Locks the mutex; one whose holder died with it is taken over (the state it guards is a few flags,
// always whole).
int LockState(TSharedState& state) {
    const int result = ::pthread_mutex_lock(&state.Mutex);
    if (result != EOWNERDEAD) return result;
    ::pthread_mutex_consistent(&state.Mutex);
    return 0;
}

// Each holder keeps a shared flock on the event's file through a file description of its own; the
// kernel drops it when the holder lets go or its process ends, however it ends. Nobody takes the
// exclusive lock but to find out, under the event's mutex, whether another holder is left.
bool NoOtherHolder(int file) {
    return ::flock(file, LOCK_EX | LOCK_NB) == 0;
}

// Frees the name; called under the event's mutex, so only one remover unlinks it, while it is
// still this object's name.
void Remove(TSharedState& state, const std::string& path) {
    state.Removed = true;
    ::unlink(path.c_str());
}

// Sleeps while the word still holds seen, at most for the time given; a WakeAll ends the sleep.
// 0, or the system's code when it cannot sleep on the word.
int SleepWhileUnchanged(std::uint32_t& word, std::uint32_t seen, std::chrono::nanoseconds time) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time);
    const timespec relative{static_cast<time_t>(seconds.count()), static_cast<long>((time - seconds).count())};
    if (::syscall(SYS_futex, &word, FUTEX_WAIT, seen, &relative, nullptr, 0) == 0) return 0;
    // Changed before it slept, the time up, or a signal handler ran: the waiter looks again.
    return errno == EAGAIN || errno == ETIMEDOUT || errno == EINTR ? 0 : errno;
}

// Wakes every process that sleeps on the word.
void WakeAll(std::uint32_t& word) {
    ::syscall(SYS_futex, &word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

class TSharedEvent final : public TEventObject {
public:
    TSharedEvent(std::string path, TSharedState* state, int file, const struct stat& status)
        : FPath(std::move(path)), FState(state), FFile(file),
          FRank{1, static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)} {}
    ~TSharedEvent() override {
        if (LockState(*FState) == 0) {
            // (asking drops this holder's own shared lock first, which it lets go of anyway)
            if (NoOtherHolder(FFile)) Remove(*FState, FPath);
            ::pthread_mutex_unlock(&FState->Mutex);
        }
        ::munmap(FState, sizeof(TSharedState));
        ::close(FFile);
    }
    void Set() override {
        if (LockState(*FState) != 0) return;
        FState->Signaled = true;
        std::atomic_ref(FState->Signals).fetch_add(1);
        ::pthread_mutex_unlock(&FState->Mutex);
        WakeAll(FState->Signals);
    }
    void Reset() override {
        if (LockState(*FState) != 0) return;
        FState->Signaled = false;
        ::pthread_mutex_unlock(&FState->Mutex);
    }
    bool Signaled() override {
        if (LockState(*FState) != 0) return false;
        const bool signaled = FState->Signaled;
        ::pthread_mutex_unlock(&FState->Mutex);
        return signaled;
    }
    bool ManualReset() const override { return FState->ManualReset; }
    TWaitResult Wait(std::uint32_t timeoutMs, int& error) override {
        using TClock = std::chrono::steady_clock;
        const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if ((error = LockState(*FState)) != 0) return wrError;
            const bool signaled = FState->Signaled;
            if (signaled) TakeLocked();
            const std::uint32_t seen = std::atomic_ref(FState->Signals).load();
            ::pthread_mutex_unlock(&FState->Mutex);
            if (signaled) return wrSignaled;
            std::chrono::nanoseconds sleep = kLookAgain;
            if (timeoutMs != TSQLiteEvent::INFINITE) {
                const auto left = deadline - TClock::now();
                if (left <= TClock::duration::zero()) return wrTimeout;
                sleep = std::min<std::chrono::nanoseconds>(sleep, left);
            }
            if ((error = SleepWhileUnchanged(FState->Signals, seen, sleep)) != 0) return wrError;
        }
    }
    bool SeenAtOnce() const override { return false; }

    TEventLockRank LockRank() const override { return FRank; }
    bool Lock() override { return LockState(*FState) == 0; }
    void Unlock() override { ::pthread_mutex_unlock(&FState->Mutex); }
    bool SignaledLocked() const override { return FState->Signaled; }
    void ResetLocked() override { FState->Signaled = false; }

private:
    std::string FPath;
    TSharedState* FState;
    int FFile;  // holds the holder's lock
    TEventLockRank FRank;
};

enum class TOpened { Taken, Missing, Denied };

// Opens an object that is there and becomes one of its holders. One whose holders have all ended
// without letting go is removed: it is missing.
TOpened OpenShared(const std::string& path, TEventHandle& handle) {
    const int file = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0) return errno == ENOENT ? TOpened::Missing : TOpened::Denied;
    struct stat status {};
    // Only the user's own, and only one no one else may change.
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & 077) != 0 || status.st_size < static_cast<off_t>(sizeof(TSharedState))) {
        ::close(file);
        return TOpened::Denied;
    }
    void* memory = ::mmap(nullptr, sizeof(TSharedState), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (memory == MAP_FAILED) {
        ::close(file);
        return TOpened::Denied;
    }
    auto* state = static_cast<TSharedState*>(memory);
    TOpened opened = TOpened::Denied;
    if (state->Mark == kEventMark && LockState(*state) == 0) {
        if (state->Removed) {
            opened = TOpened::Missing;
        } else if (NoOtherHolder(file)) {
            Remove(*state, path);
            opened = TOpened::Missing;
        } else if (::flock(file, LOCK_SH | LOCK_NB) == 0) {
            opened = TOpened::Taken;
        }
        ::pthread_mutex_unlock(&state->Mutex);
    }
    if (opened != TOpened::Taken) {
        ::munmap(memory, sizeof(TSharedState));
        ::close(file);
        return opened;
    }
    handle = std::make_shared<TSharedEvent>(path, state, file, status);
    return TOpened::Taken;
}

void InitializeState(TSharedState& state, bool manualReset) {
    pthread_mutexattr_t mutexAttributes;
    ::pthread_mutexattr_init(&mutexAttributes);
    ::pthread_mutexattr_setpshared(&mutexAttributes, PTHREAD_PROCESS_SHARED);
    ::pthread_mutexattr_setrobust(&mutexAttributes, PTHREAD_MUTEX_ROBUST);
    ::pthread_mutex_init(&state.Mutex, &mutexAttributes);
    ::pthread_mutexattr_destroy(&mutexAttributes);
    state.Signals = 0;
    state.Signaled = false;
    state.ManualReset = manualReset;
    state.Removed = false;
    state.Mark = kEventMark;
}

// Makes a new object under the name: 0, or EEXIST when one is there, or the system's code of the
// failure. It is made without a name, with its creator's holder lock, and then linked under the
// name whole: whoever finds it finds it complete and held.
int CreateShared(const std::string& path, bool manualReset, TEventHandle& handle) {
    const int file = ::open(kSharedFolder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file < 0) return errno;
    void* memory = ::flock(file, LOCK_SH) == 0 && ::ftruncate(file, sizeof(TSharedState)) == 0
                       ? ::mmap(nullptr, sizeof(TSharedState), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0)
                       : MAP_FAILED;
    if (memory == MAP_FAILED) {
        const int error = errno;
        ::close(file);
        return error;
    }
    auto* state = static_cast<TSharedState*>(memory);
    InitializeState(*state, manualReset);
    const std::string unnamed = "/proc/self/fd/" + std::to_string(file);
    struct stat status {};
    if (::fstat(file, &status) != 0 ||
        ::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        const int error = errno;
        ::munmap(memory, sizeof(TSharedState));
        ::close(file);
        return error;
    }
    handle = std::make_shared<TSharedEvent>(path, state, file, status);
    return 0;
}

}  // namespace

TEventHandle TSharedEventObject::Create(const std::string& name, bool manualReset) {
    const std::string path = SharedFilePath(name);
    TEventHandle handle;
    // An object found removed, its holders gone, has left its name free: the next try makes one.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int made = CreateShared(path, manualReset, handle);
        if (made == 0) return handle;
        if (made != EEXIST) throw EOSError(SharedEventFailureText(name, kSharedFolder, made));
        switch (OpenShared(path, handle)) {
            case TOpened::Taken:
                return handle;
            case TOpened::Denied:
                throw EOSError(SharedEventFailureText(name, kSharedFolder, EEXIST));
            case TOpened::Missing:
                break;
        }
    }
    throw EOSError(SharedEventFailureText(name, kSharedFolder, EAGAIN));
}

TEventHandle TSharedEventObject::Open(const std::string& name) {
    TEventHandle handle;
    return OpenShared(SharedFilePath(name), handle) == TOpened::Taken ? handle : nullptr;
}

void TSharedEventObject::RemoveAbandoned(const std::string& namePrefix) {
    const std::string filePrefix = SharedFilePath(namePrefix);
    const std::string folder = std::string(kSharedFolder) + "/";
    DIR* directory = ::opendir(kSharedFolder);
    if (directory == nullptr) return;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string path = folder + entry->d_name;
        // Opening finds out whether a holder is left, and removes it when none is.
        TEventHandle handle;
        if (path.starts_with(filePrefix)) OpenShared(path, handle);
    }
    ::closedir(directory);
}

}  // namespace kv::db
