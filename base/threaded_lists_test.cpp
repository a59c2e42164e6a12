// Tests of the lists shared between threads: locking, ownership and removal of items.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "base/exceptions.h"
#include "base/manual_event_loop.h"
#include "base/threaded_class_list.h"
#include "base/thread_string_list.h"
#include "tests/support/thread_activity.h"

namespace kv::base {
namespace {

// Records its own destruction, so a test sees which items a list freed.
struct TTracked {
    // The set is held by reference and written by the destructor, so it must outlive every item;
    // the tests therefore declare it before their lists. It keeps an id once, so it shows that an
    // item was freed, not how often.
    explicit TTracked(int id, std::set<int>& freed) : Id(id), Freed(freed) {}
    ~TTracked() { Freed.insert(Id); }
    int Id;
    std::set<int>& Freed;
};

// The vetoed item is created outside the inner block because it must outlive the list: the handler
// takes it over, and the test deletes it itself at the end.
TEST(ThreadedClassList, ClearFreesEveryItemButTheVetoedOneAndEmptiesTheList) {
    std::set<int> freed;
    auto* kept = new TTracked(2, freed);
    {
        TThreadedClassList<TTracked> list;
        for (int id : {1, 3}) list.Add(new TTracked(id, freed));
        list.Add(kept);
        std::vector<int> offered;
        // The handler is asked once per item, in list order, so the ids arrive as 1, 3, 2. canFree
        // comes in as true, and setting it to false leaves that one item alive while the list
        // still drops it.
        list.OnFreeObject = [&](TThreadedClassList<TTracked>& sender, TTracked* item, bool& canFree) {
            EXPECT_EQ(&sender, &list);
            EXPECT_TRUE(canFree);
            offered.push_back(item->Id);
            if (item == kept) canFree = false;
        };
        list.Clear();
        EXPECT_EQ(offered, (std::vector<int>{1, 3, 2}));
        EXPECT_EQ(freed, (std::set<int>{1, 3}));
        EXPECT_EQ(list.Count(), 0);
    }
    // The list's destructor has run by now. Clear had already dropped the vetoed item, so the
    // destructor must not free it either, and id 2 is still absent.
    EXPECT_EQ(freed, (std::set<int>{1, 3})) << "the vetoed item belongs to the handler";
    delete kept;
}

TEST(ThreadedClassList, OwnershipDecidesWhatTheDestructorAndRemoveFree) {
    std::set<int> freed;
    // This item lives on the stack, so a list that freed it would destroy it a second time at the
    // end of the test.
    TTracked outsider(9, freed);
    // Declared outside the inner block, so the item is still alive when the list is destroyed and
    // an empty set really means that the list freed nothing.
    std::vector<std::unique_ptr<TTracked>> mine;
    {
        TThreadedClassList<TTracked> list;
        list.OwnsObjects = false;
        mine.push_back(std::make_unique<TTracked>(1, freed));
        list.Add(mine.back().get());
    }
    EXPECT_TRUE(freed.empty()) << "a list that owns nothing frees nothing";

    // OwnsObjects is left at its default here, and the removal below shows that the default is to
    // own: taking out item 5 also frees it.
    TThreadedClassList<TTracked> owning;
    owning.Add(new TTracked(5, freed));
    owning.Remove(&outsider);
    EXPECT_TRUE(freed.empty()) << "removing an item that is not in the list frees nothing";
    EXPECT_EQ(owning.Count(), 1);
    owning.Remove(owning.Get(0));
    EXPECT_EQ(freed, std::set<int>{5});
    EXPECT_EQ(owning.Count(), 0);
}

// The list starts as a, b, a. Searching from the end takes out the last a and leaves a, b;
// searching from the beginning then takes out the first and leaves b. The items are stack
// variables, so ownership has to be off before they are added.
TEST(ThreadedClassList, RemoveItemSearchesFromEitherEnd) {
    int a = 1, b = 2;
    TThreadedClassList<int> list;
    list.OwnsObjects = false;
    for (int* item : {&a, &b, &a}) list.Add(item);
    list.RemoveItem(&a, TDirection::FromEnd);
    EXPECT_EQ(*list.Locked(), (std::vector<int*>{&a, &b}));
    list.RemoveItem(&a, TDirection::FromBeginning);
    EXPECT_EQ(*list.Locked(), (std::vector<int*>{&b}));
}

TEST(ThreadedClassList, DuplicatesAndIndexErrors) {
    int a = 1, b = 2;
    // Each case adds the same pointer twice to a fresh list. Accepting gives a count of 2,
    // ignoring drops the second quietly, and the error case raises and still leaves the count at
    // 1.
    struct TCase {
        TDuplicates Duplicates;
        int CountAfter;
        bool Raises;
    } cases[] = {{TDuplicates::dupAccept, 2, false}, {TDuplicates::dupIgnore, 1, false}, {TDuplicates::dupError, 1, true}};
    for (const auto& c : cases) {
        TThreadedClassList<int> list;
        list.OwnsObjects = false;
        list.Duplicates = c.Duplicates;
        list.Add(&a);
        if (c.Raises)
            EXPECT_THROW(list.Add(&a), EListError);
        else
            list.Add(&a);
        EXPECT_EQ(list.Count(), c.CountAfter);
    }
    TThreadedClassList<int> list;
    list.OwnsObjects = false;
    list.Add(&a);
    list.Put(0, &b);
    EXPECT_EQ(list.Get(0), &b);
    // With one entry the only valid index is 0, so 1 is the first index past the end and -1 the
    // first below it.
    EXPECT_THROW(list.Get(1), EListError);
    EXPECT_THROW(list.Put(-1, &a), EListError);
}

TEST(ThreadedClassList, TheHolderOfTheLockCanUseTheListWhileOthersWait) {
    int a = 1, b = 2;
    TThreadedClassList<int> list;
    list.OwnsObjects = false;
    std::atomic<bool> otherAdded{false};
    // Declared outside the block so that it can be joined after the lock is released. Joining
    // while the lock is held would never return, since the thread needs that lock to finish.
    std::thread other;
    {
        // The lock is held for as long as this object lives, that is, to the end of the block.
        auto items = list.Locked();
        list.Add(&a);  // the same thread enters the lock again
        std::atomic<long> otherId{0};
        other = std::thread([&] {
            otherId = kv::test::CurrentThreadId();
            list.Add(&b);
            otherAdded = true;
        });
        // The other thread has either passed the lock (wrongly) or blocks on it.
        EXPECT_TRUE(kv::test::WaitUntil([&] {
            // Either outcome ends the wait, so a lock that lets the thread through is reported by
            // the next check and not by a timeout. An id of 0 means that the thread has not yet
            // stored its own, so its activity is not asked for.
            return otherAdded || (otherId != 0 && kv::test::ThreadActivity(otherId) ==
                                                      kv::test::TThreadActivity::WaitingOnLock);
        }));
        EXPECT_FALSE(otherAdded) << "another thread waits while the lock is held";
        EXPECT_EQ(items->size(), 1u);
    }
    // The block has ended and released the lock, so the waiting Add goes through and puts b behind
    // a.
    other.join();
    EXPECT_EQ(*list.Locked(), (std::vector<int*>{&a, &b}));
}

TEST(ThreadStringList, ChangeReportsFollowTheOperations) {
    TThreadStringList<int> list;
    int changes = 0;
    list.OnChanged = [&](TThreadStringList<int>&) { ++changes; };
    // The steps share one list and run in order, each on what the previous one left. Reports don't
    // simply mean "something changed": Add reports once per line, deleting a missing text still
    // reports, and Insert and Clear report nothing.
    struct TStep {
        const char* What;
        std::function<void()> Run;
        int Reports;
    } steps[] = {
        {"Add of two lines", [&] { EXPECT_EQ(list.Add("a\r\nb"), 1); }, 2},
        {"Add of text with LF only", [&] { list.Add("c\nd"); }, 1},
        {"Insert", [&] { list.Insert(0, "x"); }, 0},
        {"Delete of a missing text", [&] { list.Delete(std::string("missing")); }, 1},
        {"Delete by text", [&] { list.Delete(std::string("X")); }, 1},
        {"Sorted", [&] { list.SetSorted(true); }, 1},
        {"Clear", [&] { list.Clear(); }, 0},
        {"Text", [&] { list.SetText("p\rq"); }, 1},
    };
    for (const auto& step : steps) {
        // The counter runs on through all steps, so each step is judged by the difference it
        // makes.
        int before = changes;
        step.Run();
        EXPECT_EQ(changes - before, step.Reports) << step.What;
    }
    EXPECT_EQ(list.Text(), "p\r\nq\r\n");
}

TEST(ThreadStringList, LinesAndSortedListRules) {
    TThreadStringList<int> list;
    // Add returns the index of the last line it added: "a" gets 0 and "b" gets 1. A lone LF
    // doesn't split, so "c\nd" becomes the single entry 2.
    EXPECT_EQ(list.Add("a\r\nb"), 1);
    EXPECT_EQ(list.Add("c\nd"), 2);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Get(2), "c\nd");
    EXPECT_EQ(list.Add("\r"), 3) << "a lone CR ends one empty line";
    EXPECT_EQ(list.IndexOf("B"), 1) << "case-insensitive by default";

