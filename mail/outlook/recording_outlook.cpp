// The recording Outlook the tests use: a pretended system and the journal of every call.
#include "mail/outlook/recording_outlook.h"

#include <cstdio>

#include "mail/outlook/outlook_error.h"
#include "mail/outlook/recorded_objects.h"

namespace kv::mail::outlook {

namespace recorded {

// Plays the part of Outlook, Redemption and the system around them, with one state object shared
// by the platform and whatever it hands out. A test prepares that state, the code under test walks
// from the platform to applications, sessions and accounts, and the test then reads the journal.
// Methods that record themselves call the state's Call first, so an injected failure throws before
// the method has any other effect. Objects derived from TRecordedObject also raise the count of
// live objects while they exist, which lets a test notice one that was never released.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
std::string BoolText(bool value) { return value ? "true" : "false"; }

// Pads to eight upper-case hex digits, so 0x1F becomes "0x0000001F". That is ten characters and
// the terminator, which fits the buffer of 16.
std::string TagText(std::uint32_t tag) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", tag);
    return text;
}

// Numbers and flags appear bare and text in quotes, so the number 1 and the text "1" stay distinct
// in the journal. The last line relies on text being the only alternative left; std::get would
// throw std::bad_variant_access for another one.
std::string ValueText(const TFieldValue& value) {
    if (auto number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
    if (auto flag = std::get_if<bool>(&value)) return BoolText(*flag);
    return Quoted(std::get<std::string>(value));
}

namespace {

// Holds its own copy of the account, so changing the state's Accounts later does not alter an
// object already handed out.
class TAccount : public IOlAccount, TRecordedObject {
public:
    TAccount(TState state, TRecordingOutlookState::TAccount account)
        : TRecordedObject(std::move(state)), FAccount(std::move(account)) {}
    int AccountType() override { Call("Account.AccountType"); return FAccount.AccountType; }
    std::string SmtpAddress() override { Call("Account.SmtpAddress"); return FAccount.SmtpAddress; }
    // Reads the address without a journal entry; AccountAddress uses it so that describing an
    // account in the journal neither adds a call nor shifts the occurrence numbers of injected
    // failures.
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
        // Indexes start at 1 as in Outlook's collections: with two accounts, 1 and 2 are valid
        // while 0 and 3 throw. The call is already in the journal by then, so a bad index leaves a
        // trace too.
        if (index < 1 || index > static_cast<int>(State->Accounts.size())) throw EOleError("Array index out of bounds.");
        return std::make_shared<TAccount>(State, State->Accounts[index - 1]);
    }
};

// Has no behaviour of its own. It is a token passed from NameSpace.MAPIOBJECT to the Redemption
// session, and it counts as a live object while somebody holds it.
class TMAPISessionObject : public IMAPISessionObject, TRecordedObject {
public:
    using TRecordedObject::TRecordedObject;
};

// The names are those of a German Outlook. A type without a case gets a numbered name, so 6 gives
// "Ordner 6".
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
    // Leaves only a journal entry. No other method here checks for a logon, so a test that cares
    // about the order has to compare the journal.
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
        // Only the contacts folder is backed by data: it gets a pointer into the shared state,
        // together with the name set there. Other types get a folder with just a name and the
        // default null data pointer.
        if (folderType == 10) return NewFolder(State, State->ContactsFolder.Name, &State->ContactsFolder);
        return NewFolder(State, DefaultFolderName(folderType));
    }
    std::shared_ptr<IOlAccounts> Accounts() override {
        Call("NameSpace.Accounts");
        return std::make_shared<TAccounts>(State);
    }
    std::shared_ptr<IOlFolders> Folders() override {
        Call("NameSpace.Folders");
        // Passes the address of the state's own list, not a copy. The state pointer handed over
        // with it is what can keep that list alive.
        return NewFolders(State, &State->TopFolders);
    }
    std::shared_ptr<IOlStores> Stores() override {
        Call("NameSpace.Stores");
        return NewStores(State);
    }
    std::shared_ptr<IOlCategories> Categories() override {
        Call("NameSpace.Categories");
        // The owner text tells these categories from those of the Redemption session, which pass
        // "RDOSession" and use a separate list.
        return NewCategories(State, "NameSpace", State->NameSpaceCategories);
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
        // The journal name is Outlook's own CreateItem with item type 0, not the name of this
        // method. A failure for it must therefore be set on "Application.CreateItem".
        Call("Application.CreateItem", "(0)");
        // The empty folder name marks a message that was made directly and not added to a folder.
        return NewMailItem(State, NewMessage(State, ""));
    }
    std::shared_ptr<IOlNameSpace> Session() override {
        Call("Application.Session");
        // Makes a new namespace object on each call, as GetNamespace does. Its calls are
        // journalled as "NameSpace." whichever way it was obtained.
        return std::make_shared<TNameSpace>(State);
    }
    void Quit() override {
        Call("Application.Quit");
        // Reached only if the call did not fail; after an injected failure of Quit the main window
        // still counts as open.
        State->OutlookWindowExists = false;
    }
};

