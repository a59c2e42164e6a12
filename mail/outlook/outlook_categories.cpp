// TOutlook.GetCategoryItems: the category names, from the first source that has them: the
// Redemption session, the stores, the namespace, and last the master lists in the registry.
#include <algorithm>

#include "base/ansi_code_page.h"
#include "base/text_lists.h"
#include "base/utf8.h"
#include "mail/outlook/outlook.h"
#include "mail/outlook/outlook_error.h"
#include "mail/outlook/outlook_texts.h"

namespace kv::mail::outlook {

namespace {

// Every name of the collection inserted at the top, so the list ends in reverse collection order.
void InsertAtTop(IOlCategories& categories, base::TStringList& names) {
    int count = categories.Count();
    for (int index = 1; index <= count; ++index) names.Insert(0, categories.ItemName(index));
}

// A master list value: UTF-16 when its second byte is 0, else 8-bit text in the ANSI code page; each
// up to its first NUL character.
std::string MasterListText(const std::string& bytes) {
    if (bytes.size() >= 2 && bytes[1] == '\0') {
        std::u16string text;
        for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
            char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                                  (static_cast<unsigned char>(bytes[at + 1]) << 8));
            if (unit == 0) break;
            text.push_back(unit);
        }
        return base::UTF16ToUTF8(text);
    }
    return base::AnsiToUTF8(bytes.substr(0, bytes.find('\0')));
}

}  // namespace

// A source that fails part-way adds nothing: each source fills its own list, taken only when the
// source comes to its end.
void TOutlook::GetCategoryItems(base::TStringList& StrList) {
    StrList.Clear();
    auto take = [&](auto source) {
        base::TStringList names;
        try {
            if (!source(names)) return false;
        } catch (const base::Exception&) {
            return false;  // the next source is asked
        }
        StrList = names;
        return true;
    };
    if (take([&](base::TStringList& names) { return CategoriesFromSession(names, false); })) return;
    if ((OutlookMainVersion >= 12 || FOutlook2007orNewer) &&
        take([&](base::TStringList& names) { return CategoriesFromSession(names, true); }))
        return;
    if (OutlookMainVersion > 14 &&
        take([&](base::TStringList& names) { return CategoriesFromStores(names); }))
        return;
    if ((OutlookMainVersion >= 12 || FOutlook2007orNewer) &&
        take([&](base::TStringList& names) { return CategoriesFromNameSpace(names); }))
        return;
    CategoriesFromMasterLists(StrList);
}

bool TOutlook::CategoriesFromSession(base::TStringList& names, bool evenWhenEmpty) {
    if (!Session) return false;
    auto categories = Session->Categories();
    if (!evenWhenEmpty && categories->Count() < 1) return false;
    InsertAtTop(*categories, names);
    return true;
}

// Sorted without duplicates (letter case ignored), as the stores may share categories.
bool TOutlook::CategoriesFromStores(base::TStringList& names) {
    std::vector<std::string> collected;
    auto stores = RequireNameSpace()->Stores();
    int storeCount = stores->Count();
    for (int store = 1; store <= storeCount; ++store) {
        auto categories = stores->Item(store)->Categories();
        int count = categories->Count();
        for (int index = 1; index <= count; ++index) collected.push_back(categories->ItemName(index));
    }
    std::stable_sort(collected.begin(), collected.end(), [](const std::string& a, const std::string& b) {
        return base::CompareTextIgnoreCase(a, b) < 0;
    });
    for (const auto& name : collected)
        if (names.Empty() || !base::SameTextIgnoreCase(names[names.Count() - 1], name)) names.Add(name);
    return !names.Empty();
}

bool TOutlook::CategoriesFromNameSpace(base::TStringList& names) {
    InsertAtTop(*RequireNameSpace()->Categories(), names);
    return true;
}

// The lists of every Office version, in version order; entries are neither trimmed nor merged.
void TOutlook::CategoriesFromMasterLists(base::TStringList& names) {
    for (int version = 8; version <= 20; ++version) {
        auto value = FPlatform->ReadRegistryBinary(
            THive::CurrentUser,
            "Software\\Microsoft\\Office\\" + std::to_string(version) + ".0\\Outlook\\Categories",
            "MasterList");
        if (!value || value->empty()) continue;
        base::TStringArray entries;
        base::SplitToStringArray(MasterListText(*value), ";", entries);
        for (const auto& entry : entries)
            if (!entry.empty()) names.Add(entry);
    }
}

}  // namespace kv::mail::outlook
