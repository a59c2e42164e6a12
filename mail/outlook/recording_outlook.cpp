#include "mail/outlook/recording_outlook.h"

#include <cstdio>

#include "mail/outlook/outlook_error.h"

namespace kv::mail::outlook {

namespace {

using TState = std::shared_ptr<TRecordingOutlookState>;

std::string HiveName(THive hive) { return hive == THive::ClassesRoot ? "HKCR" : "HKLM"; }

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

class TRecipients : public IOlRecipients, TRecordedObject {
public:
    TRecipients(TState state, std::string owner) : TRecordedObject(std::move(state)), FOwner(std::move(owner)) {}
    void Add(const std::string& name) override { Call(FOwner + ".Add", "(" + Quoted(name) + ")"); }

private:
    std::string FOwner;
};

class TAttachments : public IOlAttachments, TRecordedObject {
public:
    using TRecordedObject::TRecordedObject;
    void Add(const std::string& source) override { Call("MailItem.Attachments.Add", "(" + Quoted(source) + ")"); }
};

class TMailItem : public IOlMailItem, TRecordedObject {
public:
    using TRecordedObject::TRecordedObject;
    void SetSendUsingAccount(std::shared_ptr<IOlAccount> account) override {
        auto* recorded = dynamic_cast<TAccount*>(account.get());
        Call("MailItem.SendUsingAccount", " := " + Quoted(recorded ? recorded->Address() : std::string("?")));
    }
    void SetInternetCodePage(int codePage) override {
        Call("MailItem.InternetCodePage", " := " + std::to_string(codePage));
    }
    void SetBody(const std::string& text) override { Call("MailItem.Body", " := " + Quoted(text)); }
    void SetHTMLBody(const std::string& html) override { Call("MailItem.HTMLBody", " := " + Quoted(html)); }
    void SetImportance(int importance) override { Call("MailItem.Importance", " := " + std::to_string(importance)); }
    void SetBCC(const std::string& addresses) override { Call("MailItem.BCC", " := " + Quoted(addresses)); }
    void SetCC(const std::string& addresses) override { Call("MailItem.CC", " := " + Quoted(addresses)); }
    void SetSubject(const std::string& subject) override { Call("MailItem.Subject", " := " + Quoted(subject)); }
    void SetReadReceiptRequested(bool requested) override {
        Call("MailItem.ReadReceiptRequested", " := " + BoolText(requested));
    }
    void SetSentOnBehalfOfName(const std::string& name) override {
        Call("MailItem.SentOnBehalfOfName", " := " + Quoted(name));
    }
    void SetDeferredDeliveryTime(const std::string& when) override {
        Call("MailItem.DeferredDeliveryTime", " := " + Quoted(when));
    }
    void SetDeleteAfterSubmit(bool deleteAfterSubmit) override {
        Call("MailItem.DeleteAfterSubmit", " := " + BoolText(deleteAfterSubmit));
    }
    std::shared_ptr<IOlRecipients> Recipients() override {
        return std::make_shared<TRecipients>(State, "MailItem.Recipients");
    }
    std::shared_ptr<IOlRecipients> ReplyRecipients() override {
        return std::make_shared<TRecipients>(State, "MailItem.ReplyRecipients");
    }
    std::shared_ptr<IOlAttachments> Attachments() override { return std::make_shared<TAttachments>(State); }
    void Save() override { Call("MailItem.Save"); }
    void Send() override { Call("MailItem.Send"); }
    void SaveAs(const std::string& path, int type) override {
        Call("MailItem.SaveAs", "(" + Quoted(path) + ", " + std::to_string(type) + ")");
    }
};

using TFolderData = TRecordingOutlookState::TFolderData;

class TContactItem : public IOlContactItem, TRecordedObject {
public:
    TContactItem(TState state, TFolderData& folder, std::size_t index)
        : TRecordedObject(std::move(state)), FFolder(folder), FIndex(index) {}
    std::string Property(const std::string& name) override {
        Call("ContactItem." + name);
        auto& properties = FFolder.Contacts.at(FIndex).Properties;
        auto found = properties.find(name);
        return found == properties.end() ? std::string() : found->second;
    }
    void Delete() override {
        Call("ContactItem.Delete", "(" + Quoted(FFolder.Contacts.at(FIndex).Properties["FullName"]) + ")");
        FFolder.Contacts.erase(FFolder.Contacts.begin() + static_cast<std::ptrdiff_t>(FIndex));
    }

private:
    TFolderData& FFolder;
    std::size_t FIndex;
};

class TItems : public IOlItems, TRecordedObject {
public:
    TItems(TState state, TFolderData* folder) : TRecordedObject(std::move(state)), FFolder(folder) {}
    int Count() override {
        Call("Items.Count");
        return FFolder ? static_cast<int>(FFolder->Contacts.size()) : 0;
    }
    std::shared_ptr<IOlContactItem> FindContact(const std::string& restriction) override {
        Call("Items.Find", "(" + restriction + ")");
        if (!FFolder) return nullptr;
        for (std::size_t index = 0; index < FFolder->Contacts.size(); ++index)
            if (ContactMatchesRestriction(FFolder->Contacts[index], restriction))
                return std::make_shared<TContactItem>(State, *FFolder, index);
        return nullptr;
    }

private:
    TFolderData* FFolder;
};

class TFolder;

class TFolders : public IOlFolders, TRecordedObject {
public:
    TFolders(TState state, TFolderData* folder) : TRecordedObject(std::move(state)), FFolder(folder) {}
    int Count() override {
        Call("Folders.Count");
        return FFolder ? static_cast<int>(FFolder->Subfolders.size()) : 0;
    }
    std::shared_ptr<IOlFolder> Item(int index) override;

private:
    TFolderData* FFolder;
};

class TFolder : public IOlFolder, TRecordedObject {
public:
    TFolder(TState state, std::string name, TFolderData* data = nullptr)
        : TRecordedObject(std::move(state)), FName(std::move(name)), FData(data) {}
    std::string Name() override { return FName; }
    int DefaultItemType() override {
        Call("Folder.DefaultItemType");
        return FData ? FData->DefaultItemType : 0;
    }
    std::shared_ptr<IOlItems> Items() override { return std::make_shared<TItems>(State, FData); }
    std::shared_ptr<IOlFolders> Folders() override { return std::make_shared<TFolders>(State, FData); }
    std::shared_ptr<IOlMailItem> AddMailItem() override {
        Call("Folder.Items.Add", "(" + Quoted(FName) + ")");
        return std::make_shared<TMailItem>(State);
    }

private:
    std::string FName;
    TFolderData* FData;
};

std::shared_ptr<IOlFolder> TFolders::Item(int index) {
    Call("Folders.Item", "(" + std::to_string(index) + ")");
    if (!FFolder || index < 1 || index > static_cast<int>(FFolder->Subfolders.size()))
        throw EOleError("Array index out of bounds.");
    auto& subfolder = FFolder->Subfolders[static_cast<std::size_t>(index - 1)];
    return std::make_shared<TFolder>(State, subfolder.Name, &subfolder);
}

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
        return std::make_shared<TFolder>(State, DefaultFolderName(folderType),
                                         folderType == 10 ? &State->ContactsFolder : nullptr);
    }
    std::shared_ptr<IOlAccounts> Accounts() override {
        Call("NameSpace.Accounts");
        return std::make_shared<TAccounts>(State);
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
        return std::make_shared<TMailItem>(State);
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
};

class TSafeAttachment : public ISafeAttachment, TRecordedObject {
public:
    using TRecordedObject::TRecordedObject;
    void SetField(std::uint32_t tag, const TFieldValue& value) override {
        Call("SafeAttachment.Fields", "[" + TagText(tag) + "] := " + ValueText(value));
    }
};

class TSafeMailItem : public ISafeMailItem, TRecordedObject {
public:
    using TRecordedObject::TRecordedObject;
    void SetItem(std::shared_ptr<IOlMailItem> item) override {
        Call("SafeMailItem.Item", item ? " := MailItem" : " := nil");
        FItem = std::move(item);
    }
    void SetField(std::uint32_t tag, const TFieldValue& value) override {
        Call("SafeMailItem.Fields", "[" + TagText(tag) + "] := " + ValueText(value));
    }
    void SetNamedBooleanField(const std::string& propertySet, int id, bool value) override {
        Call("SafeMailItem.NamedField", "[" + propertySet + ", " + TagText(static_cast<std::uint32_t>(id)) +
                                            "] := " + BoolText(value));
    }
    void SetBody(const std::string& text) override { Call("SafeMailItem.Body", " := " + Quoted(text)); }
    std::shared_ptr<ISafeAttachment> AddAttachment(const std::string& source, const std::optional<std::string>& type,
                                                   int position,
                                                   const std::optional<std::string>& displayName) override {
        std::string arguments = "(" + Quoted(source);
        if (type || displayName) {
            arguments += ", " + Quoted(type.value_or("")) + ", " + std::to_string(position) + ", " +
                         Quoted(displayName.value_or(""));
        }
        Call("SafeMailItem.Attachments.Add", arguments + ")");
        return std::make_shared<TSafeAttachment>(State);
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
    }

private:
    std::shared_ptr<IOlMailItem> FItem;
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

private:
    TState FState;
    std::string FLocation32, FLocation64;
};

}  // namespace

void TRecordingOutlookState::FailAt(const std::string& member, const std::string& message, int occurrence) {
    Failures[{member, occurrence}] = message;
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
