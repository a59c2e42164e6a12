// The recording Outlook's folders and what they hold: contacts, mail items, reports, distribution
// lists, and the categories of stores.
#include "mail/outlook/outlook_error.h"
#include "mail/outlook/recorded_objects.h"

namespace kv::mail::outlook::recorded {

namespace {

// Holds its own copy of the subject, so later changes to the folder do not reach it.
class TReportItem : public IOlReportItem, TRecordedObject {
public:
    TReportItem(TState state, std::string subject)
        : TRecordedObject(std::move(state)), FSubject(std::move(subject)) {}
    std::string Subject() override {
        Call("ReportItem.Subject");
        return FSubject;
    }

private:
    std::string FSubject;
};

class TRecipient : public IOlRecipient, TRecordedObject {
public:
    TRecipient(TState state, std::string name) : TRecordedObject(std::move(state)), FName(std::move(name)) {}
    std::string Name() override {
        Call("Recipient.Name");
        return FName;
    }

private:
    std::string FName;
};

// Reads the folder's entry afresh at each call through a reference and an index. The folder data
// must therefore outlive the object, and changes to the entry are visible at once.
class TContactItem : public IOlContactItem, TRecordedObject {
public:
    TContactItem(TState state, TFolderData& folder, std::size_t index)
        : TRecordedObject(std::move(state)), FFolder(folder), FIndex(index) {}
    std::string Property(const std::string& name) override {
        Call("ContactItem." + name);
        auto& properties = FFolder.Items.at(FIndex).Properties;
        // A property the test did not set reads as an empty string, not as an error.
        auto found = properties.find(name);
        return found == properties.end() ? std::string() : found->second;
    }
    double Birthday() override {
        Call("ContactItem.Birthday");
        return FFolder.Items.at(FIndex).Birthday;
    }
    void Delete() override {
        // The name is journaled before the entry is erased, because afterwards the index no longer
        // leads to it.
        Call("ContactItem.Delete", "(" + Quoted(FFolder.Items.at(FIndex).Properties["FullName"]) + ")");
        // Later entries move down by one index. With entries 0, 1 and 2, deleting 0 puts the
        // former 1 at 0, so code that deletes in a loop should run from the last entry to the
        // first.
        FFolder.Items.erase(FFolder.Items.begin() + static_cast<std::ptrdiff_t>(FIndex));
    }

private:
    TFolderData& FFolder;
    std::size_t FIndex;
};

// Works on a copy of the entry, unlike a contact, so name and members stay as they were when the
// item was queried.
class TDistListItem : public IOlDistListItem, TRecordedObject {
public:
    TDistListItem(TState state, TItemData item) : TRecordedObject(std::move(state)), FItem(std::move(item)) {}
    std::string DLName() override {
        Call("DistListItem.DLName");
        return FItem.Properties.contains("DLName") ? FItem.Properties.at("DLName") : std::string();
    }
    int MemberCount() override {
        Call("DistListItem.MemberCount");
        return static_cast<int>(FItem.Members.size());
    }
    std::shared_ptr<IOlRecipient> GetMember(int index) override {
        Call("DistListItem.GetMember", "(" + std::to_string(index) + ")");
        // Indexes count from 1 as in Outlook's own collections: of three members, 3 reads
        // Members[2], while 0 and 4 throw. The call is journaled before the check, so a failed
        // access is recorded too.
        if (index < 1 || index > static_cast<int>(FItem.Members.size()))
            throw EOleError("Array index out of bounds.");
        return std::make_shared<TRecipient>(State, FItem.Members[static_cast<std::size_t>(index - 1)]);
    }

private:
    TItemData FItem;
};

// One entry of a folder's items; queried as the kind its type name says.
class TItem : public IOlItem, TRecordedObject {
public:
    TItem(TState state, TFolderData& folder, std::size_t index)
        : TRecordedObject(std::move(state)), FFolder(folder), FIndex(index) {}
    std::optional<std::string> TypeInfoName() override {
        Call("Item.TypeInfo");
        const auto& name = Data().TypeName;
        // An empty type name stands for an item whose type information cannot be read.
        if (name.empty()) return std::nullopt;
        return name;
    }
    // The message is created here directly and not through NewMessage, so reading an existing item
    // adds nothing to the state's list of messages.
    std::shared_ptr<IOlMailItem> QueryMailItem() override {
        if (Data().TypeName != "MailItem") return nullptr;
        auto message = std::make_shared<TMessage>();
        message->Subject = Text("Subject");
        message->Folder = FFolder.Name;
        return NewMailItem(State, message);
    }
    std::shared_ptr<IOlReportItem> QueryReportItem() override {
        if (Data().TypeName != "ReportItem") return nullptr;
        return std::make_shared<TReportItem>(State, Text("Subject"));
    }
    std::shared_ptr<IOlContactItem> QueryContactItem() override {
        if (Data().TypeName != "ContactItem") return nullptr;
        // The contact gets the folder and index, not a copy, because its Delete has to remove the
        // entry from the folder itself.
        return std::make_shared<TContactItem>(State, FFolder, FIndex);
    }
    std::shared_ptr<IOlDistListItem> QueryDistListItem() override {
        if (Data().TypeName != "DistListItem") return nullptr;
        return std::make_shared<TDistListItem>(State, Data());
    }

private:
    // Throws std::out_of_range when the index lies beyond the folder's remaining entries.
    const TItemData& Data() const { return FFolder.Items.at(FIndex); }
    std::string Text(const std::string& name) const {
        auto found = Data().Properties.find(name);
        return found == Data().Properties.end() ? std::string() : found->second;
    }
    TFolderData& FFolder;
    std::size_t FIndex;
};

class TItems : public IOlItems, TRecordedObject {
public:
    // The folder may be null. The collection then counts 0, finds no contact and throws for any
    // index.
    TItems(TState state, TFolderData* folder) : TRecordedObject(std::move(state)), FFolder(folder) {}
    int Count() override {
        Call("Items.Count");
        return FFolder ? static_cast<int>(FFolder->Items.size()) : 0;
    }
    std::shared_ptr<IOlItem> Item(int index) override {
        Call("Items.Item", "(" + std::to_string(index) + ")");
        if (!FFolder || index < 1 || index > static_cast<int>(FFolder->Items.size()))
            throw EOleError("Array index out of bounds.");
        return std::make_shared<TItem>(State, *FFolder, static_cast<std::size_t>(index - 1));
    }
    std::shared_ptr<IOlContactItem> FindContact(const std::string& restriction) override {
        Call("Items.Find", "(" + restriction + ")");
        if (!FFolder) return nullptr;
        // The first entry that matches ends the search. If it is not a contact the result is null,
        // even when a contact further on would match as well.
        for (std::size_t index = 0; index < FFolder->Items.size(); ++index)
            if (ContactMatchesRestriction(FFolder->Items[index], restriction))
                return FFolder->Items[index].TypeName == "ContactItem"
                           ? std::make_shared<TContactItem>(State, *FFolder, index)
                           : nullptr;
        return nullptr;
    }

private:
    TFolderData* FFolder;
};

// Folders and folder collections create each other. TFolders::Item and Next are therefore defined
// below TFolder, where the class is complete.
class TFolder;

// A folder collection: the subfolders of a folder, or the namespace's top-level folders.
class TFolders : public IOlFolders, TRecordedObject {
public:
    TFolders(TState state, std::vector<TFolderData>* folders)
        : TRecordedObject(std::move(state)), FFolders(folders) {}
    int Count() override {
        Call("Folders.Count");
        return FFolders ? static_cast<int>(FFolders->size()) : 0;
    }
    std::shared_ptr<IOlFolder> Item(int index) override;
    std::shared_ptr<IOlFolder> GetFirst() override {
        Call("Folders.GetFirst");
        // Rewinds the position that GetNext continues from. The position belongs to this object,
        // so a walk must keep using the same collection.
        FNext = 0;
        return Next();
    }
    std::shared_ptr<IOlFolder> GetNext() override {
        Call("Folders.GetNext");
        return Next();
    }

private:
    std::shared_ptr<IOlFolder> Next();
    std::vector<TFolderData>* FFolders;
    std::size_t FNext = 0;
};

class TFolder : public IOlFolder, TRecordedObject {
public:
    // Without data the folder has only its name: item type 0, no items and no subfolders.
    TFolder(TState state, std::string name, TFolderData* data = nullptr)
        : TRecordedObject(std::move(state)), FName(std::move(name)), FData(data) {}
    std::string Name() override {
        Call("Folder.Name", "(" + Quoted(FName) + ")");
        return FName;
    }
    int DefaultItemType() override {
        Call("Folder.DefaultItemType");
        return FData ? FData->DefaultItemType : 0;
    }
    std::shared_ptr<IOlItems> Items() override { return std::make_shared<TItems>(State, FData); }
    std::shared_ptr<IOlFolders> Folders() override {
        // Each call makes a new collection that starts at the first subfolder. Calling Folders()
        // again for each GetNext would return the first one over and over.
        return std::make_shared<TFolders>(State, FData ? &FData->Subfolders : nullptr);
    }
    std::shared_ptr<IOlMailItem> AddMailItem() override {
        Call("Folder.Items.Add", "(" + Quoted(FName) + ")");
        // The new message goes to the state's list under this folder's name. The folder's own
        // entries are not changed, so its item count stays the same.
        return NewMailItem(State, NewMessage(State, FName));
    }

private:
    std::string FName;
    TFolderData* FData;
};

std::shared_ptr<IOlFolder> TFolders::Item(int index) {
    Call("Folders.Item", "(" + std::to_string(index) + ")");
    if (!FFolders || index < 1 || index > static_cast<int>(FFolders->size()))
        throw EOleError("Array index out of bounds.");
    auto& folder = (*FFolders)[static_cast<std::size_t>(index - 1)];
    // The folder object keeps a pointer into the vector, so the list must not grow or shrink while
    // such objects are in use.
    return std::make_shared<TFolder>(State, folder.Name, &folder);
}

std::shared_ptr<IOlFolder> TFolders::Next() {
    // At the end the position stays put, so further calls keep returning null until GetFirst
    // rewinds.
    if (!FFolders || FNext >= FFolders->size()) return nullptr;
    auto& folder = (*FFolders)[FNext++];
    return std::make_shared<TFolder>(State, folder.Name, &folder);
}

class TCategories : public IOlCategories, TRecordedObject {
public:
    // The owner's name prefixes the journal entries, as in "Store.Categories.Count", so that a
    // test can tell whose categories were read. The names are held by reference and must outlive
    // this object.
    TCategories(TState state, std::string owner, const std::vector<std::string>& names)
        : TRecordedObject(std::move(state)), FOwner(std::move(owner)), FNames(names) {}
    int Count() override {
        Call(FOwner + ".Categories.Count");
        return static_cast<int>(FNames.size());
    }
    std::string ItemName(int index) override {
        Call(FOwner + ".Categories.Item", "(" + std::to_string(index) + ")");
        if (index < 1 || index > static_cast<int>(FNames.size()))
            throw EOleError("Array index out of bounds.");
        return FNames[static_cast<std::size_t>(index - 1)];
    }

private:
    std::string FOwner;
    const std::vector<std::string>& FNames;
};

class TStore : public IOlStore, TRecordedObject {
public:
    TStore(TState state, const std::vector<std::string>& categories)
        : TRecordedObject(std::move(state)), FCategories(categories) {}
    std::shared_ptr<IOlCategories> Categories() override {
        Call("Store.Categories");
        return std::make_shared<TCategories>(State, "Store", FCategories);
    }

private:
    const std::vector<std::string>& FCategories;
};

class TStores : public IOlStores, TRecordedObject {
public:
    using TRecordedObject::TRecordedObject;
    int Count() override {
        Call("Stores.Count");
        // Each entry of StoreCategories is one store, given by the list of its category names.
        return static_cast<int>(State->StoreCategories.size());
    }
    std::shared_ptr<IOlStore> Item(int index) override {
        Call("Stores.Item", "(" + std::to_string(index) + ")");
        if (index < 1 || index > static_cast<int>(State->StoreCategories.size()))
            throw EOleError("Array index out of bounds.");
        return std::make_shared<TStore>(State, State->StoreCategories[static_cast<std::size_t>(index - 1)]);
    }
};

}  // namespace

// The classes above are local to this file, so other code gets its objects through these functions
// and sees only the interfaces. Null data gives an empty folder.
std::shared_ptr<IOlFolder> NewFolder(TState state, std::string name, TFolderData* data) {
    return std::make_shared<TFolder>(std::move(state), std::move(name), data);
}

std::shared_ptr<IOlFolders> NewFolders(TState state, std::vector<TFolderData>* folders) {
    return std::make_shared<TFolders>(std::move(state), folders);
}

std::shared_ptr<IOlCategories> NewCategories(TState state, std::string owner,
                                             const std::vector<std::string>& names) {
    return std::make_shared<TCategories>(std::move(state), std::move(owner), names);
}

std::shared_ptr<IOlStores> NewStores(TState state) {
    return std::make_shared<TStores>(std::move(state));
}

}  // namespace kv::mail::outlook::recorded
