#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "base/list_types.h"

namespace kv::base {

// A list of objects shared by several threads: every operation runs under the list's one
// re-entrant lock, so a thread holding LockList may call the list again. When OwnsObjects is set the
// list deletes the objects that Clear, RemoveItem and its destructor take out, unless OnFreeObject
// vetoes it; a vetoed object leaves the list all the same and belongs to the handler from then on.
// OnFreeObject runs inside the lock: it may use the list but must not wait for another thread.
template <class T>
class TThreadedClassList {
public:
    using TOnFreeObjectEvent = std::function<void(TThreadedClassList& sender, T* item, bool& canFree)>;

    // Set before the list is shared; read without the lock.
    TDuplicates Duplicates = TDuplicates::dupAccept;
    bool OwnsObjects = true;
    TOnFreeObjectEvent OnFreeObject;

    TThreadedClassList() = default;
    TThreadedClassList(const TThreadedClassList&) = delete;
    TThreadedClassList& operator=(const TThreadedClassList&) = delete;
    ~TThreadedClassList() {
        if (OwnsObjects) Clear();
    }

    void Add(T* item) {
        std::lock_guard lock(FLock);
        if (Duplicates != TDuplicates::dupAccept && Contains(item)) {
            if (Duplicates == TDuplicates::dupIgnore) return;
            char address[32];
            std::snprintf(address, sizeof address, "%p", static_cast<const void*>(item));
            throw EListError(std::string("List does not allow duplicates (") + address + ")");
        }
        FList.push_back(item);
    }

    void Clear() {
        std::lock_guard lock(FLock);
        if (OwnsObjects) {
            const std::size_t count = FList.size();
            // A handler that shortens the list meanwhile must not make us read past its end.
            for (std::size_t i = 0; i < count && i < FList.size(); ++i) Free(FList[i]);
        }
        FList.clear();
    }

    // Enters the lock and hands out the items for compound work; pair with UnlockList, or use Locked().
    std::vector<T*>& LockList() {
        FLock.lock();
        return FList;
    }
    void UnlockList() { FLock.unlock(); }

    // The items under the lock for as long as the returned guard lives.
    class TLocked {
    public:
        explicit TLocked(TThreadedClassList& list) : FOwner(list), FItems(list.LockList()) {}
        ~TLocked() { FOwner.UnlockList(); }
        TLocked(const TLocked&) = delete;
        TLocked& operator=(const TLocked&) = delete;
        std::vector<T*>& operator*() const { return FItems; }
        std::vector<T*>* operator->() const { return &FItems; }

    private:
        TThreadedClassList& FOwner;
        std::vector<T*>& FItems;
    };
    TLocked Locked() { return TLocked(*this); }

    void Remove(T* item) { RemoveItem(item, TDirection::FromBeginning); }

    void RemoveItem(T* item, TDirection direction) {
        std::lock_guard lock(FLock);
        typename std::vector<T*>::iterator found;
        if (direction == TDirection::FromBeginning) {
            found = std::find(FList.begin(), FList.end(), item);
        } else {
            auto reverse = std::find(FList.rbegin(), FList.rend(), item);
            found = reverse == FList.rend() ? FList.end() : std::prev(reverse.base());
        }
        if (found == FList.end()) return;
        FList.erase(found);
        if (OwnsObjects) Free(item);
    }

    int Count() {
        std::lock_guard lock(FLock);
        return static_cast<int>(FList.size());
    }

    T* Get(int index) {
        std::lock_guard lock(FLock);
        CheckIndex(index);
        return FList[static_cast<std::size_t>(index)];
    }

    // Replaces the item at index; the replaced item is not freed.
    void Put(int index, T* item) {
        std::lock_guard lock(FLock);
        CheckIndex(index);
        FList[static_cast<std::size_t>(index)] = item;
    }

private:
    bool Contains(T* item) const { return std::find(FList.begin(), FList.end(), item) != FList.end(); }

    void CheckIndex(int index) const {
        if (index < 0 || index >= static_cast<int>(FList.size()))
            throw EListError("List index out of bounds (" + std::to_string(index) +
                             "). TThreadedClassList range is 0.." + std::to_string(static_cast<int>(FList.size()) - 1));
    }

    void Free(T* item) {
        bool canFree = true;
        if (OnFreeObject) OnFreeObject(*this, item, canFree);
        if (canFree) delete item;
    }

    std::recursive_mutex FLock;
    std::vector<T*> FList;
};

}  // namespace kv::base