// Server settings of one account, copied from the state. POP3 and IMAP accounts share this class
// and the prefix "RDOMailAccount.", so their reads of the same member also share one call count.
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
    // Records the read before returning the value, so a failure can be injected into a single
    // property, for example "RDOMailAccount.IncomingPort".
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
    // Stands for a query for another interface of the same account: null means that the account is
    // not of this kind. It is not journalled, and callers must test the result. An account of type
    // 0 answers here and gives null from QueryIMAPAccount; one of type 1 does the reverse, and
    // other types give null from both.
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
        // This name has its own counter, apart from "RDOSession.Accounts", which is recorded when
        // the collection itself is fetched.
        Call("RDOSession.Accounts.Count");
        return static_cast<int>(State->SessionAccounts.size());
    }
    std::shared_ptr<IRDOAccount> Item(int index) override {
        Call("RDOSession.Accounts.Item", "(" + std::to_string(index) + ")");
        // Counts from 1 like TAccounts, and throws the same message for an index outside the list.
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
        // Assigning null is allowed and is written as " := nil", so the journal shows when the
        // session gives up its link to Outlook.
        Call("RDOSession.MAPIOBJECT", session ? " := Outlook's MAPI session" : " := nil");
        FShared = std::move(session);
    }
    std::shared_ptr<IOlCategories> Categories() override {
        Call("RDOSession.Categories");
        return NewCategories(State, "RDOSession", State->SessionCategories);
    }
    std::shared_ptr<IRDOAccounts> Accounts() override {
        Call("RDOSession.Accounts");
        return std::make_shared<TRDOAccounts>(State);
    }

private:
    // Keeps the MAPI session object alive, and so counted in LiveObjects, until another value is
    // assigned or this session is destroyed.
    std::shared_ptr<IMAPISessionObject> FShared;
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
    // Records the connection but does not keep the application, so connecting does not lengthen
    // its life.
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
    // Shares the state directly instead of deriving from TRecordedObject, so its methods record
    // through FState.
    explicit TLoader(TState state) : FState(std::move(state)) {}
    std::string DllLocation32() override { return FLocation32; }
    std::string DllLocation64() override { return FLocation64; }
    void SetDllLocation32(const std::string& path) override {
        // Recording comes before the assignment: when a failure is due, the old path stays in
        // place. Reading the path back is not journalled.
        FState->Call("RedemptionLoader.DllLocation32", " := " + Quoted(path));
        FLocation32 = path;
    }
    void SetDllLocation64(const std::string& path) override {
        FState->Call("RedemptionLoader.DllLocation64", " := " + Quoted(path));
        FLocation64 = path;
    }
    std::shared_ptr<IRDOSession> new_RDOSession() override {
        FState->Call("RedemptionLoader.new_RDOSession");
        // The session is the same class that CreateComRDOSession makes. Only the creation entry in
        // the journal shows which way was taken, and each way can be made to fail separately.
        return std::make_shared<TRDOSession>(FState);
    }
    std::shared_ptr<ISafeMailItem> new_SafeMailItem() override {
        FState->Call("RedemptionLoader.new_SafeMailItem");
        return NewSafeMailItem(FState);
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

// Works only for accounts made by this recording Outlook; another implementation of IOlAccount
// yields "?" instead of an error.
std::string AccountAddress(IOlAccount& account) {
    auto* recorded = dynamic_cast<TAccount*>(&account);
    return recorded ? recorded->Address() : std::string("?");
}

}  // namespace recorded

using namespace recorded;

namespace {

// The short names are part of the keys in the state's Registry map, so writing and reading must
// both go through this function. Hives without a case count as HKCU.
std::string HiveName(THive hive) {
    switch (hive) {
        case THive::ClassesRoot: return "HKCR";
        case THive::LocalMachine: return "HKLM";
        default: return "HKCU";
    }
}

}  // namespace

void TRecordingOutlookState::FailAt(const std::string& member, const std::string& message, int occurrence) {
    // A second failure set for the same member and occurrence replaces the first message. The
    // member is given without arguments, exactly as it is passed to Call.
    Failures[{member, occurrence}] = message;
}

void TRecordingOutlookState::FailAtNext(const std::string& member, const std::string& message, int occurrence) {
    // Turns a relative occurrence into an absolute one: after three calls of a member, occurrence
    // 1 is stored as 4. A member not called yet starts from 0, which gives the same result as
    // FailAt.
    FailAt(member, message, CallCounts[member] + occurrence);
}

