#pragma once

// The Outlook layer: sending, folders, contacts and accounts of the locally installed Outlook,
// reached only through the object-model interface of outlook_object_model.h. It assumes nothing of
// the system beyond that interface: production on Linux uses the "not installed" system, the tests
// a recording one.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/shared_records.h"
#include "base/stream.h"
#include "base/string_arrays.h"
#include "base/string_list.h"
#include "base/string_object_list.h"
#include "mail/outlook/folder_tree.h"
#include "mail/outlook/mail_account_record.h"
#include "mail/outlook/outlook_object_model.h"

namespace kv::mail::outlook {

// One file to attach: where it lies and the name the recipient sees (empty: the file's own).
struct TOutlookAttachmentFile {
    std::string FileName;
    std::string ViewName;
};

// One part of an HTML mail with embedded pictures.
struct TMIMEListEntry {
    std::string ContentType;
    std::string MIMETag;
    std::string ContentID;
    std::string FileName;
    bool Skip = false;  // adds no attachment
};

// Everything SendMail puts into one mail.
struct TOutlookSendMailParams {
    int LVID = 0;  // carried for the callers
    std::string eFrom, eFromReal, eReplyTo, eTo, eCC, eBcc, eSubject, eText, altText;
    base::TMailPriority Priority = base::TMailPriority::mpNormal;
    std::vector<TOutlookAttachmentFile> Attachments;
    std::vector<TOutlookAttachmentFile> staticiCalendarAttachmentFiles;
    std::vector<TOutlookAttachmentFile> PersAttachmentFiles;
    std::vector<TMIMEListEntry> MIMEList;
    bool ReceiptRequest = false;
    bool HTML = false;
    bool BCc2Me = false;
    bool OutlookSentOnBehalfOfName = false;
    std::string SentOnBehalfOfNameEMailAddress;
    bool OutlookSendMailsAt = false;
    std::string OutlookSendMailsAtDateTime;  // in the user's short date and short time format
    std::string CharSet = "utf-8";
    bool DeleteAfterSubmit = false;
    bool OutlookSendByOutlookAccountOfFromEMailAddress = false;
};

// A complete RFC 822 message handed to Outlook as it is, with the delivery options Outlook adds.
struct TOutlookMimeMail {
    int LVID = 0;  // carried for the callers
    base::TMemoryStream Msg;
    bool multipart = false;       // carried for the callers
    bool embeddedImages = false;  // carried for the callers
    bool OutlookSentOnBehalfOfName = false;
    std::string SentOnBehalfOfNameEMailAddress;
    bool OutlookSendMailsAt = false;
    std::string OutlookSendMailsAtDateTime;  // in the user's short date and short time format
    std::string CharSet = "utf-8";           // carried for the callers
    bool DeleteAfterSubmit = false;
    bool OutlookSendByOutlookAccountOfFromEMailAddress = false;  // carried for the callers
};

// An entry found in a mail folder: a mail item, or a delivery report.
struct TOutlookFolderItem {
    std::shared_ptr<IOlMailItem> MailItem;
    std::shared_ptr<IOlReportItem> ReportItem;
    explicit operator bool() const { return MailItem || ReportItem; }
};

// The hidden recipients of a mass mailing.
struct TBCCMailInfo {
    std::vector<std::string> toEMails;
};

// How a send differs from the plain SendMail (the mass mailing sets all of it).
struct TSendRouteVariant {
    std::optional<std::string> BCC;     // replaces the BCC made of eBcc and BCc2Me
    bool PlainReplyRecipients = false;  // reply addresses by Add instead of AddEx
    std::string PersonalFilesLead = "PersAttachments: ";
    bool NameFieldFailuresIgnored = false;
};

class TOutlook;
using TOnRedemptionConnectExceptionEvent = std::function<void(TOutlook& Sender, const std::string& ErrorText)>;
// Asked after each send for a file to save the mail to; an empty name saves nothing.
using TOutlookOnCanSaveAsRCF822FileEvent = std::function<void(TOutlook& Sender, std::string& FileName)>;
// Told the tree path of every node a folder tree gets ("Postfach\Kontakte\").
using TOnEnumerateContactFolders = std::function<void(TOutlook& Sender, const std::string& FolderName)>;
// Told how far a contact import is.
using TImportProgressEvent = std::function<void(int CurrentImportCount, int MaxImportCount)>;

// The locally installed Outlook, reached through its object model, a Redemption session and the
// security manager. One instance serves one user action: Connect, any number of sends, Disconnect.
// On Linux: no Outlook exists; every call meets the not-installed platform, tests use the recording one.
class TOutlook {
public:
    explicit TOutlook(std::shared_ptr<IOutlookPlatform> platform);
    virtual ~TOutlook();
    TOutlook(const TOutlook&) = delete;
    TOutlook& operator=(const TOutlook&) = delete;

