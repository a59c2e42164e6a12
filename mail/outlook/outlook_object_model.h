#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The members of the Outlook object model, of the Redemption library and of the security manager
// that the Outlook transport uses, and nothing more. Objects are shared: whoever holds a pointer
// holds a reference, and letting go of it releases the object. Every member may throw EOleError.
namespace kv::mail::outlook {

using TFieldValue = std::variant<std::int64_t, bool, std::string>;

// Any object of the object model as a late-bound value sees it: the documentation name of its type
// information ("MailItem", "ContactItem", ...), or nothing when it offers none.
class IOleObject {
public:
    virtual ~IOleObject() = default;
    virtual std::optional<std::string> TypeInfoName() = 0;
};

// Categories of the Redemption session, of a store or of the namespace.
class IOlCategories {
public:
    virtual ~IOlCategories() = default;
    virtual int Count() = 0;
    virtual std::string ItemName(int index) = 0;  // 1-based: Item(index).Name
};

class IOlStore {
public:
    virtual ~IOlStore() = default;
    virtual std::shared_ptr<IOlCategories> Categories() = 0;
};

class IOlStores {
public:
    virtual ~IOlStores() = default;
    virtual int Count() = 0;
    virtual std::shared_ptr<IOlStore> Item(int index) = 0;  // 1-based
};

// What MAPIOBJECT hands over: Outlook's MAPI session, to be shared by a Redemption session.
class IMAPISessionObject {
public:
    virtual ~IMAPISessionObject() = default;
};

class IOlAccount {
public:
    virtual ~IOlAccount() = default;
    virtual int AccountType() = 0;  // 0 Exchange, 1 IMAP, 2 POP3, ...
    virtual std::string SmtpAddress() = 0;
};

class IOlAccounts {
public:
    virtual ~IOlAccounts() = default;
    virtual int Count() = 0;
    virtual std::shared_ptr<IOlAccount> Item(int index) = 0;  // 1-based
};

class IOlRecipients {
public:
    virtual ~IOlRecipients() = default;
    virtual void Add(const std::string& name) = 0;
};

// A member of a distribution list.
class IOlRecipient {
public:
    virtual ~IOlRecipient() = default;
    virtual std::string Name() = 0;
};

class IOlAttachments {
public:
    virtual ~IOlAttachments() = default;
    virtual void Add(const std::string& source) = 0;
};

class IOlMailItem {
public:
    virtual ~IOlMailItem() = default;
    virtual void SetSendUsingAccount(std::shared_ptr<IOlAccount> account) = 0;
    virtual void SetInternetCodePage(int codePage) = 0;
    virtual void SetBody(const std::string& text) = 0;
    virtual void SetHTMLBody(const std::string& html) = 0;
    virtual void SetImportance(int importance) = 0;
    virtual void SetBCC(const std::string& addresses) = 0;
    virtual void SetCC(const std::string& addresses) = 0;
    virtual void SetSubject(const std::string& subject) = 0;
    virtual void SetReadReceiptRequested(bool requested) = 0;
    virtual void SetSentOnBehalfOfName(const std::string& name) = 0;
    virtual void SetDeferredDeliveryTime(const std::string& when) = 0;
    virtual void SetDeleteAfterSubmit(bool deleteAfterSubmit) = 0;
    virtual std::shared_ptr<IOlRecipients> Recipients() = 0;
    virtual std::shared_ptr<IOlRecipients> ReplyRecipients() = 0;
    virtual std::shared_ptr<IOlAttachments> Attachments() = 0;
    virtual void Save() = 0;
    virtual void Send() = 0;
    virtual void SaveAs(const std::string& path, int type) = 0;
    virtual std::string Subject() = 0;
};

class IOlReportItem {
public:
    virtual ~IOlReportItem() = default;
    virtual std::string Subject() = 0;
};

class IOlContactItem {
public:
    virtual ~IOlContactItem() = default;
    // A text property by the object model's property name.
    virtual std::string Property(const std::string& name) = 0;
    // Birthday, a date-time (days since 1899-12-30); 949998 stands for "no date".
    virtual double Birthday() = 0;
    virtual void Delete() = 0;
};

class IOlDistListItem {
public:
    virtual ~IOlDistListItem() = default;
    virtual std::string DLName() = 0;
    virtual int MemberCount() = 0;
    virtual std::shared_ptr<IOlRecipient> GetMember(int index) = 0;  // 1-based
};

// One entry of a folder's Items, of whatever kind; the queries answer null for another kind.
class IOlItem : public IOleObject {
public:
    virtual std::shared_ptr<IOlMailItem> QueryMailItem() = 0;
    virtual std::shared_ptr<IOlReportItem> QueryReportItem() = 0;
    virtual std::shared_ptr<IOlContactItem> QueryContactItem() = 0;
    virtual std::shared_ptr<IOlDistListItem> QueryDistListItem() = 0;
};

class IOlItems {
public:
    virtual ~IOlItems() = default;
    virtual int Count() = 0;
    virtual std::shared_ptr<IOlItem> Item(int index) = 0;  // 1-based
    // Find with a restriction ("[Email1Address]=\"a@b.de\""); null when nothing matches or the
    // first match is no contact.
    virtual std::shared_ptr<IOlContactItem> FindContact(const std::string& restriction) = 0;
};

class IOlFolder;

class IOlFolders {
public:
    virtual ~IOlFolders() = default;
    virtual int Count() = 0;
    virtual std::shared_ptr<IOlFolder> Item(int index) = 0;  // 1-based
    // Walking the collection: null after the last folder.
    virtual std::shared_ptr<IOlFolder> GetFirst() = 0;
    virtual std::shared_ptr<IOlFolder> GetNext() = 0;
};

class IOlFolder {
public:
    virtual ~IOlFolder() = default;
    virtual std::string Name() = 0;
    virtual int DefaultItemType() = 0;  // 2 for contacts
    virtual std::shared_ptr<IOlItems> Items() = 0;
    virtual std::shared_ptr<IOlFolders> Folders() = 0;
    virtual std::shared_ptr<IOlMailItem> AddMailItem() = 0;  // Items.Add
};

class IOlNameSpace {
public:
    virtual ~IOlNameSpace() = default;
    virtual void Logon(const std::string& profile, const std::string& password, bool showDialog,
                       bool newSession) = 0;
    virtual void Logoff() = 0;
    virtual bool Offline() = 0;
    virtual std::shared_ptr<IOlFolder> GetDefaultFolder(int folderType) = 0;
    virtual std::shared_ptr<IOlAccounts> Accounts() = 0;
    virtual std::shared_ptr<IOlFolders> Folders() = 0;  // the top-level folders
    virtual std::shared_ptr<IOlStores> Stores() = 0;
    virtual std::shared_ptr<IOlCategories> Categories() = 0;
    virtual std::shared_ptr<IMAPISessionObject> MAPIOBJECT() = 0;
};

class IOlApplication {
public:
    virtual ~IOlApplication() = default;
    virtual std::string Version() = 0;
    virtual std::shared_ptr<IOlNameSpace> GetNamespace(const std::string& type) = 0;
    virtual std::shared_ptr<IOlMailItem> CreateMailItem() = 0;  // CreateItem(olMailItem)
    virtual std::shared_ptr<IOlNameSpace> Session() = 0;
    virtual void Quit() = 0;
};

// A POP3 or IMAP account of the Redemption session, read through its own interface: the incoming
// server's data (POP3 or IMAP) and the outgoing server's.
class IRDOMailAccount {
public:
    virtual ~IRDOMailAccount() = default;
    virtual std::string IncomingServer() = 0;
    virtual std::string IncomingUserName() = 0;
    virtual std::string IncomingPassword() = 0;
    virtual std::uint32_t IncomingPort() = 0;
    virtual bool IncomingUseSSL() = 0;
    virtual std::string SMTPServer() = 0;
    virtual std::uint32_t SMTPPort() = 0;
    virtual bool SMTPUseSSL() = 0;
    virtual bool SMTPUseAuth() = 0;
    virtual int SMTPLogonKind() = 0;  // 1: the account's own SMTP user name and password
    virtual std::string SMTPUserName() = 0;
    virtual std::string SMTPPassword() = 0;
};

class IRDOAccount {
public:
    virtual ~IRDOAccount() = default;
    virtual int AccountType() = 0;  // 0 POP3, 1 IMAP, others
    virtual std::string Name() = 0;
    virtual std::string SMTPAddress() = 0;
    virtual std::shared_ptr<IRDOMailAccount> QueryPOP3Account() = 0;
    virtual std::shared_ptr<IRDOMailAccount> QueryIMAPAccount() = 0;
};

class IRDOAccounts {
public:
    virtual ~IRDOAccounts() = default;
    virtual int Count() = 0;
    virtual std::shared_ptr<IRDOAccount> Item(int index) = 0;  // 1-based
};

class IRDOSession {
public:
    virtual ~IRDOSession() = default;
    virtual void Logon(const std::string& profile, const std::string& password, bool showDialog, bool newSession,
                       std::uintptr_t parentWindow, bool noMailIntegration) = 0;
    virtual void Logoff() = 0;
    virtual std::string OutlookVersion() = 0;
    virtual bool Offline() = 0;
    virtual int ExchangeConnectionMode() = 0;
    virtual void SetMAPIOBJECT(std::shared_ptr<IMAPISessionObject> session) = 0;
    virtual std::shared_ptr<IOlCategories> Categories() = 0;
    virtual std::shared_ptr<IRDOAccounts> Accounts() = 0;
};

class ISafeAttachment {
public:
    virtual ~ISafeAttachment() = default;
    virtual void SetField(std::uint32_t tag, const TFieldValue& value) = 0;
};

class ISafeMailItem {
public:
    virtual ~ISafeMailItem() = default;
    virtual void SetItem(std::shared_ptr<IOlMailItem> item) = 0;  // null lets go of the item
    virtual void SetField(std::uint32_t tag, const TFieldValue& value) = 0;
    // A named property: its set (a GUID in braces), its identifier and a Boolean value.
    virtual void SetNamedBooleanField(const std::string& propertySet, int id, bool value) = 0;
    virtual void SetBody(const std::string& text) = 0;
    virtual std::shared_ptr<ISafeAttachment> AddAttachment(const std::string& source,
                                                           const std::optional<std::string>& type = {},
                                                           int position = -1,
                                                           const std::optional<std::string>& displayName = {}) = 0;
    virtual void ResolveAllRecipients() = 0;
    virtual void AddReplyRecipientEx(const std::string& name, const std::string& address, const std::string& addressType,
                                     int recipientType) = 0;
    virtual void AddReplyRecipient(const std::string& address) = 0;
    virtual void SaveAs(const std::string& path, int type) = 0;
    // Reads a message file into the item: 1024 an RFC 822 message, 3 an Outlook message file.
    virtual void Import(const std::string& path, int type) = 0;
};

class IMAPIUtils {
public:
    virtual ~IMAPIUtils() = default;
    virtual void DeliverNow() = 0;
    virtual void Cleanup() = 0;
};

class ISafeInspector {
public:
    virtual ~ISafeInspector() = default;
};

class IOlSecurityManager {
public:
    virtual ~IOlSecurityManager() = default;
    virtual void ConnectTo(std::shared_ptr<IOlApplication> application) = 0;
    virtual void SetDisableOOMWarnings(bool disable) = 0;
    virtual void SetDisableSMAPIWarnings(bool disable) = 0;
};

// Redemption's registration-free loader.
class IRedemptionLoader {
public:
    virtual ~IRedemptionLoader() = default;
    virtual std::string DllLocation32() = 0;
    virtual std::string DllLocation64() = 0;
    virtual void SetDllLocation32(const std::string& path) = 0;
    virtual void SetDllLocation64(const std::string& path) = 0;
    virtual std::shared_ptr<IRDOSession> new_RDOSession() = 0;
    virtual std::shared_ptr<ISafeMailItem> new_SafeMailItem() = 0;
    virtual std::shared_ptr<IMAPIUtils> new_MAPIUtils() = 0;
    virtual std::shared_ptr<ISafeInspector> new_SafeInspector() = 0;
};

enum class THive { ClassesRoot, LocalMachine, CurrentUser };

// What the system around Outlook offers: the registry, the program folder, Outlook's main window,
// starting programs, and the creation of the outside objects.
class IOutlookPlatform {
public:
    virtual ~IOutlookPlatform() = default;

