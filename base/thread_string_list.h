#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "base/event_loop.h"
#include "base/string_list.h"
#include "base/string_object_list.h"

namespace kv::base {

// A list of texts with one object per entry, shared by several threads: every operation runs under
// the list's one re-entrant lock. OnChanged reports additions, deletions, object changes and writes of
// Text and Sorted after the lock has been released, on the thread that made the change; Clear and
// Insert report nothing.
template <class T>
class TThreadStringList {
public:
    using TList = TStringObjectList<T>;

    std::function<void(TThreadStringList& sender)> OnChanged;

    TThreadStringList() = default;
    TThreadStringList(const TThreadStringList&) = delete;
    TThreadStringList& operator=(const TThreadStringList&) = delete;
    ~TThreadStringList() {
        std::lock_guard lock(FLock);
        FList.Clear();
    }

    // A text holding a CR is added line by line; the result is the index of the last line added, -1
    // when there was none.
    int Add(const std::string& item) {
        if (item.find('\r') == std::string::npos) return AddObject(item, nullptr);
        TStringList lines;
        lines.SetText(item);
        int last = -1;
        for (int i = 0; i < lines.Count(); ++i) last = AddObject(lines[i], nullptr);
        return last;
    }

    int AddObject(const std::string& item, T* object) {
        int index = Locked([&] { return FList.AddObject(item, object); });
        Changed();
        return index;
    }

    // Adds the text when it is not present and returns its index, else -1. With waitTime above 0 it
    // then waits for the entry to go away: ten passes of up to waitTime ms each, trying every 100 ms
    // and processing the main thread's pending work meanwhile when called there.
    int AddIfNotExists(const std::string& item, int waitTime) {
        int index = Locked([&] { return FList.IndexOf(item) == -1 ? FList.AddObject(item, nullptr) : -1; });
        if (index != -1) {
            Changed();
            return index;
        }
        for (int pass = 0; pass < 10 && waitTime > 0; ++pass) {
            for (int counted = 0; counted < waitTime; counted += 100) {
                index = AddIfNotExists(item, 0);
                if (index != -1) return index;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (EventLoop().IsMainThread()) EventLoop().ProcessMessages();
            }
        }
        return -1;
    }

    // Adds when object is not yet the object of any entry, else -1.
    int AddObjectIfNotExists(const std::string& item, T* object) {
        int index = Locked([&] { return FList.IndexOfObject(object) == -1 ? FList.AddObject(item, object) : -1; });
        if (index != -1) Changed();
        return index;
    }

    void Clear() {
        Locked([&] { FList.Clear(); });
    }
    void InsertItem(int index, const std::string& text, T* object) {
        Locked([&] { FList.InsertObject(index, text, object); });
    }
    void Insert(int index, const std::string& text) { InsertItem(index, text, nullptr); }
    void InsertObject(int index, const std::string& text, T* object) { InsertItem(index, text, object); }

    std::string Get(int index) {
        return Locked([&] { return FList[index]; });
    }
    T* GetObject(int index) {
        return Locked([&] { return FList.Objects(index); });
    }
    void PutObject(int index, T* object) {
        Locked([&] { FList.SetObject(index, object); });
        Changed();
    }

    void SaveToFile(const std::filesystem::path& file) {
        Locked([&] { FList.SaveToFile(file); });
    }

    void Delete(int index) {
        Locked([&] { FList.Delete(index); });
        Changed();
    }
    // Deletes the first entry with this text; reports a change also when there was none.
    void Delete(const std::string& item) {
        Locked([&] {
            int index = FList.IndexOf(item);
            if (index != -1) FList.Delete(index);
        });
        Changed();
    }
    // Deletes the first entry with this object; reports a change also when there was none.
    void Delete(const T* object) {
        Locked([&] {
            int index = FList.IndexOfObject(object);
            if (index != -1) FList.Delete(index);
        });
        Changed();
    }

    int Count() {
        return Locked([&] { return FList.Count(); });
    }
    int IndexOf(const std::string& item) {
        return Locked([&] { return FList.IndexOf(item); });
    }
    int IndexOfObject(const T* object) {
        return Locked([&] { return FList.IndexOfObject(object); });
    }

    std::string Text() {
        return Locked([&] { return FList.Text(); });
    }
    void SetText(const std::string& text) {
        Locked([&] { FList.SetText(text); });
        Changed();
    }
    bool Sorted() {
        return Locked([&] { return FList.Sorted(); });
    }
    void SetSorted(bool sorted) {
        Locked([&] { FList.SetSorted(sorted); });
        Changed();
    }
    TDuplicates Duplicates() {
        return Locked([&] { return FList.Duplicates; });
    }
    void SetDuplicates(TDuplicates duplicates) {
        Locked([&] { FList.Duplicates = duplicates; });
    }
    bool CaseSensitive() {
        return Locked([&] { return FList.CaseSensitive(); });
    }
    void SetCaseSensitive(bool caseSensitive) {
        Locked([&] { FList.SetCaseSensitive(caseSensitive); });
    }
    bool OwnsObjects() {
        return Locked([&] { return FList.OwnsObjects; });
    }
    void SetOwnsObjects(bool ownsObjects) {
        Locked([&] { FList.OwnsObjects = ownsObjects; });
    }

    // Enters the lock and hands out the inner list for compound work; pair with Unlock.
    TList& LockStringList() {
        FLock.lock();
        return FList;
    }
    void Unlock() { FLock.unlock(); }

private:
    template <class F>
    auto Locked(F&& work) {
        std::lock_guard lock(FLock);
        return work();
    }

    void Changed() {
        if (OnChanged) OnChanged(*this);
    }

    std::recursive_mutex FLock;
    TList FList;
};

}  // namespace kv::base