    void Connect(std::uintptr_t OwnerHandle, bool Silent, bool MailSendFeatureNecessary, bool OnlyAccountImport);
    // Attaches to an Outlook and a security manager the caller holds; Disconnect leaves both, and
    // the session's logon, to the caller. Failures are shown and raised.
    void Connect(std::uintptr_t OwnerHandle, std::shared_ptr<IOlApplication> currentOutlook,
                 std::shared_ptr<IOlSecurityManager> OlSecurityManager);
    void Disconnect(bool OnlyOutlookBugExchangeBugFix);
    void OutlookSendAndReceiveItems();

    // 0 when the mail was handed to Outlook (Status: its confirmation), 255 when a step failed
    // (Status: the reason). Raises only without a session, or without Outlook on the old route.
    int SendMail(const TOutlookSendMailParams& mail, std::string& Status);
    // One message to all toEMails of BCCMailInfo in BCC; never raises: failures give 255.
    int SendBCCMail(const TBCCMailInfo& BCCMailInfo, const TOutlookSendMailParams& mail, std::string& Status);
    // As SendMail, the attachments given by their file names alone (mail.Attachments is not read).
    int SendMail(const TOutlookSendMailParams& mail, const base::TStringArray& Attachments, std::string& Status);
    // Hands a complete message to Outlook; never raises: failures give 255.
    int SendMail(const TOutlookMimeMail& mail, std::string& Status);
    // A fax through Outlook's fax addressing: 250 when handed over, 999 with ErrorResult on failure.
    int SendFax(const std::string& FaxFileName, const std::string& FaxBodyText, int Copies,
                const std::string& FaxRecipientFaxNumber, const std::string& FaxRecipientName,
                const std::string& FaxSubject, const base::TStringArray& FaxAttachments, std::string& ErrorResult);
    // Imports an Outlook message file into the drafts folder and saves it beside itself as ".eml".
    void MsgToEMLFile(const std::string& MsgFile, std::string& EMLFile);
    // The 1-based index of the account sending as smtpAddress, or -1.
    void GetAccountForEmailAddress(const std::string& smtpAddress, int& _Account);

    // Deletes the contacts holding the address in the contact folders; true when one was deleted.
    bool DeleteContact(const std::string& EMail, bool BreakOnFirstFind, int& DeletedCount);

    // The contact fields a caller chooses from: German labels, and the property names read.
    static void GetContactItemProperties(base::TStringList& StrList);
    static void GetEnglishContactItemProperties(base::TStringList& StrList);
    // One line per contact of the folder that passes the category filter: the fields chosen by
    // Items (entry i = 1 chooses field i), quoted and joined by tabs.
    void GetContactItems(const TImportProgressEvent& ProgressEvent, const std::string& StartFolder,
                         base::TStringList& StrList, const base::TIntegerArray& Items, bool DefaultOutlookContactFolder,
                         const std::string& Categorie, int RequiredMobileTelephoneNumber);
    int GetContactItemCount(const std::string& StartFolder, bool DefaultOutlookContactFolder);
    // The line of the folder's contact whose first address is email; empty when there is none.
    std::string FindContactItem(const std::string& folder, const std::string& email, const base::TIntegerArray& Items);

    // Folder trees, folders by path ("\Postfach\Posteingang") and their items.
    void GetContactFoldersList(TFolderTreeView& TreeView, bool DefaultOutlookContactFolder, bool ClearTreeView,
                               TTreeNode* AParentNode);
    void GetMailFoldersList(TFolderTreeView& TreeView);
    bool OutlookFolderExists(const std::string& path);
    int GetMailItemCount(const std::string& StartFolder, std::shared_ptr<IOlFolder>& Folder);
    // The first mail item (or, unless OnlyMailItems, report) from Index on; Index is left on it.
    TOutlookFolderItem GetMailItem(const std::string& StartFolder, int& Index, std::shared_ptr<IOlFolder> AFolder,
                                   bool OnlyMailItems);
    std::shared_ptr<IOlMailItem> GetMailItem(const std::string& StartFolder, int& Index,
                                             std::shared_ptr<IOlFolder> AFolder);
    void GetAddressLists(const std::string& StartFolder, base::TStringList& StrList);
    void GetAddressesFromAddressList(const std::string& StartFolder, const std::string& AddressListName,
                                     base::TStringList& StrList, const base::TIntegerArray& Items,
                                     const std::string& Categorie);
    void GetCategoryItems(base::TStringList& StrList);

    // Where Outlook's program lies; empty when it is not registered.
    std::string GetPathToOutlook();
    // The POP3 and IMAP accounts of the profile, one record per entry, named by its address.
    void GetAllEmailAccounts(base::TStringObjectList<TOEMailBox>& List);

    bool Is64BitOutlook();
    bool SecManAvailable();
    bool RedemptionObjectAvailable();
    bool RegisterRedemption();
    bool RegisterSecMan();

    std::shared_ptr<ISafeMailItem> SafeMailItem();
    std::shared_ptr<ISafeMailItem> GetNewSafeMailItem();
    std::shared_ptr<IMAPIUtils> SafeUtils();
    std::shared_ptr<ISafeInspector> SafeInspector();

