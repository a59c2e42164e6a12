// The named event shared by the user's processes, in a shared-memory file of its own.
#include "database/shared_event_object.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace kv::db {

namespace {

// Where shm_open keeps its objects; the files are made and linked here directly, so that an object
// is complete before its name can be found.
constexpr const char* kSharedFolder = "/dev/shm";

// The state in the shared memory.
struct TSharedState {
    std::uint32_t Mark;  // kEventMark: one of these events
    pthread_mutex_t Mutex;
    pthread_cond_t Changed;
    bool Signaled;
    bool ManualReset;  // else it resets itself when a wait for it succeeds
    bool Removed;  // its holders are gone and its name is free; an opener must make a new one
};
constexpr std::uint32_t kEventMark = 0x4b56'4532;  // "KVE2"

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
    void Set() override { Change(true); }
    void Reset() override { Change(false); }
    bool Signaled() override {
        if (LockState(*FState) != 0) return false;
        const bool signaled = FState->Signaled;
        ::pthread_mutex_unlock(&FState->Mutex);
        return signaled;
    }
    bool ManualReset() const override { return FState->ManualReset; }
    TWaitResult Wait(std::uint32_t timeoutMs, int& error) override {
        timespec deadline{};
        ::clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000);
        deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1'000'000;
        if (deadline.tv_nsec >= 1'000'000'000) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1'000'000'000;
        }
        if ((error = LockState(*FState)) != 0) return wrError;
        TWaitResult result = wrSignaled;
        while (!FState->Signaled) {
            int waited = timeoutMs == TSQLiteEvent::INFINITE
                             ? ::pthread_cond_wait(&FState->Changed, &FState->Mutex)
                             : ::pthread_cond_timedwait(&FState->Changed, &FState->Mutex, &deadline);
            if (waited == EOWNERDEAD) {
                ::pthread_mutex_consistent(&FState->Mutex);
                waited = 0;
            }
            if (waited == ETIMEDOUT) {
                result = FState->Signaled ? wrSignaled : wrTimeout;
                break;
            }
            if (waited != 0) {
                error = waited;
                result = wrError;
                break;
            }
        }
        if (result == wrSignaled) TakeLocked();
        ::pthread_mutex_unlock(&FState->Mutex);
        return result;
    }
    bool SeenAtOnce() const override { return false; }

    TEventLockRank LockRank() const override { return FRank; }
    bool Lock() override { return LockState(*FState) == 0; }
    void Unlock() override { ::pthread_mutex_unlock(&FState->Mutex); }
    bool SignaledLocked() const override { return FState->Signaled; }
    void ResetLocked() override { FState->Signaled = false; }

private:
    void Change(bool signaled) {
        if (LockState(*FState) != 0) return;
        FState->Signaled = signaled;
        if (signaled) ::pthread_cond_broadcast(&FState->Changed);
        ::pthread_mutex_unlock(&FState->Mutex);
    }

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

[[noreturn]] void RaiseOSError(int error) {
    throw EOSError(std::strerror(error));
}

void InitializeState(TSharedState& state, bool manualReset) {
    pthread_mutexattr_t mutexAttributes;
    ::pthread_mutexattr_init(&mutexAttributes);
    ::pthread_mutexattr_setpshared(&mutexAttributes, PTHREAD_PROCESS_SHARED);
    ::pthread_mutexattr_setrobust(&mutexAttributes, PTHREAD_MUTEX_ROBUST);
    ::pthread_mutex_init(&state.Mutex, &mutexAttributes);
    ::pthread_mutexattr_destroy(&mutexAttributes);
    pthread_condattr_t conditionAttributes;
    ::pthread_condattr_init(&conditionAttributes);
    ::pthread_condattr_setpshared(&conditionAttributes, PTHREAD_PROCESS_SHARED);
    ::pthread_condattr_setclock(&conditionAttributes, CLOCK_MONOTONIC);
    ::pthread_cond_init(&state.Changed, &conditionAttributes);
    ::pthread_condattr_destroy(&conditionAttributes);
    state.Signaled = false;
    state.ManualReset = manualReset;
    state.Removed = false;
    state.Mark = kEventMark;
}

// Makes a new object under the name; false when one is there. It is made without a name, with its
// creator's holder lock, and then linked under the name whole: whoever finds it finds it complete
// and held.
bool CreateShared(const std::string& path, bool manualReset, TEventHandle& handle) {
    const int file = ::open(kSharedFolder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file < 0) RaiseOSError(errno);
    void* memory = ::flock(file, LOCK_SH) == 0 && ::ftruncate(file, sizeof(TSharedState)) == 0
                       ? ::mmap(nullptr, sizeof(TSharedState), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0)
                       : MAP_FAILED;
    if (memory == MAP_FAILED) {
        const int error = errno;
        ::close(file);
        RaiseOSError(error);
    }
    auto* state = static_cast<TSharedState*>(memory);
    InitializeState(*state, manualReset);
    const std::string unnamed = "/proc/self/fd/" + std::to_string(file);
    if (::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        const int error = errno;
        ::munmap(memory, sizeof(TSharedState));
        ::close(file);
        if (error == EEXIST) return false;
        RaiseOSError(error);
    }
    struct stat status {};
    if (::fstat(file, &status) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        ::munmap(memory, sizeof(TSharedState));
        ::close(file);
        RaiseOSError(error);
    }
    handle = std::make_shared<TSharedEvent>(path, state, file, status);
    return true;
}

}  // namespace

TEventHandle TSharedEventObject::Create(const std::string& name, bool manualReset) {
    const std::string path = SharedFilePath(name);
    TEventHandle handle;
    // An object found removed, its holders gone, has left its name free: the next try makes one.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (CreateShared(path, manualReset, handle)) return handle;
        switch (OpenShared(path, handle)) {
            case TOpened::Taken:
                return handle;
            case TOpened::Denied:
                RaiseOSError(EACCES);
            case TOpened::Missing:
                break;
        }
    }
    RaiseOSError(EAGAIN);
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
