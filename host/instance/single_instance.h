#pragma once

// The single-instance lock and the hand-over of a second start; the layer is described in instance.h.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kv::host {

// The single-instance lock "Kalvora32": a lock file in the user's private runtime folder, held for the
// life of the process (released by the system when the process ends, also after a crash).
class TSingleInstanceLock {
public:
    TSingleInstanceLock();
    ~TSingleInstanceLock();
    TSingleInstanceLock(const TSingleInstanceLock&) = delete;
    TSingleInstanceLock& operator=(const TSingleInstanceLock&) = delete;

    // True when this process is the first instance: it holds the lock now.
    bool IsFirstInstance() const { return FHeld; }

    // Waits up to limit for the instance that holds the lock to end, and takes the lock then; true
    // when this process holds it now. The wait goes on between calls: an end in between counts.
    bool AwaitRelease(std::chrono::milliseconds limit);

    // Empty, or the German warning for the user when the runtime folder could not be used (another
    // user owns it, others may enter it): the folder, why, and that this run guards against no second
    // start.
    const std::string& Warning() const { return FWarning; }

private:
    struct TReleaseWait;

    std::filesystem::path FPath;
    int FFile = -1;
    bool FHeld = false;
    std::string FWarning;
    // Shared with the thread that waits for the lock: that thread may be blocked still when this
    // process ends.
    std::shared_ptr<TReleaseWait> FReleaseWait;
};

// How long a second instance keeps trying to reach the first one: 200 further attempts, 500 ms apart.
struct THandOverPatience {
    int Attempts = 201;
    int PauseMs = 500;
};

enum class THandOverResult {
    Delivered,
    // The running instance could not be reached, or a file could not be delivered.
    Failed,
    // The instance that held the lock ended meanwhile (it was ending when this one started): this
    // process holds the lock now and runs as the first instance.
    FirstInstanceEnded,
};

// The second instance's hand-over: every file in order is handed to the running instance, which
// opens it as its project; then the running instance is asked to come to the front. No files: only
// the request to come to the front. Between the attempts to reach the running instance it waits for
// that instance to end (lock is this process's, not holding the lock).
THandOverResult HandOverToRunningInstance(const std::vector<std::string>& files, TSingleInstanceLock& lock,
                                          THandOverPatience patience = {});

}  // namespace kv::host