    // Registry: a named value ("" for the default value), and the names of a key's sub keys; nothing
    // when the key or value is missing.
    virtual std::optional<std::string> ReadRegistryValue(THive hive, const std::string& key,
                                                         const std::string& name = {}) = 0;
    virtual std::optional<std::vector<std::string>> RegistrySubKeys(THive hive, const std::string& key) = 0;
    // A byte-block value, its bytes one per char; nothing when the key or value is missing.
    virtual std::optional<std::string> ReadRegistryBinary(THive hive, const std::string& key,
                                                          const std::string& name) = 0;

    virtual std::string ModuleFolder() = 0;  // with a trailing separator
    virtual bool FileExists(const std::string& path) = 0;
    virtual bool OutlookMainWindowExists() = 0;  // "mspim_wnd32" or "mspim_wnd64"
    virtual bool WindowsVistaOrNewer() = 0;

    // Starts a program the shell way; true when it was started.
    virtual bool ShellExecute(const std::string& file, const std::string& verb, const std::string& parameters,
                              bool activate) = 0;
    // Loads a library, calls its DllRegisterServer and frees it; its result.
    virtual int CallDllRegisterServer(const std::string& library) = 0;
    virtual void Sleep(int milliseconds) = 0;

    virtual std::shared_ptr<IOlApplication> CreateOutlookApplication() = 0;
    virtual std::shared_ptr<IOlApplication> CreateOutlookApplicationFromTypeLibrary() = 0;
    virtual std::shared_ptr<IRDOSession> CreateComRDOSession() = 0;
    virtual std::shared_ptr<ISafeMailItem> CreateComSafeMailItem() = 0;
    virtual std::shared_ptr<IMAPIUtils> CreateComMAPIUtils() = 0;
    virtual std::shared_ptr<ISafeInspector> CreateComSafeInspector() = 0;
    virtual std::shared_ptr<IOlSecurityManager> CreateSecurityManager() = 0;

    // The global loader: null while none exists.
    virtual std::shared_ptr<IRedemptionLoader> RedemptionLoader() = 0;
    virtual std::shared_ptr<IRedemptionLoader> CreateRedemptionLoader() = 0;
};

}  // namespace kv::mail::outlook
