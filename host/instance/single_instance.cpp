// One running program per user: the lock and the hand-over of a second start's files.
#include "host/instance/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "base/utf8.h"
#include "host/instance/kalvora_dde_server.h"
#include "platform/dde/dde_channel.h"
#include "platform/ipc/local_message_socket.h"

namespace kv::host {

namespace {

// What a start without its runtime folder means for the user.
constexpr const char* RuntimeFolderConsequence =
    " Kalvora startet ohne Schutz vor einem zweiten Start: ein weiterer Start öffnet ein eigenes Fenster, "
    "statt seine Projekte diesem Fenster zu übergeben.";

}  // namespace

// A thread blocked on the lock file until the instance that holds it ends. The lock belongs to one
// opening of the file, so the thread opens it anew; the lock object takes that opening over once it
// holds the lock.
struct TSingleInstanceLock::TReleaseWait {
    std::mutex Mutex;
    std::condition_variable Released;
    int File = -1;
    bool Finished = false;  // the thread's wait has ended, with the lock or without
    bool Taken = false;
    bool Abandoned = false;  // the lock object is gone: whoever comes last closes File
};

TSingleInstanceLock::TSingleInstanceLock() {
    try {
        FPath = kv::platform::UserRuntimeFolder() / "Kalvora32.lock";
        FFile = ::open(FPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } catch (const kv::platform::ELocalSocketError& error) {
        FFile = -1;
        FWarning = std::string(error.what()) + RuntimeFolderConsequence;
    }
    // Without a lock file there is no way to find another instance: this one runs as the first.
    FHeld = FFile < 0 || flock(FFile, LOCK_EX | LOCK_NB) == 0;
}

TSingleInstanceLock::~TSingleInstanceLock() {
    if (FReleaseWait) {
        std::lock_guard guard(FReleaseWait->Mutex);
        FReleaseWait->Abandoned = true;
        if (FReleaseWait->Finished && FReleaseWait->File >= 0) close(std::exchange(FReleaseWait->File, -1));
    }
    if (FFile >= 0) close(FFile);
}

bool TSingleInstanceLock::AwaitRelease(std::chrono::milliseconds limit) {
    if (FHeld) return true;
    if (!FReleaseWait) {
        auto wait = std::make_shared<TReleaseWait>();
        wait->File = ::open(FPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (wait->File < 0) {
            std::this_thread::sleep_for(limit);
            return false;
        }
        FReleaseWait = wait;
        // Detached: while the other instance runs, the thread stays blocked until this process ends.
        std::thread([wait] {
            int result;
            while ((result = flock(wait->File, LOCK_EX)) != 0 && errno == EINTR) {
            }
            std::lock_guard guard(wait->Mutex);
            wait->Finished = true;
            wait->Taken = result == 0;
            if (wait->Abandoned) close(std::exchange(wait->File, -1));
            wait->Released.notify_all();
        }).detach();
    }
    std::unique_lock guard(FReleaseWait->Mutex);
    if (!FReleaseWait->Released.wait_for(guard, limit, [this] { return FReleaseWait->Taken; })) return false;
    close(FFile);
    FFile = std::exchange(FReleaseWait->File, -1);
    FHeld = true;
    return true;
}

THandOverResult HandOverToRunningInstance(const std::vector<std::string>& files, TSingleInstanceLock& lock,
                                          THandOverPatience patience) {
    std::unique_ptr<kv::platform::TDdeClient> client;
    for (int attempt = 0; attempt < patience.Attempts && !client; ++attempt) {
        // An instance in its ending no longer answers but holds the lock until it has gone: this
        // start then runs in its place.
        if (attempt > 0 && lock.AwaitRelease(std::chrono::milliseconds(patience.PauseMs)))
            return THandOverResult::FirstInstanceEnded;
        client = kv::platform::TDdeClient::Connect(KalvoraDDEService, KalvoraDDETopic);
    }
    if (!client) return THandOverResult::Failed;
    client->AdviseStart(KalvoraDDEItemOpenFile, kv::platform::CF_UNICODETEXT);
    for (const std::string& file : files) {
        const std::u16string name = kv::base::UTF8ToUTF16(file) + u'\0';
        const std::string bytes(reinterpret_cast<const char*>(name.data()), name.size() * sizeof(char16_t));
        // A file the running instance cannot open is its own business: it shows why. Only a poke
        // that does not arrive ends the hand-over.
        if (!client->Deliver(KalvoraDDEItemOpenFile, kv::platform::CF_UNICODETEXT, bytes))
            return THandOverResult::Failed;
    }
    return client->Deliver(KalvoraDDEItemRestore, kv::platform::CF_UNICODETEXT, std::string(2, '\0'))
               ? THandOverResult::Delivered
               : THandOverResult::Failed;
}

}  // namespace kv::host
