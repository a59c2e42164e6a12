#pragma once

#include <string>

#include "database/sqlite_event.h"

namespace kv::db {

// A named event that the processes of the user share: a small shared-memory object (shm_open)
// holding the state with a process-shared mutex and condition. Its name carries the user's id and
// it is made readable and writable for the user alone, so no other account can open, change or
// plant it. Like the event objects of the system it stands for, it is gone once its last holder in
// any process lets go (one that a process left behind when it ended stays until the machine restarts).
class TGlobalEventObject {
public:
    // Creates the event, or opens it when it is there; raises EOSError when the system refuses.
    static TEventHandle Create(const std::string& name);
    // Opens the event; null when it is not there or belongs to someone else.
    static TEventHandle Open(const std::string& name);
};

}  // namespace kv::db
