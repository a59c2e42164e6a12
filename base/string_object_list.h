/*
 * Keeps texts in order, each paired with a plain object pointer, and can switch between a free
 * order and a sorted one. Additions pass through AddObject, which appends to an unsorted list; in
 * a sorted one Find gives the place and Duplicates decides about a text already present. Sorting,
 * searching and duplicate checks share Compare, so they agree on what counts as equal. Find relies
 * on the entries being in Compare's order while FSorted is set, which is why texts are handed out
 * as const and a change of case sensitivity sorts again.
 */
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "base/list_types.h"
#include "base/stream.h"
#include "base/string_list.h"

namespace kv::base {

// A list of texts with one object per entry (the class library's string list with objects): unsorted
// and case-insensitive unless set otherwise; a sorted list keeps its order and applies Duplicates.
// With OwnsObjects it deletes the objects of the entries it deletes or clears.
template <class T>
class TStringObjectList {
public:
    struct TItem {
        std::string Text;
        T* Object = nullptr;
    };

    TDuplicates Duplicates = TDuplicates::dupIgnore;
    // Looked at when entries are deleted or cleared, not when they are added; the destructor
    // clears too, so the value at that time counts.
    bool OwnsObjects = false;

    TStringObjectList() = default;
    // Copies are ruled out because two lists owning the same pointers would delete each object
    // twice.
    TStringObjectList(const TStringObjectList&) = delete;
    TStringObjectList& operator=(const TStringObjectList&) = delete;
    ~TStringObjectList() { Clear(); }

    int Count() const { return static_cast<int>(FItems.size()); }
    const std::string& operator[](int index) const { return At(index).Text; }
    T* Objects(int index) const { return At(index).Object; }
    // Only the pointer is exchanged: the previous object is not deleted, even with OwnsObjects.
    void SetObject(int index, T* object) { At(index).Object = object; }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

    bool Sorted() const { return FSorted; }
    void SetSorted(bool sorted) {
        // The sort is stable, so equal texts keep their relative order, and duplicates already in
        // the list stay. Switching sorting off leaves the entries where they are.
        if (sorted && !FSorted)
            std::stable_sort(FItems.begin(), FItems.end(),
                             [this](const TItem& a, const TItem& b) { return Compare(a.Text, b.Text) < 0; });
        FSorted = sorted;
    }
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool caseSensitive) {
        FCaseSensitive = caseSensitive;
        if (FSorted) {
            // Cleared first because SetSorted sorts only when going from unsorted to sorted.
            FSorted = false;
            SetSorted(true);
        }
    }

    int Add(std::string text) { return AddObject(std::move(text), nullptr); }

    int AddObject(std::string text, T* object) {
        if (!FSorted) {
            FItems.push_back(TItem{std::move(text), object});
            return Count() - 1;
        }
        int index = 0;
        if (Find(text, index)) {
            // The existing entry keeps its own object; the one passed in is not stored and remains
            // the caller's.
            if (Duplicates == TDuplicates::dupIgnore) return index;
            if (Duplicates == TDuplicates::dupError) throw EListError("String list does not allow duplicates");
        }
        // Find's index is the first place that keeps the order. With duplicates accepted, adding
        // "B" to "a", "b" without regard to case puts it at 1, before its equal.
        FItems.insert(FItems.begin() + index, TItem{std::move(text), object});
        return index;
    }

    void InsertObject(int index, std::string text, T* object) {
        // A position chosen by the caller could break the order that the binary search depends on.
        if (FSorted) throw EListError("Operation not allowed on sorted list");
        if (index < 0 || index > Count()) throw IndexError(index);
        FItems.insert(FItems.begin() + index, TItem{std::move(text), object});
    }

    void Delete(int index) {
        // The pointer is taken before the entry goes, and the object is deleted last, so its
        // destructor no longer finds the entry in the list.
        T* object = At(index).Object;
        FItems.erase(FItems.begin() + index);
        if (OwnsObjects) delete object;
    }

    void Clear() {
        std::vector<TItem> items;
        // Empties the list before the first object is deleted, so a destructor that looks at the
        // list finds no half-deleted entries.
        items.swap(FItems);
        if (OwnsObjects)
            for (auto& item : items) delete item.Object;
    }

    int IndexOf(std::string_view text) const {
        if (FSorted) {
            // Among equal texts this yields the first, as the linear search below does.
            int index = 0;
            return Find(text, index) ? index : -1;
        }
        for (int i = 0; i < Count(); ++i)
            if (Compare(FItems[static_cast<std::size_t>(i)].Text, text) == 0) return i;
        return -1;
    }

    int IndexOfObject(const T* object) const {
        for (int i = 0; i < Count(); ++i)
            if (FItems[static_cast<std::size_t>(i)].Object == object) return i;
        return -1;
    }

    // All entries, each followed by CR LF.
    std::string Text() const {
        std::string text;
        for (const auto& item : FItems) text += item.Text + "\r\n";
        return text;
    }
    // Replaces all entries with the lines of text (CR, LF and CR LF end a line).
    void SetText(std::string_view text) {
        TStringList lines;
        // Splitting copies the lines before Clear, so text may even point into an entry of this
        // list.
        lines.SetText(text);
        Clear();
        // In a sorted list each line is put in its place and Duplicates applies, so fewer entries
        // than lines may result.
        for (int i = 0; i < lines.Count(); ++i) AddObject(lines[i], nullptr);
    }

    void SaveToFile(const std::filesystem::path& file) const { TMemoryStream(Text()).SaveToFile(file); }

private:
    int Compare(std::string_view a, std::string_view b) const {
        return FCaseSensitive ? a.compare(b) : CompareTextIgnoreCase(a, b);
    }

    // Binary search of a sorted list: true when found; index is the first match or the insert position.
    bool Find(std::string_view text, int& index) const {
        // Finds the first entry not below text; the list must already be sorted under the current
        // case setting.
        auto position = std::lower_bound(FItems.begin(), FItems.end(), text, [this](const TItem& item, std::string_view value) {
            return Compare(item.Text, value) < 0;
        });
        index = static_cast<int>(position - FItems.begin());
        return position != FItems.end() && Compare(position->Text, text) == 0;
    }

    static EListError IndexError(int index) {
        return EListError("List index out of bounds (" + std::to_string(index) + ")");
    }
    const TItem& At(int index) const {
        if (index < 0 || index >= Count()) throw IndexError(index);
        return FItems[static_cast<std::size_t>(index)];
    }
    TItem& At(int index) { return const_cast<TItem&>(static_cast<const TStringObjectList&>(*this).At(index)); }

    std::vector<TItem> FItems;
    bool FSorted = false;
    bool FCaseSensitive = false;
};

}  // namespace kv::base