    // Sorting moves the empty line to the front: "", "a", "b", "c\nd". From here "A" counts as a
    // duplicate of "a", a caller may no longer choose the position, and "aa" lands between "a" and
    // "b" at index 2.
    list.SetSorted(true);
    list.SetDuplicates(TDuplicates::dupError);
    EXPECT_THROW(list.Add("A"), EListError);
    EXPECT_THROW(list.Insert(0, "z"), EListError);
    EXPECT_EQ(list.Add("aa"), 2);
    EXPECT_EQ(list.Text(), "\r\na\r\naa\r\nb\r\nc\nd\r\n");
}

TEST(ThreadStringList, OwnedObjectsAreFreedWithTheirEntries) {
    std::set<int> freed;
    {
        TThreadStringList<TTracked> list;
        list.SetOwnsObjects(true);
        auto* one = new TTracked(1, freed);
        list.AddObject("one", one);
        list.AddObject("two", new TTracked(2, freed));
        list.AddObject("three", new TTracked(3, freed));
        // The text "again" is new, but the object is already in the list, so it is the object that
        // decides and nothing is added.
        EXPECT_EQ(list.AddObjectIfNotExists("again", one), -1);
        EXPECT_EQ(list.GetObject(0), one);
        list.Delete(one);
        EXPECT_EQ(freed, std::set<int>{1});
        list.Clear();
        EXPECT_EQ(freed, (std::set<int>{1, 2, 3}));
        // Left in the list on purpose, so that the destructor at the end of the block has an entry
        // to free.
        list.AddObject("four", new TTracked(4, freed));
    }
    EXPECT_EQ(freed, (std::set<int>{1, 2, 3, 4}));
}

TEST(ThreadStringList, AddIfNotExistsWaitsForTheEntryToGoAway) {
    TManualEventLoop loop;
    SetEventLoop(&loop);
    loop.SetMainThread(std::this_thread::get_id());
    TThreadStringList<int> list;
    list.Add("busy");
    // A pass length of 0 gives up without waiting for the entry to go.
    EXPECT_EQ(list.AddIfNotExists("busy", 0), -1);

    // Gives the later result its number: once "busy" is deleted, "other" moves to index 0 and the
    // new entry gets 1.
    list.Add("other");
    // The entry goes away only once the waiting call has run the main thread's pending work, which
    // proves that it waits and keeps the main thread's messages flowing meanwhile.
    std::atomic<bool> pumped = false;
    std::thread remover([&] {
        loop.RunOnMainThread([&] { pumped = true; });
        kv::test::WaitUntil([&] { return pumped.load(); });
        list.Delete(std::string("busy"));
    });
    // Passes long enough together for the remover on a machine loaded several times over.
    const int passLength = static_cast<int>(std::chrono::milliseconds(kv::test::WaitLimit).count() / 10);
    EXPECT_EQ(list.AddIfNotExists("busy", passLength), 1);
    remover.join();
    EXPECT_TRUE(pumped);

    EXPECT_EQ(list.AddIfNotExists("BUSY", 100), -1) << "an entry that stays gives -1 after the passes";
    EXPECT_EQ(list.Count(), 2);
    // The loop is a local variable, so it has to be unregistered before it goes out of scope.
    SetEventLoop(nullptr);
}

}  // namespace
}  // namespace kv::base