    bool Connected() const { return FConnected; }
    bool Outlook2007orNewer() const { return FOutlook2007orNewer; }
    bool Outlook2010orNewer() const { return FOutlook2010orNewer; }
    bool Outlook64bit() const { return FOutlook64bit; }
    bool Outlook32bit() const { return FOutlook32bit; }
    bool RedemptionRequired() const { return FRedemptionRequired; }
    void SetRedemptionRequired(bool required) { FRedemptionRequired = required; }
    const std::string& OutlookVersion() const { return FOutlookVersion; }
    std::shared_ptr<IRDOSession> NameSpace() const { return Session; }
    std::shared_ptr<IOlNameSpace> OutlookNameSpace() const { return FOutlookNameSpace; }

    void SetOnRedemptionConnectException(TOnRedemptionConnectExceptionEvent handler) {
        FOnRedemptionConnectException = std::move(handler);
    }
    void SetOnCanSaveAsRCF822File(TOutlookOnCanSaveAsRCF822FileEvent handler) {
        FOnCanSaveAsRCF822File = std::move(handler);
    }
    void SetOnEnumerateContactFolders(TOnEnumerateContactFolders handler) {
        FOnEnumerateContactFolders = std::move(handler);
    }

    int OutlookMainVersion = 0;
    std::shared_ptr<IOlApplication> Outlook;
    bool OutlookWasRunning = false;
    std::shared_ptr<IRDOSession> Session;

private:
    bool AcquireOutlookApplication(std::string& ErrorText, bool Silent);
    std::shared_ptr<IMAPIUtils> NewMAPIUtils();
    bool RegisterDll(const std::string& library, bool isSecurityManager);
    std::shared_ptr<IRDOSession> CreateSession();
    void ConnectSession(std::uintptr_t ownerWindow);
    void AttachSecurityManager();
    void ReleaseAfterFailedConnect();
    // Creation of a Redemption object: through the loader when there is one, else through COM; a
    // failure naming the object registers Redemption and tries the loader once more.
    template <typename TCreateThroughLoader, typename TCreateThroughCom>
    auto CreateRedemptionObject(const std::string& progId, TCreateThroughLoader throughLoader,
                                TCreateThroughCom throughCom);
    void ReportRedemptionFailure(const std::string& message);
    void SetVersionText(const std::string& versionText);

    int SendThroughSession(const TOutlookSendMailParams& mail, std::string& Status, const TSendRouteVariant& variant);
    int SendThroughOutlook2000(const TOutlookSendMailParams& mail, std::string& Status,
                               const TSendRouteVariant& variant);
    std::shared_ptr<IOlMailItem> NewMailItem(const TOutlookSendMailParams& mail, bool outlookOnly);
    void AttachTo(std::uintptr_t ownerWindow, std::shared_ptr<IOlSecurityManager> securityManager);
    // The namespace of the connection; raises without one.
    std::shared_ptr<IOlNameSpace> RequireNameSpace() const;

    std::shared_ptr<IOlFolder> GetContactFolderByPath(const std::string& Path, bool DefaultOutlookContactFolder);
    std::shared_ptr<IOlFolder> GetMailFolderByPath(const std::string& Path);
    static std::shared_ptr<IOlFolder> FindSubFolder(IOlFolder& Folder, const std::string& Name);
    TTreeNode& AddFolderNode(TFolderTreeView& TreeView, TTreeNode* parent, IOlFolder& folder, TFolderMarker marker);
    void FillFolderSubtree(TTreeNode& node, IOlFolder& folder, int markedItemType, TFolderMarker marker,
                           std::string* lastFolderName);
    bool CategoriesFromSession(base::TStringList& names, bool evenWhenEmpty);
    bool CategoriesFromStores(base::TStringList& names);
    bool CategoriesFromNameSpace(base::TStringList& names);
    void CategoriesFromMasterLists(base::TStringList& names);

    std::shared_ptr<IOutlookPlatform> FPlatform;
    bool FConnected = false;
    bool FRedemptionObjectAvailable = false;
    bool FSecManAvailable = false;
    std::shared_ptr<IOlSecurityManager> SecurityManager;
    bool FOutlook2002orNewer = false, FOutlook2007orNewer = false, FOutlook2010orNewer = false;
    bool FOutlook64bit = false, FOutlook32bit = false;
    bool FFromExistingOutlookInstance = false;
    bool FRedemptionRequired = true;
    std::string FOutlookVersion;
    std::shared_ptr<ISafeMailItem> MI;
    std::shared_ptr<IMAPIUtils> Utils;  // null stands for Null
    std::shared_ptr<ISafeInspector> FISafeInspector;
    std::shared_ptr<IOlNameSpace> FOutlookNameSpace;
    bool FMustSendItems = false;
    TOnRedemptionConnectExceptionEvent FOnRedemptionConnectException;
    TOutlookOnCanSaveAsRCF822FileEvent FOnCanSaveAsRCF822File;
    TOnEnumerateContactFolders FOnEnumerateContactFolders;
};

// The instance the mail dispatcher sends with, while it sends; null otherwise.
extern TOutlook* ActiveOutlook;

// The addresses of an address list ("a@x; B <b@y>"), entries without an address dropped.
std::vector<std::string> SplitAddressList(const std::string& Text);

}  // namespace kv::mail::outlook
