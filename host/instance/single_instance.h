#pragma once

// The single-instance lock and the hand-over of a second start; the layer is described in instance.h.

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

    // Empty, or the German warning for the user when the runtime folder could not be used (another
    // user owns it, others may enter it): the folder, why, and that this run guards against no second
    // start.
    const std::string& Warning() const { return FWarning; }

private:
    int FFile = -1;
    bool FHeld = false;
    std::string FWarning;
};

// How long a second instance keeps trying to reach the first one: 200 further attempts, 500 ms apart.
struct THandOverPatience {
    int Attempts = 201;
    int PauseMs = 500;
};

// The second instance's hand-over: every file in order is handed to the running instance, which
// opens it as its project; then the running instance is asked to come to the front. No files: only
// the request to come to the front. False when the running instance could not be reached or a file
// could not be delivered.
bool HandOverToRunningInstance(const std::vector<std::string>& files, THandOverPatience patience = {});

}  // namespace kv::host
