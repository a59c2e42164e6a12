#pragma once

#include <string>

#include "database/sqlite_event.h"

namespace kv::db {

// A named event that the processes of the user share: a small shared-memory object (a file in
// /dev/shm, where shm_open keeps them) holding the state with a robust process-shared mutex, and a
// word that waiters sleep on (a futex). A process that dies at any moment, in a wait, a wait for
// several events or a change, leaves no trace that holds up the others.
// Its name carries the user's id and it is made readable and writable for the user alone, so no
// other account can open, change or plant it. Like the event objects of the system it stands for,
// it is gone once its last holder lets go, in whatever way: each holder keeps a shared lock (flock)
// on it, which the kernel drops when the holder's process ends, also by a kill, so an object whose
// holders have all ended is found out and removed by the next one that tries to open it.
class TSharedEventObject {
public:
    // Creates the event, one that resets itself after each successful wait unless manualReset, or
    // opens it when it is there, with the kind it was made with; raises EOSError with a German
    // text naming the event and the cause when the system refuses.
    static TEventHandle Create(const std::string& name, bool manualReset);
    // Opens the event; null when it is not there or belongs to someone else.
    static TEventHandle Open(const std::string& name);
    // Removes the objects whose names begin with namePrefix and whose holders have all ended (their
    // names are not always asked for again).
    static void RemoveAbandoned(const std::string& namePrefix);
};

}  // namespace kv::db
