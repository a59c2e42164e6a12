// TOutlook's further ways of sending: attachments by file name alone, a complete MIME message, a
// fax, and an Outlook message file turned into an RFC 822 file.
#include <algorithm>
#include <filesystem>

#include "base/file_routines.h"
#include "base/message_box.h"
#include "mail/outlook/delivery_options.h"
#include "mail/outlook/outlook.h"
#include "mail/outlook/outlook_error.h"
#include "mail/outlook/outlook_texts.h"
#include "mail/outlook/trimmed_text.h"

namespace kv::mail::outlook {

namespace {

// Sends mail and faxes through Outlook and converts message files, with new Outlook items as the
// carriers. A MIME message and an Outlook message file both travel through a Safe item, which is
// first tied to a folder's new item and then imports the file into it. A fax needs only Outlook's
// own mail item. The sending methods turn exceptions into a status text and a result code, while
// the conversion lets a failed import reach its caller.
constexpr int kOutboxFolder = 4;
constexpr int kDraftsFolder = 16;
constexpr int kRfc822Format = 1024;
constexpr int kOutlookMessageFormat = 3;

// The path with its extension replaced; a path whose name has none gets the extension appended.
std::string WithExtension(const std::string& path, const std::string& extension) {
    auto separator = path.find_last_of("\\/");
    auto dot = path.rfind('.');
    // A dot before the last separator belongs to a folder: "Post.2026/a" becomes
    // "Post.2026/a.eml", not "Post.eml".
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return path + extension;
    return path.substr(0, dot) + extension;
}

// A temporary file removed however its scope ends: the message it holds must not stay behind.
class TTemporaryFile {
public:
    explicit TTemporaryFile(std::string path) : FPath(std::move(path)) {}
    ~TTemporaryFile() {
        // A destructor must not throw, so a failed removal is passed over.
        std::error_code ignored;
        std::filesystem::remove(FPath, ignored);
    }
    // A copy would remove the file while the other object still names it.
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

}  // namespace

int TOutlook::SendMail(const TOutlookSendMailParams& mail, const base::TStringArray& Attachments,
                       std::string& Status) {
    // The caller's mail stays unchanged; attachments already listed in it are dropped from the
    // copy, not merged.
    TOutlookSendMailParams withFiles = mail;
    withFiles.Attachments.clear();
    for (const auto& fileName : Attachments) withFiles.Attachments.push_back({fileName, {}});
    return SendMail(withFiles, Status);  // which turns "," into ";" in the address lists
}

int TOutlook::SendMail(const TOutlookMimeMail& mail, std::string& Status) {
    try {
        if (!Session) throw EOutlookError(std::string(kTextNoSession));
        auto item = RequireNameSpace()->GetDefaultFolder(kOutboxFolder)->AddMailItem();
        auto safeItem = SafeMailItem();
        safeItem->SetItem(item);
        {
            // The inner block ends right after the import, so the file is gone before the mail is
            // sent, and also when the import throws.
            TTemporaryFile message(base::NewTempFileName(".html"));
            mail.Msg.SaveToFile(message.Path());
            safeItem->Import(message.Path(), kRfc822Format);
        }
        // An address that can't be resolved does not stop the sending.
        IgnoringFailure([&] { safeItem->ResolveAllRecipients(); });
        SetDeliveryOptions(*item, mail);
        item->Save();
        item->Send();
        // Set only after Send has returned, so a failed send leaves the flag as it was.
        FMustSendItems = true;
        Status = kTextHandedToOutlook;
        safeItem->SetItem(nullptr);
        return 0;
    } catch (const base::Exception& failure) {
        Status = failure.what();
        MI.reset();
        return 255;
    }
}

int TOutlook::SendFax(const std::string& FaxFileName, const std::string& FaxBodyText, int /*Copies*/,
                      const std::string& FaxRecipientFaxNumber, const std::string& FaxRecipientName,
                      const std::string& FaxSubject, const base::TStringArray& FaxAttachments,
                      std::string& ErrorResult) {
    ErrorResult.clear();
    try {
        if (!Outlook) throw EOutlookError(std::string(kTextOutlookIsNull));
        auto item = Outlook->CreateMailItem();
        item->SetBody(FaxBodyText);
        auto attachments = item->Attachments();
        attachments->Add(FaxFileName);
        for (const auto& file : FaxAttachments) attachments->Add(file);
        // The trimming matters for an empty name, which would otherwise leave a blank in front of
        // "[fax:".
        item->Recipients()->Add(TrimmedText(FaxRecipientName + " [fax:" + FaxRecipientFaxNumber + "]"));
        item->SetSubject(FaxSubject);
        IgnoringFailure([&] { item->Save(); });
        item->Send();
        // Fax results differ from those of SendMail: 250 is success and 999 failure, against 0 and
        // 255.
        return 250;
    } catch (const base::Exception& failure) {
        ErrorResult = failure.what();
        return 999;
    }
}

void TOutlook::MsgToEMLFile(const std::string& MsgFile, std::string& EMLFile) {
    EMLFile.clear();
    std::shared_ptr<ISafeMailItem> safeItem;
    try {
        // Created before connecting, so that Outlook is not started for a conversion that cannot
        // work.
        safeItem = GetNewSafeMailItem();
    } catch (const base::Exception& failure) {
        base::ShowMsgBox(failure.what(), std::string(kMessageCaption), base::mtError, base::mbOK);
        return;
    }
    Connect(0, false, false, true);
    if (!FConnected) return;
    auto item = RequireNameSpace()->GetDefaultFolder(kDraftsFolder)->AddMailItem();
    safeItem->SetItem(item);
    safeItem->Import(MsgFile, kOutlookMessageFormat);
    item->Save();
    // EMLFile stays empty until import and saving have succeeded. The draft itself is left in its
    // folder.
    EMLFile = WithExtension(MsgFile, ".eml");
    safeItem->SaveAs(EMLFile, kRfc822Format);
}

}  // namespace kv::mail::outlook