void TRecordingOutlookState::Call(const std::string& member, const std::string& arguments) {
    // The entry is written and counted before the failure is looked up, so a failing call appears
    // in the journal and uses up its occurrence. With a failure set for occurrence 1, the first
    // call throws and a retry, being number 2, goes through. The counter ignores the arguments:
    // calls with different arguments advance the same one.
    Journal.push_back(member + arguments);
    int count = ++CallCounts[member];
    if (auto failure = Failures.find({member, count}); failure != Failures.end()) throw EOleError(failure->second);
}

void TRecordingOutlookState::SetRegistry(THive hive, const std::string& key, const std::string& name,
                                         const std::string& value) {
    // Key and name are joined into one path, for example "HKLM\Software\X\Path". Setting the same
    // path again overwrites the value, and nothing is journalled.
    Registry[HiveName(hive) + "\\" + key + "\\" + name] = value;
}

TRecordedObject::TRecordedObject(std::shared_ptr<TRecordingOutlookState> state) : State(std::move(state)) {
    // Uses the member, because the parameter has been moved from by now. The state must not be
    // null.
    ++State->LiveObjects;
}

TRecordedObject::~TRecordedObject() { --State->LiveObjects; }

// Each platform starts with a fresh state, so journals, counters and failures are not shared
// between two platforms.
TRecordingOutlookPlatform::TRecordingOutlookPlatform() : FState(std::make_shared<TRecordingOutlookState>()) {}

// Separates a missing value (nullopt) from one that is present but empty. The lookup is an exact
// match, including upper and lower case, and leaves no journal entry.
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
    // With "HKCU\S\A\x", "HKCU\S\A\y" and "HKCU\S\v" stored, the key "S" yields just "A". With
    // only "HKCU\S\v" the list is empty, and with nothing below "S" the result is nullopt. The
    // backslash ending the prefix keeps a neighbour such as "S2" from matching.
    for (const auto& [path, value] : FState->Registry) {
        if (!path.starts_with(prefix)) continue;
        if (!subKeys) subKeys.emplace();
        std::string rest = path.substr(prefix.size());
        auto separator = rest.find('\\');
        // No further backslash means a value lying directly in the key: it proves that the key
        // exists but names no sub key.
        if (separator == std::string::npos) continue;
        std::string subKey = rest.substr(0, separator);
        // Comparing with the last entry is enough to avoid duplicates, because the map is sorted
        // and paths below the same sub key stand next to each other.
        if (subKeys->empty() || subKeys->back() != subKey) subKeys->push_back(subKey);
    }
    return subKeys;
}

std::optional<std::string> TRecordingOutlookPlatform::ReadRegistryBinary(THive hive, const std::string& key,
                                                                          const std::string& name) {
    // Binary values are kept in the same map as text, so a test sets them through SetRegistry as
    // well.
    return ReadRegistryValue(hive, key, name);
}

bool TRecordingOutlookPlatform::ShellExecute(const std::string& file, const std::string& verb,
                                             const std::string& parameters, bool activate) {
    FState->Call("Shell.Execute", "(" + Quoted(file) + ", " + Quoted(verb) + ", " + Quoted(parameters) + ", " +
                                      BoolText(activate) + ")");
    // Reports success unless an injected failure throws first; no program is started.
    return true;
}

int TRecordingOutlookPlatform::CallDllRegisterServer(const std::string& library) {
    FState->Call("DllRegisterServer", "(" + Quoted(library) + ")");
    return 0;
}

void TRecordingOutlookPlatform::Sleep(int milliseconds) {
    // Returns at once. The requested time is only recorded, so waiting loops run without delay in
    // tests.
    FState->Call("Sleep", "(" + std::to_string(milliseconds) + ")");
}

std::shared_ptr<IOlApplication> TRecordingOutlookPlatform::CreateOutlookApplication() {
    FState->Call("Create Outlook.Application");
    // Set after the call is recorded, so a failed creation opens no window. With
    // OutlookWindowAfterCreation false, the window flag keeps its earlier value, which lets a test
    // play an Outlook that starts without a window.
    if (FState->OutlookWindowAfterCreation) FState->OutlookWindowExists = true;
    return std::make_shared<TApplication>(FState);
}

// Unlike CreateOutlookApplication, leaves the window flag untouched. Its separate journal name
// lets a test fail the normal creation and let this one succeed.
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
    return NewSafeMailItem(FState);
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
    // The loader is made on first use and then kept, so the DLL paths set on it are still there at
    // the next request. Until LoaderExists is true the result is null, and callers must check for
    // that.
    if (!FLoader && FState->LoaderExists) FLoader = std::make_shared<TLoader>(FState);
    return FLoader;
}

std::shared_ptr<IRedemptionLoader> TRecordingOutlookPlatform::CreateRedemptionLoader() {
    FState->Call("Create TRedemptionLoader");
    // Must be set before RedemptionLoader is asked, which would otherwise return null. If a loader
    // was already made, that same object comes back with its paths unchanged.
    FState->LoaderExists = true;
    return RedemptionLoader();
}

}  // namespace kv::mail::outlook
