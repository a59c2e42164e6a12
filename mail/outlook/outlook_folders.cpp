// TOutlook's folders: folders found by their path, the folder trees, and the items of a mail folder.
#include <array>

#include "base/message_box.h"
#include "base/text_lists.h"
#include "mail/outlook/outlook.h"
#include "mail/outlook/outlook_error.h"
#include "mail/outlook/outlook_texts.h"
#include "mail/outlook/variant_type_name.h"

namespace kv::mail::outlook {

namespace {

// Outlook's number for the default contacts folder, as GetDefaultFolder expects it.
constexpr int kContactsFolder = 10;
// Item types as DefaultItemType reports them. A tree marks the subfolders whose type equals the
// one it is built for.
constexpr int kMailItemType = 0;
constexpr int kContactItemType = 2;

// Top-level folders of archive stores stay out of the folder trees.
bool IsArchiveFolderName(const std::string& name) {
    // Names are compared exactly, letter case included, so a store named in another way or
    // language stays in the trees.
    static const std::array<std::string, 3> kArchiveNames = {"Archivordner", "Archive folder",
                                                             "Archived items"};
    for (const auto& archive : kArchiveNames)
        if (name == archive) return true;
    return false;
}

// The elements of a folder path; the first (before the first "\") is not a folder.
base::TStringArray PathElements(const std::string& path) {
    // "\Mailbox\Inbox" splits into "", "Mailbox" and "Inbox", so the top-level name is element 1
    // and a usable path has at least two elements. A backslash at the end adds an empty last
    // element, which then has to match a folder name and normally finds none.
    base::TStringArray elements;
    base::SplitToWideStringArray(path, "\\", elements);
    return elements;
}

// Hands each distribution list of the folder to visit.
template <typename TVisit>
void ForEachDistList(IOlFolder& folder, TVisit visit) {
    auto items = folder.Items();
    int count = items->Count();
    // Outlook's collections count from 1, here and in the other loops of this file.
    for (int index = 1; index <= count; ++index) {
        // The try is inside the loop so that a failing item costs itself and not the rest. It
        // covers visit as well: if visit throws halfway, what it has added so far stays and the
        // next item follows.
        try {
            auto item = items->Item(index);
            if (VariantTypeName(TOleDispatch{item}) != "DistListItem") continue;
            if (auto list = item->QueryDistListItem()) visit(*list);
        } catch (const base::Exception&) {
            // An item Outlook cannot show is passed over.
        }
    }
}

}  // namespace

// For callers that must not go on without a connection. The lookups by path return null in that
// case instead of throwing.
std::shared_ptr<IOlNameSpace> TOutlook::RequireNameSpace() const {
    if (!FOutlookNameSpace) throw EOutlookError(std::string(kTextOutlookIsNull));
    return FOutlookNameSpace;
}

// Looks at direct subfolders, compares names exactly and gives the first match, or null. Callers
// go down a path by calling it once per level.
std::shared_ptr<IOlFolder> TOutlook::FindSubFolder(IOlFolder& Folder, const std::string& Name) {
    auto folders = Folder.Folders();
    int count = folders->Count();
    for (int index = 1; index <= count; ++index) {
        auto subfolder = folders->Item(index);
        if (subfolder->Name() == Name) return subfolder;
    }
    return nullptr;
}

// Does not connect by itself: without a namespace the result is null. A failure of Outlook is
// shown to the user and then also becomes null, so callers see a failing store and a missing
// folder alike.
std::shared_ptr<IOlFolder> TOutlook::GetMailFolderByPath(const std::string& Path) {
    const auto elements = PathElements(Path);
    if (!FOutlookNameSpace || elements.size() < 2) return nullptr;
    try {
        auto folders = FOutlookNameSpace->Folders();
        std::shared_ptr<IOlFolder> folder;
        // GetFirst and GetNext share a position kept in the collection, so both must be called on
        // the same folders object.
        for (auto candidate = folders->GetFirst(); candidate; candidate = folders->GetNext()) {
            if (candidate->Name() == elements[1]) {
                folder = candidate;
                break;
            }
        }
        // For "\Mailbox\Inbox" this runs once, with level 2. A level that is not found leaves
        // folder null and ends the walk.
        for (std::size_t level = 2; folder && level < elements.size(); ++level)
            folder = FindSubFolder(*folder, elements[level]);
        return folder;
    } catch (const base::Exception& failure) {
        base::ShowMsgBox(failure.what(), std::string(kMessageCaption), base::mtError, base::mbOK);
        return nullptr;
    }
}

// The default route does not search for the first name; it requires that the default contacts
// folder itself bears it, and goes down from there. On this route a failure of Outlook reaches the
// caller, while the other route turns it into a message box and null.
std::shared_ptr<IOlFolder> TOutlook::GetContactFolderByPath(const std::string& Path,
                                                            bool DefaultOutlookContactFolder) {
    if (!FOutlookNameSpace) return nullptr;
    if (!DefaultOutlookContactFolder) return GetMailFolderByPath(Path);
    const auto elements = PathElements(Path);
    if (elements.size() < 2) return nullptr;
    auto folder = FOutlookNameSpace->GetDefaultFolder(kContactsFolder);
    if (folder->Name() != elements[1]) return nullptr;
    for (std::size_t level = 2; folder && level < elements.size(); ++level)
        folder = FindSubFolder(*folder, elements[level]);
    return folder;
}

bool TOutlook::OutlookFolderExists(const std::string& path) {
    return GetMailFolderByPath(path) != nullptr;
}

TTreeNode& TOutlook::AddFolderNode(TFolderTreeView& TreeView, TTreeNode* parent, IOlFolder& folder,
                                   TFolderMarker marker) {
    TTreeNode& node = TreeView.Add(parent, folder.Name());
    node.Data = marker;
    // The node is in the tree and marked by now, so a handler receives the full path from the
    // root, ending in a backslash.
    if (FOnEnumerateContactFolders) FOnEnumerateContactFolders(*this, TreeNodePath(&node, "\\"));
    return node;
}

// Every subfolder below node, in the order of the folder collections; a subfolder whose default
// item type is markedItemType gets the marker. lastFolderName, when given, follows every name read.
void TOutlook::FillFolderSubtree(TTreeNode& node, IOlFolder& folder, int markedItemType, TFolderMarker marker,
                                 std::string* lastFolderName) {
    auto folders = folder.Folders();
    int count = folders->Count();
    for (int index = 1; index <= count; ++index) {
        auto subfolder = folders->Item(index);
        std::string name = subfolder->Name();
        // Set before the folder is read further, so that a failure in its item type or its
        // subfolders is reported with this name.
        if (lastFolderName) *lastFolderName = name;
        TTreeNode& child = node.AddChild(name);
        if (subfolder->DefaultItemType() == markedItemType) child.Data = marker;
        if (FOnEnumerateContactFolders) FOnEnumerateContactFolders(*this, TreeNodePath(&child, "\\"));
        // The whole subtree is filled before the next sibling, which makes the order of the events
        // the order of the nodes. Archive names are not checked at these levels.
        FillFolderSubtree(child, *subfolder, markedItemType, marker, lastFolderName);
    }
}

void TOutlook::GetContactFoldersList(TFolderTreeView& TreeView, bool DefaultOutlookContactFolder,
                                     bool ClearTreeView, TTreeNode* AParentNode) {
    Connect(0, false, false, true);
    // Fetched before the tree is cleared: without a connection this throws and the tree keeps its
    // nodes.
    auto nameSpace = RequireNameSpace();
    if (ClearTreeView) {
        // Clearing frees a parent node of this tree: the folders then start new root nodes.
        if (TreeView.Holds(AParentNode)) AParentNode = nullptr;
        // The parent has to be checked before this, because afterwards the tree no longer knows
        // the node and the pointer would be dangling. A parent from another tree stays valid and
        // is kept.
        TreeView.Clear();
    }
    if (DefaultOutlookContactFolder) {
        auto contacts = nameSpace->GetDefaultFolder(kContactsFolder);
        TTreeNode& node = AddFolderNode(TreeView, AParentNode, *contacts, TFolderMarker::ContactFolder);
        FillFolderSubtree(node, *contacts, kContactItemType, TFolderMarker::ContactFolder, nullptr);
        return;
    }
    auto folders = nameSpace->Folders();
    int count = folders->Count();
    for (int index = 1; index <= count; ++index) {
        auto folder = folders->Item(index);
        if (IsArchiveFolderName(folder->Name())) continue;
        // Top-level folders stand for whole stores and get no marker, whatever their item type.
        TTreeNode& node = AddFolderNode(TreeView, AParentNode, *folder, TFolderMarker::None);
        FillFolderSubtree(node, *folder, kContactItemType, TFolderMarker::ContactFolder, nullptr);
    }
}

void TOutlook::GetMailFoldersList(TFolderTreeView& TreeView) {
    Connect(0, false, false, true);
    // Declared outside the try so that the handler can still name the folder that was being read.
    std::string lastFolderName;
    try {
        // Inside the try, so a missing namespace is reported with the added text and an empty
        // folder name. Failures of Connect above pass unchanged.
        auto nameSpace = RequireNameSpace();
        TreeView.Clear();
        auto folders = nameSpace->Folders();
        int count = folders->Count();
        for (int index = 1; index <= count; ++index) {
            auto folder = folders->Item(index);
            lastFolderName = folder->Name();
            if (IsArchiveFolderName(lastFolderName)) continue;
            TTreeNode& node = AddFolderNode(TreeView, nullptr, *folder, TFolderMarker::None);
            FillFolderSubtree(node, *folder, kMailItemType, TFolderMarker::MailFolder, &lastFolderName);
        }
    } catch (const base::Exception& failure) {
        // Whatever type the failure had, callers receive an EOutlookError with the original
        // message first.
        throw EOutlookError(std::string(failure.what()) +
                            "\r\n\r\nLast enumerated folder name: " + lastFolderName);
    }
}

// A missing folder and an empty one both give 0; Folder tells them apart, being null for the
// missing one. It can be handed to GetMailItem to save the lookup by path.
int TOutlook::GetMailItemCount(const std::string& StartFolder, std::shared_ptr<IOlFolder>& Folder) {
    Connect(0, false, false, true);
    Folder = GetMailFolderByPath(StartFolder);
    return Folder ? Folder->Items()->Count() : 0;
}

// Index counts from 1 and is moved forward to the item found, so a caller that wants the next one
// must raise it first. With a report at 1 and a mail at 2, asking for mails from 1 returns the
// mail and leaves Index at 2. If nothing is found it ends one past the last item. StartFolder
// matters only when AFolder is null.
TOutlookFolderItem TOutlook::GetMailItem(const std::string& StartFolder, int& Index,
                                         std::shared_ptr<IOlFolder> AFolder, bool OnlyMailItems) {
    TOutlookFolderItem result;
    Connect(0, false, false, true);
    auto folder = AFolder ? AFolder : GetMailFolderByPath(StartFolder);
    if (!folder) return result;
    auto items = folder->Items();
    if (items->Count() < Index) return result;
    // The count is read again on each turn, so the loop also ends properly if the folder shrinks
    // meanwhile.
    while (!result && items->Count() >= Index) {
        try {
            auto item = items->Item(Index);
            std::string typeName = VariantTypeName(TOleDispatch{item});
            // Other kinds, such as distribution lists, leave result empty and are passed over, as
            // is a report when just mails are wanted.
            if (typeName == "MailItem")
                result.MailItem = folder->Items()->Item(Index)->QueryMailItem();
            else if (!OnlyMailItems && typeName == "ReportItem")
                result.ReportItem = item->QueryReportItem();
        } catch (const base::Exception&) {
            result = {};  // an item Outlook cannot show is passed over
        }
        // Index stays on a found item and moves past the others. Without this step an item that is
        // passed over would be read forever.
        if (!result) ++Index;
    }
    return result;
}

// Wants mails alone and turns failures, those of Connect included, into null. A null result can
// therefore mean the end of the folder or an error.
std::shared_ptr<IOlMailItem> TOutlook::GetMailItem(const std::string& StartFolder, int& Index,
                                                   std::shared_ptr<IOlFolder> AFolder) {
    try {
        return GetMailItem(StartFolder, Index, std::move(AFolder), true).MailItem;
    } catch (const base::Exception&) {
        return nullptr;
    }
}

void TOutlook::GetAddressLists(const std::string& StartFolder, base::TStringList& StrList) {
    // Cleared before connecting, so a failure or a missing folder leaves the list empty and not
    // with old names.
    StrList.Clear();
    Connect(0, false, false, true);
    auto folder = GetMailFolderByPath(StartFolder);
    if (!folder) return;
    ForEachDistList(*folder, [&](IOlDistListItem& list) { StrList.Add(list.DLName()); });
}

void TOutlook::GetAddressesFromAddressList(const std::string& StartFolder, const std::string& AddressListName,
                                           base::TStringList& StrList, const base::TIntegerArray& /*Items*/,
                                           const std::string& /*Categorie*/) {
    StrList.Clear();
    Connect(0, false, false, true);
    auto folder = GetMailFolderByPath(StartFolder);
    if (!folder) return;
    ForEachDistList(*folder, [&](IOlDistListItem& list) {
        // The comparison is exact, and the walk does not stop at a match: if two lists share the
        // name, the members of both are added.
        if (list.DLName() != AddressListName) return;
        int members = list.MemberCount();
        // Adds the members' names, not their addresses. If reading a member fails, ForEachDistList
        // catches it, and the names added before remain.
        for (int member = 1; member <= members; ++member) StrList.Add(list.GetMember(member)->Name());
    });
}

}  // namespace kv::mail::outlook
