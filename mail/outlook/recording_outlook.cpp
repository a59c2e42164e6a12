#include "mail/outlook/recording_outlook.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "mail/outlook/outlook_error.h"

namespace kv::mail::outlook {

namespace {

using TState = std::shared_ptr<TRecordingOutlookState>;

std::string HiveName(THive hive) {
    switch (hive) {
        case THive::ClassesRoot: return "HKCR";
        case THive::LocalMachine: return "HKLM";
        default: return "HKCU";
    }
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
std::string BoolText(bool value) { return value ? "true" : "false"; }

std::string TagText(std::uint32_t tag) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", tag);
    return text;
}

std::string ValueText(const TFieldValue& value) {
    if (auto number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
    if (auto flag = std::get_if<bool>(&value)) return BoolText(*flag);
    return Quoted(std::get<std::string>(value));
}

class TAccount : public IOlAccount, TRecordedObject {
public:
    TAccount(TState state, TRecordingOutlookState::TAccount account)
        : TRecordedObject(std::move(state)), FAccount(std::move(account)) {}
    int AccountType() override { Call("Account.AccountType"); return FAccount.AccountType; }
    std::string SmtpAddress() override { Call("Account.SmtpAddress"); return FAccount.SmtpAddress; }
    const std::string& Address() const { return FAccount.SmtpAddress; }

private:
    TRecordingOutlookState::TAccount FAccount;
};

class TAccounts : public IOlAccounts, TRecordedObject {
public:
    using TRecordedObject::TRecordedObject;
    int Count() override {
        Call("Accounts.Count");
        return static_cast<int>(State->Accounts.size());
    }
    std::shared_ptr<IOlAccount> Item(int index) override {
        Call("Accounts.Item", "(" + std::to_string(index) + ")");
        if (index < 1 || index > static_cast<int>(State->Accounts.size())) throw EOleError("Array index out of bounds.");
        return std::make_shared<TAccount>(State, State->Accounts[index - 1]);
    }
};

using TMessage = TRecordingOutlookState::TMessage;
using TMessagePtr = std::shared_ptr<TMessage>;

class TRecipients : public IOlRecipients, TRecordedObject {
public:
    // The names added go to recipients when given.
    TRecipients(TState state, std::string owner, std::vector<std::string>* recipients = nullptr)
        : TRecordedObject(std::move(state)), FOwner(std::move(owner)), FRecipients(recipients) {}
    void Add(const std::string& name) override {
        Call(FOwner + ".Add", "(" + Quoted(name) + ")");
        if (FRecipients) FRecipients->push_back(name);
    }

private:
    std::string FOwner;
    std::vector<std::string>* FRecipients;
};

class TAttachments : public IOlAttachments, TRecordedObject {
public:
    TAttachments(TState state, TMessagePtr message) : TRecordedObject(std::move(state)), FMessage(std::move(message)) {}
    void Add(const std::string& source) override {
        Call("MailItem.Attachments.Add", "(" + Quoted(source) + ")");
        FMessage->Attachments.push_back({source, {}});
    }

private:
    TMessagePtr FMessage;
};

// Makes a mail item's message and keeps it in the state's list of every message made.
TMessagePtr NewMessage(const TState& state, const std::string& folder) {
    auto message = std::make_shared<TMessage>();
    message->Folder = folder;
    message->From = state->ProfileAddress;
    state->Messages.push_back(message);
    return message;
}

class TMailItem : public IOlMailItem, TRecordedObject {
public:
    TMailItem(TState state, TMessagePtr message)
        : TRecordedObject(std::move(state)), FMessage(std::move(message)) {}
    const TMessagePtr& Message() const { return FMessage; }
    void SetSendUsingAccount(std::shared_ptr<IOlAccount> account) override {
        auto* recorded = dynamic_cast<TAccount*>(account.get());
        Call("MailItem.SendUsingAccount", " := " + Quoted(recorded ? recorded->Address() : std::string("?")));
    }
    void SetInternetCodePage(int codePage) override {
        Call("MailItem.InternetCodePage", " := " + std::to_string(codePage));
    }
    void SetBody(const std::string& text) override {
        Call("MailItem.Body", " := " + Quoted(text));
        FMessage->Body = text;
    }
    void SetHTMLBody(const std::string& html) override {
        Call("MailItem.HTMLBody", " := " + Quoted(html));
        FMessage->HTMLBody = html;
    }
    void SetImportance(int importance) override { Call("MailItem.Importance", " := " + std::to_string(importance)); }
    void SetBCC(const std::string& addresses) override {
        Call("MailItem.BCC", " := " + Quoted(addresses));
        FMessage->BCC = addresses;
    }
    void SetCC(const std::string& addresses) override {
        Call("MailItem.CC", " := " + Quoted(addresses));
        FMessage->CC = addresses;
    }
    void SetSubject(const std::string& subject) override {
        Call("MailItem.Subject", " := " + Quoted(subject));
        FMessage->Subject = subject;
    }
    void SetReadReceiptRequested(bool requested) override {
        Call("MailItem.ReadReceiptRequested", " := " + BoolText(requested));
    }
    void SetSentOnBehalfOfName(const std::string& name) override {
        Call("MailItem.SentOnBehalfOfName", " := " + Quoted(name));
        FMessage->From = name;
    }
    void SetDeferredDeliveryTime(const std::string& when) override {
        Call("MailItem.DeferredDeliveryTime", " := " + Quoted(when));
    }
    void SetDeleteAfterSubmit(bool deleteAfterSubmit) override {
        Call("MailItem.DeleteAfterSubmit", " := " + BoolText(deleteAfterSubmit));
    }
    std::shared_ptr<IOlRecipients> Recipients() override {
        return std::make_shared<TRecipients>(State, "MailItem.Recipients", &FMessage->To);
    }
    std::shared_ptr<IOlRecipients> ReplyRecipients() override {
        return std::make_shared<TRecipients>(State, "MailItem.ReplyRecipients");
    }
    std::shared_ptr<IOlAttachments> Attachments() override {
        return std::make_shared<TAttachments>(State, FMessage);
    }
    void Save() override {
        Call("MailItem.Save");
        FMessage->Saved = true;
    }
    void Send() override {
        Call("MailItem.Send");
        FMessage->Sent = true;
    }
    void SaveAs(const std::string& path, int type) override {
        Call("MailItem.SaveAs", "(" + Quoted(path) + ", " + std::to_string(type) + ")");
        WriteMessageFile(*FMessage, path, type);
    }
    std::string Subject() override {
        Call("MailItem.Subject");
        return FMessage->Subject;
    }

    // SaveAs: an RFC 822 file (1024) is written for real; other formats are recorded only.
    static void WriteMessageFile(const TMessage& message, const std::string& path, int type) {
        if (type != 1024) return;
        std::string text = RecordedMessageAsRfc822(message);
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        if (!file || !file.write(text.data(), static_cast<std::streamsize>(text.size())) || !file.flush())
            throw EOleError("Die Datei kann nicht gespeichert werden: " + path);
    }

private:
    TMessagePtr FMessage;
};

class TReportItem : public IOlReportItem, TRecordedObject {
public:
    TReportItem(TState state, std::string subject) : TRecordedObject(std::move(state)), FSubject(std::move(subject)) {}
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

using TFolderData = TRecordingOutlookState::TFolderData;
using TItemData = TRecordingOutlookState::TItemData;

class TContactItem : public IOlContactItem, TRecordedObject {
public:
    TContactItem(TState state, TFolderData& folder, std::size_t index)
        : TRecordedObject(std::move(state)), FFolder(folder), FIndex(index) {}
    std::string Property(const std::string& name) override {
        Call("ContactItem." + name);
        auto& properties = FFolder.Items.at(FIndex).Properties;
        auto found = properties.find(name);
        return found == properties.end() ? std::string() : found->second;
    }
    double Birthday() override {
        Call("ContactItem.Birthday");
        return FFolder.Items.at(FIndex).Birthday;
    }
    void Delete() override {
        Call("ContactItem.Delete", "(" + Quoted(FFolder.Items.at(FIndex).Properties["FullName"]) + ")");
        FFolder.Items.erase(FFolder.Items.begin() + static_cast<std::ptrdiff_t>(FIndex));
    }

private:
    TFolderData& FFolder;
    std::size_t FIndex;
};

class TDistListItem : public IOlDistListItem, TRecordedObject {
public:
    TDistListItem(TState state, const TItemData& item) : TRecordedObject(std::move(state)), FItem(item) {}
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
        if (index < 1 || index > static_cast<int>(FItem.Members.size())) throw EOleError("Array index out of bounds.");
        return std::make_shared<TRecipient>(State, FItem.Members[static_cast<std::size_t>(index - 1)]);
    }

private:
    const TItemData& FItem;
};

// One entry of a folder's items; queried as the kind its type name says.
class TItem : public IOlItem, TRecordedObject {
public:
    TItem(TState state, TFolderData& folder, std::size_t index)
        : TRecordedObject(std::move(state)), FFolder(folder), FIndex(index) {}
    std::optional<std::string> TypeInfoName() override {
        Call("Item.TypeInfo");
        const auto& name = Data().TypeName;
        if (name.empty()) return std::nullopt;
        return name;
    }
    std::shared_ptr<IOlMailItem> QueryMailItem() override {
        if (Data().TypeName != "MailItem") return nullptr;
        auto message = std::make_shared<TMessage>();
        message->Subject = Text("Subject");
        message->Folder = FFolder.Name;
        return std::make_shared<TMailItem>(State, message);
    }
    std::shared_ptr<IOlReportItem> QueryReportItem() override {
        if (Data().TypeName != "ReportItem") return nullptr;
        return std::make_shared<TReportItem>(State, Text("Subject"));
    }
    std::shared_ptr<IOlContactItem> QueryContactItem() override {
        if (Data().TypeName != "ContactItem") return nullptr;
        return std::make_shared<TContactItem>(State, FFolder, FIndex);
    }
    std::shared_ptr<IOlDistListItem> QueryDistListItem() override {
        if (Data().TypeName != "DistListItem") return nullptr;
        return std::make_shared<TDistListItem>(State, Data());
    }

private:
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
        return std::make_shared<TFolders>(State, FData ? &FData->Subfolders : nullptr);
    }
    std::shared_ptr<IOlMailItem> AddMailItem() override {
        Call("Folder.Items.Add", "(" + Quoted(FName) + ")");
        return std::make_shared<TMailItem>(State, NewMessage(State, FName));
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
    return std::make_shared<TFolder>(State, folder.Name, &folder);
}

std::shared_ptr<IOlFolder> TFolders::Next() {
    if (!FFolders || FNext >= FFolders->size()) return nullptr;
    auto& folder = (*FFolders)[FNext++];
    return std::make_shared<TFolder>(State, folder.Name, &folder);
}

class TCategories : public IOlCategories, TRecordedObject {
public:
    TCategories(TState state, std::string owner, const std::vector<std::string>& names)
        : TRecordedObject(std::move(state)), FOwner(std::move(owner)), FNames(names) {}
    int Count() override {
        Call(FOwner + ".Categories.Count");
        return static_cast<int>(FNames.size());
    }
    std::string ItemName(int index) override {
        Call(FOwner + ".Categories.Item", "(" + std::to_string(index) + ")");
        if (index < 1 || index > static_cast<int>(FNames.size())) throw EOleError("Array index out of bounds.");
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
        return static_cast<int>(State->StoreCategories.size());
    }
    std::shared_ptr<IOlStore> Item(int index) override {
        Call("Stores.Item", "(" + std::to_string(index) + ")");
        if (index < 1 || index > static_cast<int>(State->StoreCategories.size()))
            throw EOleError("Array index out of bounds.");
        return std::make_shared<TStore>(State, State->StoreCategories[static_cast<std::size_t>(index - 1)]);
    }
};

class TMAPISessionObject : public IMAPISessionObject, TRecordedObject {
public:
    using TRecordedObject::TRecordedObject;
};

std::string DefaultFolderName(int folderType) {
    switch (folderType) {
        case 4: return "Postausgang";
        case 10: return "Kontakte";
        case 16: return "Entwürfe";
        default: return "Ordner " + std::to_string(folderType);
    }
}

class TNameSpace : public IOlNameSpace, TRecordedObject {
public:
    using TRecordedObject::TRecordedObject;
    void Logon(const std::string& profile, const std::string& password, bool showDialog, bool newSession) override {
        Call("NameSpace.Logon", "(" + Quoted(profile) + ", " + Quoted(password) + ", " + BoolText(showDialog) + ", " +
                                    BoolText(newSession) + ")");
    }
    void Logoff() override { Call("NameSpace.Logoff"); }
    bool Offline() override {
        Call("NameSpace.Offline");
        return State->Offline;
    }
    std::shared_ptr<IOlFolder> GetDefaultFolder(int folderType) override {
        Call("NameSpace.GetDefaultFolder", "(" + std::to_string(folderType) + ")");
        if (folderType == 10) return std::make_shared<TFolder>(State, State->ContactsFolder.Name, &State->ContactsFolder);
        return std::make_shared<TFolder>(State, DefaultFolderName(folderType));
    }
    std::shared_ptr<IOlAccounts> Accounts() override {
        Call("NameSpace.Accounts");
        return std::make_shared<TAccounts>(State);
    }
    std::shared_ptr<IOlFolders> Folders() override {
        Call("NameSpace.Folders");
        return std::make_shared<TFolders>(State, &State->TopFolders);
    }
    std::shared_ptr<IOlStores> Stores() override {
        Call("NameSpace.Stores");
        return std::make_shared<TStores>(State);
    }
    std::shared_ptr<IOlCategories> Categories() override {
        Call("NameSpace.Categories");
        return std::make_shared<TCategories>(State, "NameSpace", State->NameSpaceCategories);
    }
    std::shared_ptr<IMAPISessionObject> MAPIOBJECT() override {
        Call("NameSpace.MAPIOBJECT");
        return std::make_shared<TMAPISessionObject>(State);
    }
};

class TApplication : public IOlApplication, TRecordedObject {
public:
    using TRecordedObject::TRecordedObject;
    std::string Version() override {
        Call("Application.Version");
        return State->Version;
    }
    std::shared_ptr<IOlNameSpace> GetNamespace(const std::string& type) override {
        Call("Application.GetNamespace", "(" + Quoted(type) + ")");
        return std::make_shared<TNameSpace>(State);
    }
    std::shared_ptr<IOlMailItem> CreateMailItem() override {
        Call("Application.CreateItem", "(0)");
        return std::make_shared<TMailItem>(State, NewMessage(State, ""));
    }
    std::shared_ptr<IOlNameSpace> Session() override {
        Call("Application.Session");
        return std::make_shared<TNameSpace>(State);
    }
    void Quit() override {
        Call("Application.Quit");
        State->OutlookWindowExists = false;
    }
};

class TRDOMailAccount : public IRDOMailAccount, TRecordedObject {
public:
    TRDOMailAccount(TState state, TRecordingOutlookState::TRDOAccount account)
        : TRecordedObject(std::move(state)), FAccount(std::move(account)) {}
    std::string IncomingServer() override { return Read("IncomingServer", FAccount.IncomingServer); }
    std::string IncomingUserName() override { return Read("IncomingUserName", FAccount.IncomingUserName); }
    std::string IncomingPassword() override { return Read("IncomingPassword", FAccount.IncomingPassword); }
    std::uint32_t IncomingPort() override { return Read("IncomingPort", FAccount.IncomingPort); }
    bool IncomingUseSSL() override { return Read("IncomingUseSSL", FAccount.IncomingUseSSL); }
    std::string SMTPServer() override { return Read("SMTPServer", FAccount.SMTPServer); }
    std::uint32_t SMTPPort() override { return Read("SMTPPort", FAccount.SMTPPort); }
    bool SMTPUseSSL() override { return Read("SMTPUseSSL", FAccount.SMTPUseSSL); }
    bool SMTPUseAuth() override { return Read("SMTPUseAuth", FAccount.SMTPUseAuth); }
    int SMTPLogonKind() override { return Read("SMTPLogonKind", FAccount.SMTPLogonKind); }
    std::string SMTPUserName() override { return Read("SMTPUserName", FAccount.SMTPUserName); }
    std::string SMTPPassword() override { return Read("SMTPPassword", FAccount.SMTPPassword); }

private:
    template <typename T>
    T Read(const std::string& member, const T& value) {
        Call("RDOMailAccount." + member);
        return value;
    }
    TRecordingOutlookState::TRDOAccount FAccount;
};

class TRDOAccount : public IRDOAccount, TRecordedObject {
public:
    TRDOAccount(TState state, TRecordingOutlookState::TRDOAccount account)
        : TRecordedObject(std::move(state)), FAccount(std::move(account)) {}
    int AccountType() override {
        Call("RDOAccount.AccountType");
        return FAccount.AccountType;
    }
    std::string Name() override {
        Call("RDOAccount.Name");
        return FAccount.Name;
    }
    std::string SMTPAddress() override {
        Call("RDOAccount.SMTPAddress");
        return FAccount.SMTPAddress;
    }
    std::shared_ptr<IRDOMailAccount> QueryPOP3Account() override {
        return FAccount.AccountType == 0 ? std::make_shared<TRDOMailAccount>(State, FAccount) : nullptr;
    }
    std::shared_ptr<IRDOMailAccount> QueryIMAPAccount() override {
        return FAccount.AccountType == 1 ? std::make_shared<TRDOMailAccount>(State, FAccount) : nullptr;
    }

private:
    TRecordingOutlookState::TRDOAccount FAccount;
};

class TRDOAccounts : public IRDOAccounts, TRecordedObject {
public:
    using TRecordedObject::TRecordedObject;
    int Count() override {
        Call("RDOSession.Accounts.Count");
        return static_cast<int>(State->SessionAccounts.size());
    }
    std::shared_ptr<IRDOAccount> Item(int index) override {
        Call("RDOSession.Accounts.Item", "(" + std::to_string(index) + ")");
        if (index < 1 || index > static_cast<int>(State->SessionAccounts.size()))
            throw EOleError("Array index out of bounds.");
        return std::make_shared<TRDOAccount>(State, State->SessionAccounts[static_cast<std::size_t>(index - 1)]);
    }
};

class TRDOSession : public IRDOSession, TRecordedObject {
public:
    using TRecordedObject::TRecordedObject;
    void Logon(const std::string& profile, const std::string& password, bool showDialog, bool newSession,
               std::uintptr_t parentWindow, bool noMailIntegration) override {
        Call("RDOSession.Logon", "(" + Quoted(profile) + ", " + Quoted(password) + ", " + BoolText(showDialog) + ", " +
                                     BoolText(newSession) + ", " + std::to_string(parentWindow) + ", " +
                                     BoolText(noMailIntegration) + ")");
    }
    void Logoff() override { Call("RDOSession.Logoff"); }
    std::string OutlookVersion() override {
        Call("RDOSession.OutlookVersion");
        return State->Version;
    }
    bool Offline() override {
        Call("RDOSession.Offline");
        return State->Offline;
    }
    int ExchangeConnectionMode() override {
        Call("RDOSession.ExchangeConnectionMode");
        return State->ExchangeConnectionMode;
    }
    void SetMAPIOBJECT(std::shared_ptr<IMAPISessionObject> session) override {
        Call("RDOSession.MAPIOBJECT", session ? " := Outlook's MAPI session" : " := nil");
        FShared = std::move(session);
    }
    std::shared_ptr<IOlCategories> Categories() override {
        Call("RDOSession.Categories");
        return std::make_shared<TCategories>(State, "RDOSession", State->SessionCategories);
    }
    std::shared_ptr<IRDOAccounts> Accounts() override {
        Call("RDOSession.Accounts");
        return std::make_shared<TRDOAccounts>(State);
    }

private:
    std::shared_ptr<IMAPISessionObject> FShared;
};

class TSafeAttachment : public ISafeAttachment, TRecordedObject {
public:
    // The attachment's display name goes to the message's entry when there is one.
    TSafeAttachment(TState state, TMessagePtr message, std::size_t index)
        : TRecordedObject(std::move(state)), FMessage(std::move(message)), FIndex(index) {}
    void SetField(std::uint32_t tag, const TFieldValue& value) override {
        Call("SafeAttachment.Fields", "[" + TagText(tag) + "] := " + ValueText(value));
        if (FMessage && tag == 0x3707001E) FMessage->Attachments.at(FIndex).DisplayName = std::get<std::string>(value);
    }

private:
    TMessagePtr FMessage;
    std::size_t FIndex;
};

class TSafeMailItem : public ISafeMailItem, TRecordedObject {
public:
    using TRecordedObject::TRecordedObject;
    void SetItem(std::shared_ptr<IOlMailItem> item) override {
        Call("SafeMailItem.Item", item ? " := MailItem" : " := nil");
        auto* recorded = dynamic_cast<TMailItem*>(item.get());
        FMessage = recorded ? recorded->Message() : nullptr;
        FItem = std::move(item);
    }
    void SetField(std::uint32_t tag, const TFieldValue& value) override {
        Call("SafeMailItem.Fields", "[" + TagText(tag) + "] := " + ValueText(value));
    }
    void SetNamedBooleanField(const std::string& propertySet, int id, bool value) override {
        Call("SafeMailItem.NamedField", "[" + propertySet + ", " + TagText(static_cast<std::uint32_t>(id)) +
                                            "] := " + BoolText(value));
    }
    void SetBody(const std::string& text) override {
        Call("SafeMailItem.Body", " := " + Quoted(text));
        if (FMessage) FMessage->Body = text;
    }
    std::shared_ptr<ISafeAttachment> AddAttachment(const std::string& source, const std::optional<std::string>& type,
                                                   int position,
                                                   const std::optional<std::string>& displayName) override {
        std::string arguments = "(" + Quoted(source);
        if (type || displayName) {
            arguments += ", " + Quoted(type.value_or("")) + ", " + std::to_string(position) + ", " +
                         Quoted(displayName.value_or(""));
        }
        Call("SafeMailItem.Attachments.Add", arguments + ")");
        if (!FMessage) return std::make_shared<TSafeAttachment>(State, nullptr, 0);
        FMessage->Attachments.push_back({source, displayName.value_or("")});
        return std::make_shared<TSafeAttachment>(State, FMessage, FMessage->Attachments.size() - 1);
    }
    void ResolveAllRecipients() override { Call("SafeMailItem.Recipients.ResolveAll"); }
    void AddReplyRecipientEx(const std::string& name, const std::string& address, const std::string& addressType,
                             int recipientType) override {
        Call("SafeMailItem.ReplyRecipients.AddEx", "(" + Quoted(name) + ", " + Quoted(address) + ", " +
                                                       Quoted(addressType) + ", " + std::to_string(recipientType) + ")");
    }
    void AddReplyRecipient(const std::string& address) override {
        Call("SafeMailItem.ReplyRecipients.Add", "(" + Quoted(address) + ")");
    }
    void SaveAs(const std::string& path, int type) override {
        Call("SafeMailItem.SaveAs", "(" + Quoted(path) + ", " + std::to_string(type) + ")");
        if (!FMessage) throw EOleError("Kein Element gesetzt.");
        TMailItem::WriteMessageFile(*FMessage, path, type);
    }
    void Import(const std::string& path, int type) override {
        Call("SafeMailItem.Import", "(" + Quoted(path) + ", " + std::to_string(type) + ")");
        if (!FMessage) throw EOleError("Kein Element gesetzt.");
        if (type == 1024) {
            std::ifstream file(path, std::ios::binary);
            if (!file) throw EOleError("Die Datei kann nicht geöffnet werden: " + path);
            FMessage->Imported.assign(std::istreambuf_iterator<char>(file), {});
            return;
        }
        auto found = State->MsgFiles.find(path);
        if (type != 3 || found == State->MsgFiles.end())
            throw EOleError("Die Datei kann nicht geöffnet werden: " + path);
        std::string folder = FMessage->Folder;
        *FMessage = found->second;
        FMessage->Folder = folder;
    }

private:
    std::shared_ptr<IOlMailItem> FItem;
    TMessagePtr FMessage;
};

class TSafeInspector : public ISafeInspector, TRecordedObject {
public:
    using TRecordedObject::TRecordedObject;
};

class TMAPIUtils : public IMAPIUtils, TRecordedObject {
public:
    using TRecordedObject::TRecordedObject;
    void DeliverNow() override { Call("MAPIUtils.DeliverNow"); }
    void Cleanup() override { Call("MAPIUtils.Cleanup"); }
};

class TSecurityManager : public IOlSecurityManager, TRecordedObject {
public:
    using TRecordedObject::TRecordedObject;
    void ConnectTo(std::shared_ptr<IOlApplication>) override { Call("SecurityManager.ConnectTo"); }
    void SetDisableOOMWarnings(bool disable) override {
        Call("SecurityManager.DisableOOMWarnings", " := " + BoolText(disable));
    }
    void SetDisableSMAPIWarnings(bool disable) override {
        Call("SecurityManager.DisableSMAPIWarnings", " := " + BoolText(disable));
    }
};

// Not counted: the global loader lives as long as the program, like the system around it.
class TLoader : public IRedemptionLoader {
public:
    explicit TLoader(TState state) : FState(std::move(state)) {}
    std::string DllLocation32() override { return FLocation32; }
    std::string DllLocation64() override { return FLocation64; }
    void SetDllLocation32(const std::string& path) override {
        FState->Call("RedemptionLoader.DllLocation32", " := " + Quoted(path));
        FLocation32 = path;
    }
    void SetDllLocation64(const std::string& path) override {
        FState->Call("RedemptionLoader.DllLocation64", " := " + Quoted(path));
        FLocation64 = path;
    }
    std::shared_ptr<IRDOSession> new_RDOSession() override {
        FState->Call("RedemptionLoader.new_RDOSession");
        return std::make_shared<TRDOSession>(FState);
    }
    std::shared_ptr<ISafeMailItem> new_SafeMailItem() override {
        FState->Call("RedemptionLoader.new_SafeMailItem");
        return std::make_shared<TSafeMailItem>(FState);
    }
    std::shared_ptr<IMAPIUtils> new_MAPIUtils() override {
        FState->Call("RedemptionLoader.new_MAPIUtils");
        return std::make_shared<TMAPIUtils>(FState);
    }
    std::shared_ptr<ISafeInspector> new_SafeInspector() override {
        FState->Call("RedemptionLoader.new_SafeInspector");
        return std::make_shared<TSafeInspector>(FState);
    }

private:
    TState FState;
    std::string FLocation32, FLocation64;
};

}  // namespace

void TRecordingOutlookState::FailAt(const std::string& member, const std::string& message, int occurrence) {
    Failures[{member, occurrence}] = message;
}

void TRecordingOutlookState::FailAtNext(const std::string& member, const std::string& message, int occurrence) {
    FailAt(member, message, CallCounts[member] + occurrence);
}

void TRecordingOutlookState::Call(const std::string& member, const std::string& arguments) {
    Journal.push_back(member + arguments);
    int count = ++CallCounts[member];
    if (auto failure = Failures.find({member, count}); failure != Failures.end()) throw EOleError(failure->second);
}

void TRecordingOutlookState::SetRegistry(THive hive, const std::string& key, const std::string& name,
                                         const std::string& value) {
    Registry[HiveName(hive) + "\\" + key + "\\" + name] = value;
}

TRecordedObject::TRecordedObject(std::shared_ptr<TRecordingOutlookState> state) : State(std::move(state)) {
    ++State->LiveObjects;
}

TRecordedObject::~TRecordedObject() { --State->LiveObjects; }

TRecordingOutlookPlatform::TRecordingOutlookPlatform() : FState(std::make_shared<TRecordingOutlookState>()) {}

std::optional<std::string> TRecordingOutlookPlatform::ReadRegistryValue(THive hive, const std::string& key,
                                                                         const std::string& name) {
    auto found = FState->Registry.find(HiveName(hive) + "\\" + key + "\\" + name);
    if (found == FState->Registry.end()) return std::nullopt;
    return found->second;
}

std::optional<std::vector<std::string>> TRecordingOutlookPlatform::RegistrySubKeys(THive hive, const std::string& key) {
    // A key exists when some value lies at or below it; its sub keys are the next path elements.
    std::string prefix = HiveName(hive) + "\\" + key + "\\";
    std::optional<std::vector<std::string>> subKeys;
    for (const auto& [path, value] : FState->Registry) {
        if (!path.starts_with(prefix)) continue;
        if (!subKeys) subKeys.emplace();
        std::string rest = path.substr(prefix.size());
        auto separator = rest.find('\\');
        if (separator == std::string::npos) continue;
        std::string subKey = rest.substr(0, separator);
        if (subKeys->empty() || subKeys->back() != subKey) subKeys->push_back(subKey);
    }
    return subKeys;
}

std::optional<std::string> TRecordingOutlookPlatform::ReadRegistryBinary(THive hive, const std::string& key,
                                                                          const std::string& name) {
    return ReadRegistryValue(hive, key, name);
}

bool TRecordingOutlookPlatform::ShellExecute(const std::string& file, const std::string& verb,
                                             const std::string& parameters, bool activate) {
    FState->Call("Shell.Execute", "(" + Quoted(file) + ", " + Quoted(verb) + ", " + Quoted(parameters) + ", " +
                                      BoolText(activate) + ")");
    return true;
}

int TRecordingOutlookPlatform::CallDllRegisterServer(const std::string& library) {
    FState->Call("DllRegisterServer", "(" + Quoted(library) + ")");
    return 0;
}

void TRecordingOutlookPlatform::Sleep(int milliseconds) {
    FState->Call("Sleep", "(" + std::to_string(milliseconds) + ")");
}

std::shared_ptr<IOlApplication> TRecordingOutlookPlatform::CreateOutlookApplication() {
    FState->Call("Create Outlook.Application");
    if (FState->OutlookWindowAfterCreation) FState->OutlookWindowExists = true;
    return std::make_shared<TApplication>(FState);
}

std::shared_ptr<IOlApplication> TRecordingOutlookPlatform::CreateOutlookApplicationFromTypeLibrary() {
    FState->Call("Create Outlook.Application through the type library");
    return std::make_shared<TApplication>(FState);
}

std::shared_ptr<IRDOSession> TRecordingOutlookPlatform::CreateComRDOSession() {
    FState->Call("Create vxredemp.RDOSession");
    return std::make_shared<TRDOSession>(FState);
}

std::shared_ptr<ISafeMailItem> TRecordingOutlookPlatform::CreateComSafeMailItem() {
    FState->Call("Create vxredemp.SafeMailItem");
    return std::make_shared<TSafeMailItem>(FState);
}

std::shared_ptr<IMAPIUtils> TRecordingOutlookPlatform::CreateComMAPIUtils() {
    FState->Call("Create vxredemp.MAPIUtils");
    return std::make_shared<TMAPIUtils>(FState);
}

std::shared_ptr<ISafeInspector> TRecordingOutlookPlatform::CreateComSafeInspector() {
    FState->Call("Create vxredemp.SafeInspector");
    return std::make_shared<TSafeInspector>(FState);
}

std::shared_ptr<IOlSecurityManager> TRecordingOutlookPlatform::CreateSecurityManager() {
    FState->Call("Create TOlSecurityManager");
    return std::make_shared<TSecurityManager>(FState);
}

std::shared_ptr<IRedemptionLoader> TRecordingOutlookPlatform::RedemptionLoader() {
    if (!FLoader && FState->LoaderExists) FLoader = std::make_shared<TLoader>(FState);
    return FLoader;
}

std::shared_ptr<IRedemptionLoader> TRecordingOutlookPlatform::CreateRedemptionLoader() {
    FState->Call("Create TRedemptionLoader");
    FState->LoaderExists = true;
    return RedemptionLoader();
}

}  // namespace kv::mail::outlook
