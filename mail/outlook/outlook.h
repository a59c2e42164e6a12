#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/shared_records.h"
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

// The locally installed Outlook, reached through its object model, a Redemption session and the
// security manager. One instance serves one user action: Connect, any number of sends, Disconnect.
class TOutlook {
public:
    explicit TOutlook(std::shared_ptr<IOutlookPlatform> platform);
    virtual ~TOutlook();
    TOutlook(const TOutlook&) = delete;
    TOutlook& operator=(const TOutlook&) = delete;

    void Connect(std::uintptr_t OwnerHandle, bool Silent, bool MailSendFeatureNecessary, bool OnlyAccountImport);
    void Disconnect(bool OnlyOutlookBugExchangeBugFix);
    void OutlookSendAndReceiveItems();

    // 0 when the mail was handed to Outlook (Status: its confirmation), 255 when a step failed
    // (Status: the reason). Raises only without a session, or without Outlook on the old route.
    int SendMail(const TOutlookSendMailParams& mail, std::string& Status);
    // One message to all toEMails of BCCMailInfo in BCC; never raises: failures give 255.
    int SendBCCMail(const TBCCMailInfo& BCCMailInfo, const TOutlookSendMailParams& mail, std::string& Status);
    // The 1-based index of the account sending as smtpAddress, or -1.
    void GetAccountForEmailAddress(const std::string& smtpAddress, int& _Account);

    // Deletes the contacts holding the address in the contact folders; true when one was deleted.
    bool DeleteContact(const std::string& EMail, bool BreakOnFirstFind, int& DeletedCount);

    bool Is64BitOutlook();
    bool SecManAvailable();
    bool RedemptionObjectAvailable();
    bool RegisterRedemption();
    bool RegisterSecMan();

    std::shared_ptr<ISafeMailItem> SafeMailItem();
    std::shared_ptr<ISafeMailItem> GetNewSafeMailItem();
    std::shared_ptr<IMAPIUtils> SafeUtils();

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
};

// The addresses of an address list ("a@x; B <b@y>"), entries without an address dropped.
std::vector<std::string> SplitAddressList(const std::string& Text);

}  // namespace kv::mail::outlook
