#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mail/outlook/outlook_object_model.h"

namespace kv::mail::outlook {

// What the recording Outlook shares between its objects: how the pretended system looks, the
// journal of every call in order, the failures to inject, and the number of objects alive.
struct TRecordingOutlookState {
    // One entry of a folder's items: a contact unless TypeName says otherwise ("MailItem",
    // "ReportItem", "DistListItem"; empty for an object without type information).
    struct TItemData {
        std::map<std::string, std::string> Properties;  // text properties: Email1Address, DLName, Subject, ...
        std::string TypeName = "ContactItem";
        double Birthday = 949998;          // Outlook's "no date"
        std::vector<std::string> Members;  // the member names of a distribution list
    };
    using TContact = TItemData;
    struct TFolderData {
        std::string Name;
        int DefaultItemType = 2;
        std::vector<TItemData> Items;
        std::vector<TFolderData> Subfolders;
    };
    struct TAccount {
        int AccountType = 2;
        std::string SmtpAddress;
    };
    // An account as the Redemption session lists it (type 0 POP3, 1 IMAP).
    struct TRDOAccount {
        int AccountType = 0;
        std::string Name, SMTPAddress;
        std::string IncomingServer, IncomingUserName, IncomingPassword;
        std::uint32_t IncomingPort = 110;
        bool IncomingUseSSL = false;
        std::string SMTPServer;
        std::uint32_t SMTPPort = 25;
        bool SMTPUseSSL = false, SMTPUseAuth = false;
        int SMTPLogonKind = 0;
        std::string SMTPUserName, SMTPPassword;
    };
    // A mail item made through the object model: what it was filled with and what became of it.
    struct TMessage {
        struct TAttachment {
            std::string Source;
            std::string DisplayName;  // empty: the file's own name
        };
        std::string Folder;  // the folder it was added to; empty when made by CreateItem
        std::string From;
        std::vector<std::string> To;
        std::string CC, BCC, Subject, Body, HTMLBody;
        std::vector<TAttachment> Attachments;
        std::string Imported;  // an RFC 822 message read by Import, which SaveAs writes as it is
        bool Saved = false, Sent = false;
    };

    std::string Version = "16.0.0.10000";
    std::vector<TAccount> Accounts;
    std::vector<TRDOAccount> SessionAccounts;
    std::map<std::string, std::string> Registry;  // "hive\key\name" -> value; hive "HKCR", "HKLM" or "HKCU"
    std::set<std::string> Files;
    std::string ModuleFolder = "/opt/kalvora/";
    bool OutlookWindowBeforeConnect = false;
    bool OutlookWindowAfterCreation = true;  // creating the application opens Outlook's main window
    bool WindowsVistaOrNewer = true;
    bool Offline = false;
    int ExchangeConnectionMode = 0;
    bool LoaderExists = false;
    std::string ProfileAddress = "ich@firma.de";        // the sender of the profile's mail
    TFolderData ContactsFolder{"Kontakte", 2, {}, {}};  // the default contacts folder and its tree
    std::vector<TFolderData> TopFolders;                // the namespace's top-level folders
    std::vector<std::string> SessionCategories;         // of the Redemption session
    std::vector<std::vector<std::string>> StoreCategories;  // one list per store
    std::vector<std::string> NameSpaceCategories;
    std::map<std::string, TMessage> MsgFiles;  // the Outlook message files there are, by path
    std::vector<std::shared_ptr<TMessage>> Messages;  // every mail item made, in order

    std::vector<std::string> Journal;
    std::map<std::pair<std::string, int>, std::string> Failures;  // (member, occurrence) -> message
    std::map<std::string, int> CallCounts;
    int LiveObjects = 0;
    bool OutlookWindowExists = false;

    // Makes the given call of a member ("SafeMailItem.Send") throw EOleError with the message.
    void FailAt(const std::string& member, const std::string& message, int occurrence = 1);
    // The same, counting from the calls made so far: 1 is the next call.
    void FailAtNext(const std::string& member, const std::string& message, int occurrence = 1);
    // Records a call and throws when a failure is due for it.
    void Call(const std::string& member, const std::string& arguments = {});
    void SetRegistry(THive hive, const std::string& key, const std::string& name, const std::string& value);
};

// The message as an RFC 822 file: what was imported, else a MIME message made of its fields and
// the attachment files it names (EOleError when one cannot be read).
std::string RecordedMessageAsRfc822(const TRecordingOutlookState::TMessage& message);

// Whether a contact matches a restriction of conditions [Property]="value" or [Property]<>"value"
// joined by OR and AND, read from left to right; anything else fails as Outlook fails.
bool ContactMatchesRestriction(const TRecordingOutlookState::TContact& contact, const std::string& restriction);

// An outside object of the recording Outlook: counted while alive.
class TRecordedObject {
public:
    explicit TRecordedObject(std::shared_ptr<TRecordingOutlookState> state);
    virtual ~TRecordedObject();
    TRecordedObject(const TRecordedObject&) = delete;
    TRecordedObject& operator=(const TRecordedObject&) = delete;

protected:
    void Call(const std::string& member, const std::string& arguments = {}) const { State->Call(member, arguments); }
    std::shared_ptr<TRecordingOutlookState> State;
};

// The test system: Outlook, Redemption and the security manager as the state describes them;
// registration and elevated starts are recorded, never run.
class TRecordingOutlookPlatform : public IOutlookPlatform {
public:
    TRecordingOutlookPlatform();
    std::shared_ptr<TRecordingOutlookState> State() const { return FState; }

    std::optional<std::string> ReadRegistryValue(THive hive, const std::string& key, const std::string& name) override;
    std::optional<std::vector<std::string>> RegistrySubKeys(THive hive, const std::string& key) override;
    std::optional<std::string> ReadRegistryBinary(THive hive, const std::string& key, const std::string& name) override;
    std::string ModuleFolder() override { return FState->ModuleFolder; }
    bool FileExists(const std::string& path) override { return FState->Files.contains(path); }
    bool OutlookMainWindowExists() override { return FState->OutlookWindowExists; }
    bool WindowsVistaOrNewer() override { return FState->WindowsVistaOrNewer; }
    bool ShellExecute(const std::string& file, const std::string& verb, const std::string& parameters,
                      bool activate) override;
    int CallDllRegisterServer(const std::string& library) override;
    void Sleep(int milliseconds) override;
    std::shared_ptr<IOlApplication> CreateOutlookApplication() override;
    std::shared_ptr<IOlApplication> CreateOutlookApplicationFromTypeLibrary() override;
    std::shared_ptr<IRDOSession> CreateComRDOSession() override;
    std::shared_ptr<ISafeMailItem> CreateComSafeMailItem() override;
    std::shared_ptr<IMAPIUtils> CreateComMAPIUtils() override;
    std::shared_ptr<ISafeInspector> CreateComSafeInspector() override;
    std::shared_ptr<IOlSecurityManager> CreateSecurityManager() override;
    std::shared_ptr<IRedemptionLoader> RedemptionLoader() override;
    std::shared_ptr<IRedemptionLoader> CreateRedemptionLoader() override;

private:
    std::shared_ptr<TRecordingOutlookState> FState;
    std::shared_ptr<IRedemptionLoader> FLoader;  // the global loader lives as long as the system
};

}  // namespace kv::mail::outlook
