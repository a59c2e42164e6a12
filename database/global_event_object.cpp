// The named event shared by the user's processes, in a shared-memory object of its own.
#include "database/global_event_object.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

namespace kv::db {

namespace {

// The state in the shared memory. Ready is set last by the creator: an opener that comes in while
// the creator still sets it up waits for it.
struct TSharedState {
    std::atomic<std::uint32_t> Ready;
    pthread_mutex_t Mutex;
    pthread_cond_t Changed;
    std::uint32_t Holders;  // in all processes
    bool Signaled;
    bool Removed;  // the last holder let go; an opener must make a new one
};
constexpr std::uint32_t kReadyMark = 0x4b56'4576;  // "KVEv"
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

// The shared-memory name: the user's id, then the event's name with "/" and "%" written as "%xx"
// (shm_open's names hold no "/").
std::string SharedMemoryName(const std::string& name) {
    std::string result = "/kv-" + std::to_string(::geteuid()) + "-";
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

// Locks the mutex; one whose holder died with it is taken over (the state it guards is one flag
// and a count, always whole).
int Lock(TSharedState& state) {
    const int result = ::pthread_mutex_lock(&state.Mutex);
    if (result != EOWNERDEAD) return result;
    ::pthread_mutex_consistent(&state.Mutex);
    return 0;
}

class TSharedEvent final : public TEventObject {
public:
    TSharedEvent(std::string sharedName, TSharedState* state) : FSharedName(std::move(sharedName)), FState(state) {}
    ~TSharedEvent() override {
        if (Lock(*FState) == 0) {
            if (--FState->Holders == 0) {
                FState->Removed = true;
                ::shm_unlink(FSharedName.c_str());
            }
            ::pthread_mutex_unlock(&FState->Mutex);
        }
        ::munmap(FState, sizeof(TSharedState));
    }
    void Set() override { Change(true); }
    void Reset() override { Change(false); }
    bool Signaled() override {
        if (Lock(*FState) != 0) return false;
        const bool signaled = FState->Signaled;
        ::pthread_mutex_unlock(&FState->Mutex);
        return signaled;
    }
    TWaitResult Wait(std::uint32_t timeoutMs, int& error) override {
        timespec deadline{};
        ::clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000);
        deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1'000'000;
        if (deadline.tv_nsec >= 1'000'000'000) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1'000'000'000;
        }
        if ((error = Lock(*FState)) != 0) return wrError;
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
        ::pthread_mutex_unlock(&FState->Mutex);
        return result;
    }
    bool SeenAtOnce() const override { return false; }

private:
    void Change(bool signaled) {
        if (Lock(*FState) != 0) return;
        FState->Signaled = signaled;
        if (signaled) ::pthread_cond_broadcast(&FState->Changed);
        ::pthread_mutex_unlock(&FState->Mutex);
    }

    std::string FSharedName;
    TSharedState* FState;
};

enum class TOpened { Taken, Missing, Denied };

// Maps an object that is there and takes a place among its holders.
TOpened OpenShared(const std::string& sharedName, TEventHandle& handle) {
    const int fd = ::shm_open(sharedName.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return errno == ENOENT ? TOpened::Missing : TOpened::Denied;
    struct stat status {};
    // Only the user's own, and only one no one else may change.
    if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
        ::close(fd);
        return TOpened::Denied;
    }
    // Its creator may still be setting it up: it gets a moment.
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (status.st_size < static_cast<off_t>(sizeof(TSharedState)) && std::chrono::steady_clock::now() < patience) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::fstat(fd, &status);
    }
    void* memory = status.st_size < static_cast<off_t>(sizeof(TSharedState))
                       ? MAP_FAILED
                       : ::mmap(nullptr, sizeof(TSharedState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (memory == MAP_FAILED) return TOpened::Denied;
    auto* state = static_cast<TSharedState*>(memory);
    while (state->Ready.load(std::memory_order_acquire) != kReadyMark && std::chrono::steady_clock::now() < patience)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (state->Ready.load(std::memory_order_acquire) != kReadyMark || Lock(*state) != 0) {
        ::munmap(memory, sizeof(TSharedState));
        return TOpened::Denied;
    }
    const bool removed = state->Removed;
    if (!removed) ++state->Holders;
    ::pthread_mutex_unlock(&state->Mutex);
    if (removed) {
        ::munmap(memory, sizeof(TSharedState));
        return TOpened::Missing;
    }
    handle = std::make_shared<TSharedEvent>(sharedName, state);
    return TOpened::Taken;
}

[[noreturn]] void RaiseOSError(int error) {
    throw EOSError(std::strerror(error));
}

// Makes a new object under the name; false when one is there.
bool CreateShared(const std::string& sharedName, TEventHandle& handle) {
    const int fd = ::shm_open(sharedName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        RaiseOSError(errno);
    }
    void* memory = ::ftruncate(fd, sizeof(TSharedState)) == 0
                       ? ::mmap(nullptr, sizeof(TSharedState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                       : MAP_FAILED;
    const int error = errno;
    ::close(fd);
    if (memory == MAP_FAILED) {
        ::shm_unlink(sharedName.c_str());
        RaiseOSError(error);
    }
    auto* state = static_cast<TSharedState*>(memory);
    pthread_mutexattr_t mutexAttributes;
    ::pthread_mutexattr_init(&mutexAttributes);
    ::pthread_mutexattr_setpshared(&mutexAttributes, PTHREAD_PROCESS_SHARED);
    ::pthread_mutexattr_setrobust(&mutexAttributes, PTHREAD_MUTEX_ROBUST);
    ::pthread_mutex_init(&state->Mutex, &mutexAttributes);
    ::pthread_mutexattr_destroy(&mutexAttributes);
    pthread_condattr_t conditionAttributes;
    ::pthread_condattr_init(&conditionAttributes);
    ::pthread_condattr_setpshared(&conditionAttributes, PTHREAD_PROCESS_SHARED);
    ::pthread_condattr_setclock(&conditionAttributes, CLOCK_MONOTONIC);
    ::pthread_cond_init(&state->Changed, &conditionAttributes);
    ::pthread_condattr_destroy(&conditionAttributes);
    state->Holders = 1;
    state->Signaled = false;
    state->Removed = false;
    state->Ready.store(kReadyMark, std::memory_order_release);
    handle = std::make_shared<TSharedEvent>(sharedName, state);
    return true;
}

}  // namespace

TEventHandle TGlobalEventObject::Create(const std::string& name) {
    const std::string sharedName = SharedMemoryName(name);
    TEventHandle handle;
    // Between a last holder letting go and its name being free, neither works: try again.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (CreateShared(sharedName, handle)) return handle;
        switch (OpenShared(sharedName, handle)) {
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

TEventHandle TGlobalEventObject::Open(const std::string& name) {
    TEventHandle handle;
    return OpenShared(SharedMemoryName(name), handle) == TOpened::Taken ? handle : nullptr;
}

}  // namespace kv::db
