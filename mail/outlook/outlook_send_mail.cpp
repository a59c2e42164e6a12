// TOutlook.SendMail: one mail filled and submitted, through the Redemption Safe mail item or, for
// plain-text mail with Outlook 2000, through the object model alone.
#include <algorithm>
#include <cctype>

#include "base/ansi_code_page.h"
#include "base/message_box.h"
#include "base/text_encoding.h"
#include "mail/outlook/delivery_options.h"
#include "mail/outlook/outlook.h"
#include "mail/outlook/outlook_error.h"
#include "mail/outlook/outlook_mapi_tags.h"
#include "mail/outlook/outlook_texts.h"

namespace kv::mail::outlook {

namespace {

// Outlook's olFolderOutbox, the folder number that GetDefaultFolder expects.
constexpr int kOutboxFolder = 4;
constexpr int kRfc822Format = 1024;

std::string CommasToSemicolons(std::string text) {
    std::replace(text.begin(), text.end(), ',', ';');
    return text;
}

std::string Trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r\n");
    // Blank or empty text has to leave here, because substr throws when its start is npos.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Maps to Outlook's importance values 0 (low), 1 (normal) and 2 (high); a priority not named here
// counts as normal.
int ImportanceOf(base::TMailPriority priority) {
    using enum base::TMailPriority;
    switch (priority) {
        case mpHigh:
        case mpHighest: return 2;
        case mpLow:
        case mpLowest: return 0;
        default: return 1;
    }
}

// Accepts both separators: "/tmp/kv/logo.png" gives "logo.png", and a path without a folder comes
// back unchanged.
std::string WithoutFolder(const std::string& path) {
    auto separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// A content ID arrives as "<logo>", while the HTML refers to it as "cid:logo", so the brackets
// must go for the two to match.
std::string WithoutAngleBrackets(std::string text) {
    std::erase(text, '<');
    std::erase(text, '>');
    return text;
}

// The addresses of eTo, each trimmed and non-empty; a list is split at "," when it holds one,
// else at ";".
std::vector<std::string> RecipientsOf(const std::string& eTo) {
    // Text without a separator is handed back as it stands, neither trimmed nor dropped when
    // blank.
    if (eTo.find_first_of(",;") == std::string::npos) return {eTo};
    char separator = eTo.find(',') != std::string::npos ? ',' : ';';
    std::vector<std::string> recipients;
    std::size_t start = 0;
    while (start <= eTo.size()) {
        auto end = eTo.find(separator, start);
        if (end == std::string::npos) end = eTo.size();
        if (auto part = Trimmed(eTo.substr(start, end - start)); !part.empty()) recipients.push_back(part);
        start = end + 1;
    }
    return recipients;
}

// Adds the sender as a blind copy when BCc2Me is set. An empty eBcc yields the sender alone, so
// the list gets no leading ";".
std::string BccOf(const TOutlookSendMailParams& mail, const std::string& eFrom, const std::string& eBcc) {
    if (!mail.BCc2Me) return eBcc;
    return eBcc.empty() ? eFrom : eBcc + ";" + eFrom;
}

// Reports and returns without rethrowing, which lets the mail go out without the file.
void ShowAttachmentFailure(const std::string& lead, const base::Exception& failure) {
    base::ShowMsgBox(lead + failure.what(), std::string(kMessageCaption), base::mtInformation, base::mbOK);
}

}  // namespace

// Changes the body for the charsets "utf-8" and "unicode" alone; for others it comes back as it
// is, whatever ToUTF8 says.
std::string AdjustCharsetMeta(const std::string& Body, const std::string& CharSet, bool ToUTF8) {
    std::string charset = CharSet;
    std::transform(charset.begin(), charset.end(), charset.begin(), [](unsigned char c) { return std::tolower(c); });
    if (charset != "utf-8" && charset != "unicode") return Body;
    std::string text = Body;
    // The search runs on a lower-case copy. Lowering goes byte by byte and keeps the length, so a
    // position found there is valid in text as well. The first match alone is replaced.
    std::string lower = Body;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string from = "charset=unicode";
    if (auto at = lower.find(from); at != std::string::npos) text.replace(at, from.size(), "charset=utf-8");
    // Outlook 2000 reads the HTML body in the ANSI code page: the UTF-8 bytes go in one by one.
    return ToUTF8 ? base::AnsiToUTF8(text) : text;
}

// Only plain text on main version 9 takes the object model; HTML on that version still needs the
// session. The empty variant leaves the blind copies to BccOf.
int TOutlook::SendMail(const TOutlookSendMailParams& mail, std::string& Status) {
    if (mail.HTML || OutlookMainVersion != 9) return SendThroughSession(mail, Status, {});
    return SendThroughOutlook2000(mail, Status, {});
}

// Sends one message with all toEMails as blind copies, not one message per address. The list built
// here replaces the result of BccOf, so the sender and eBcc have to be added here too. The
// recipients in mail.eTo are still added by the chosen route.
int TOutlook::SendBCCMail(const TBCCMailInfo& BCCMailInfo, const TOutlookSendMailParams& mail, std::string& Status) {
    TSendRouteVariant variant;
    std::string bcc;
    for (std::size_t index = 0; index < BCCMailInfo.toEMails.size(); ++index)
        bcc += (index ? ";" : "") + BCCMailInfo.toEMails[index];
    if (mail.BCc2Me) bcc += ";" + CommasToSemicolons(mail.eFrom);
    if (!mail.eBcc.empty()) bcc += ";" + CommasToSemicolons(mail.eBcc);
    variant.BCC = bcc;
    variant.PlainReplyRecipients = true;
    variant.PersonalFilesLead = "PersAttachmentFiles: ";
    variant.NameFieldFailuresIgnored = true;
    // Both routes throw before their own try block when the session or Outlook cannot be had; this
    // turns that into 255 and a status text as well.
    try {
        if (mail.HTML || OutlookMainVersion != 9) return SendThroughSession(mail, Status, variant);
        return SendThroughOutlook2000(mail, Status, variant);
    } catch (const base::Exception& failure) {
        Status = failure.what();
        return 255;
    }
}

// Delivers a 1-based index into the session's accounts, or -1 for no choice. The whole of
// smtpAddress is compared, ignoring case, and the first match wins. A failure while reading the
// accounts also ends in -1, so the mail goes out without a chosen account.
void TOutlook::GetAccountForEmailAddress(const std::string& smtpAddress, int& _Account) {
    _Account = -1;
    if (!FOutlook2007orNewer || !Outlook) return;
    auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    try {
        auto accounts = Outlook->Session()->Accounts();
        int count = accounts->Count();
        // With a single account there is nothing to choose, so -1 stands even if its address
        // matches.
        if (count == 1) return;
        for (int index = 1; index <= count; ++index) {
            auto account = accounts->Item(index);
            int type = account->AccountType();
            // Types 0 to 2 are Exchange, IMAP and POP3 in Outlook's OlAccountType; an account of
            // another type is passed over even when its address fits.
            if (type >= 0 && type <= 2 && lower(account->SmtpAddress()) == lower(smtpAddress)) {
                _Account = index;
                return;
            }
        }
    } catch (const base::Exception&) {
        _Account = -1;
    }
}

std::shared_ptr<IOlMailItem> TOutlook::NewMailItem(const TOutlookSendMailParams& mail, bool outlookOnly) {
    if (FOutlook2007orNewer && mail.OutlookSendByOutlookAccountOfFromEMailAddress) {
        int account = -1;
        GetAccountForEmailAddress(CommasToSemicolons(mail.eFrom), account);
        // An index above 0 also proves that Outlook is set, since the lookup gives -1 without it.
        if (account > 0) {
            auto item = Outlook->CreateMailItem();
            item->SetSendUsingAccount(Outlook->Session()->Accounts()->Item(account));
            return item;
        }
    }
    // Callers that pass outlookOnly must have acquired Outlook before; the other way creates the
    // item in the Outbox through the name space.
    if (outlookOnly) return Outlook->CreateMailItem();
    return FOutlookNameSpace->GetDefaultFolder(kOutboxFolder)->AddMailItem();
}

int TOutlook::SendThroughSession(const TOutlookSendMailParams& mail, std::string& Status,
                                 const TSendRouteVariant& variant) {
    // Stands outside the try block: SendMail lets this exception out, while failures during
    // filling become 255.
    if (!Session) throw EOutlookError(std::string(kTextNoSession));
    const std::string eFrom = CommasToSemicolons(mail.eFrom);
    const std::string eReplyTo = CommasToSemicolons(mail.eReplyTo);
    const std::string eTo = CommasToSemicolons(mail.eTo);
    const std::string eCC = CommasToSemicolons(mail.eCC);
    const std::string eBcc = CommasToSemicolons(mail.eBcc);
    // Declared before the try block so that the handler can still detach the item.
    std::shared_ptr<ISafeMailItem> safeItem;
    try {
        auto item = NewMailItem(mail, false);
        safeItem = SafeMailItem();
        safeItem->SetItem(item);

        if (!mail.MIMEList.empty()) {
            // With embedded pictures as the sole attachments, the mail is marked as having none.
            // One real file in any of the three lists prevents the mark.
            if (mail.Attachments.empty() && mail.PersAttachmentFiles.empty() &&
                mail.staticiCalendarAttachmentFiles.empty())
                safeItem->SetNamedBooleanField(kNoAttachmentPropertySet, kNoAttachmentPropertyId, true);
            for (const auto& part : mail.MIMEList) {
                // The HTML part travels as the body from eText, so it must not be attached a
                // second time.
                if (part.ContentType == "text/html" || part.Skip) continue;
                auto attachment = safeItem->AddAttachment(part.FileName, part.MIMETag, -1, WithoutFolder(part.FileName));
                attachment->SetField(PR_ATTACH_MIME_TAG, part.MIMETag);
                attachment->SetField(PR_ATTACH_CONTENT_ID, WithoutAngleBrackets(part.ContentID));
                attachment->SetField(PR_ATTACHMENT_FLAGS, std::int64_t{8});
                // 4 is MAPI's ATT_MHTML_REF: the attachment is referenced from the HTML body.
                attachment->SetField(PR_ATTACH_FLAGS, std::int64_t{4});
                attachment->SetField(PR_ATTACHMENT_HIDDEN, true);
            }
        }

        // The code page is optional. Both settings share one block, so if the field is refused,
        // the item's own property is not set either.
        IgnoringFailure([&] {
            auto codePage = static_cast<std::int64_t>(base::CharsetToCodePage(mail.CharSet));
            safeItem->SetField(PR_INTERNET_CPID, codePage);
            item->SetInternetCodePage(static_cast<int>(codePage));
        });

        if (!mail.HTML) {
            IgnoringFailure([&] {
                safeItem->SetField(PR_INETMAIL_OVERRIDE_FORMAT, std::int64_t{0x60000});
                safeItem->SetField(PR_MSG_EDITOR_FORMAT, std::int64_t{1});
            });
            // Unlike the format hints above, a refused body ends the mail with 255.
            safeItem->SetBody(mail.eText);
        } else {
            // The plain body has to be cleared before HTMLBody is set, because assigning Body
            // replaces the formatted content of an Outlook item.
            if (OutlookMainVersion > 9) safeItem->SetBody("");
            item->SetHTMLBody(OutlookMainVersion == 9 ? AdjustCharsetMeta(mail.eText, mail.CharSet, true) : mail.eText);
        }

        // A failure in this list reaches the outer handler and stops the mail, unlike in the two
        // lists handled by addFiles.
        for (const auto& file : mail.Attachments) {
            auto attachment = safeItem->AddAttachment(file.FileName);
            if (!file.ViewName.empty()) {
                attachment->SetField(PR_ATTACH_LONG_FILENAME, file.ViewName);
                attachment->SetField(PR_DISPLAY_NAME_W, file.ViewName);
                attachment->SetField(PR_DISPLAY_NAME_W, file.ViewName);
            }
        }
        // One try block spans the whole list: the first failing file is shown in a message box and
        // ends that list, but the other list and the mail continue. Names that cannot be set count
        // as such a failure unless the variant ignores them.
        auto addFiles = [&](const std::vector<TOutlookAttachmentFile>& files, const std::string& failureLead) {
            try {
                for (const auto& file : files) {
                    auto attachment = safeItem->AddAttachment(file.FileName);
                    auto setNames = [&] {
                        attachment->SetField(PR_ATTACH_LONG_FILENAME, file.ViewName);
                        attachment->SetField(PR_DISPLAY_NAME_W, file.ViewName);
                        attachment->SetField(PR_DISPLAY_NAME_W, file.ViewName);
                    };
                    if (variant.NameFieldFailuresIgnored)
                        IgnoringFailure(setNames);
                    else
                        setNames();
                }
            } catch (const base::Exception& failure) {
                ShowAttachmentFailure(failureLead, failure);
            }
        };
        addFiles(mail.staticiCalendarAttachmentFiles, "staticiCalendarAttachmentFiles: ");
        addFiles(mail.PersAttachmentFiles, variant.PersonalFilesLead);

        item->SetImportance(ImportanceOf(mail.Priority));
        auto recipients = item->Recipients();
        for (const auto& recipient : RecipientsOf(eTo)) recipients->Add(recipient);
        // A BCC in the variant wins even when it is empty; BccOf supplies the value only if none
        // was set.
        item->SetBCC(variant.BCC.value_or(BccOf(mail, eFrom, eBcc)));
        item->SetCC(eCC);
        for (const auto& address : SplitAddressList(eReplyTo)) {
            if (variant.PlainReplyRecipients)
                safeItem->AddReplyRecipient(address);
            else
                safeItem->AddReplyRecipientEx(address, address, "SMTP", 1);
        }

        item->SetSubject(mail.eSubject);
        // Unresolved names do not stop the mail here; Send has the last word.
        IgnoringFailure([&] { safeItem->ResolveAllRecipients(); });
        item->SetReadReceiptRequested(mail.ReceiptRequest);
        SetDeliveryOptions(*item, mail);

        item->Save();
        item->Send();
        // Set once Send has succeeded, so that Disconnect triggers the delivery.
        FMustSendItems = true;

        // The handler may name a file for a copy; an empty name means none. This must come before
        // the item is detached, since SaveAs works through safeItem.
        if (FOnCanSaveAsRCF822File) {
            std::string fileName;
            FOnCanSaveAsRCF822File(*this, fileName);
            if (!fileName.empty()) safeItem->SaveAs(fileName, kRfc822Format);
        }
        Status = kTextHandedToOutlook;
        safeItem->SetItem(nullptr);
        return 0;
    } catch (const base::Exception& failure) {
        Status = failure.what();
        // safeItem is null if creating the mail item already failed. A failure to detach is
        // ignored so that Status keeps the first message.
        if (safeItem) IgnoringFailure([&] { safeItem->SetItem(nullptr); });
        return 255;
    }
}

// Fills the mail without a Safe item: view names, embedded parts and the code page are not passed
// on, and of the variant only BCC counts. Any attachment that fails, personal ones included, ends
// the mail with 255.
int TOutlook::SendThroughOutlook2000(const TOutlookSendMailParams& mail, std::string& Status,
                                     const TSendRouteVariant& variant) {
    // This route needs no session, so Outlook may still be absent and is acquired on demand;
    // failing that, the exception leaves the method because it is thrown outside the try block.
    if (!Outlook) {
        std::string errorText;
        if (!AcquireOutlookApplication(errorText, true))
            throw EOutlookError(std::string(kTextOutlookUninitialized) + errorText);
    }
    const std::string eFrom = CommasToSemicolons(mail.eFrom);
    const std::string eReplyTo = CommasToSemicolons(mail.eReplyTo);
    const std::string eTo = CommasToSemicolons(mail.eTo);
    const std::string eCC = CommasToSemicolons(mail.eCC);
    const std::string eBcc = CommasToSemicolons(mail.eBcc);
    try {
        auto item = NewMailItem(mail, true);
        item->SetBody(mail.eText);
        auto attachments = item->Attachments();
        // The list holds pointers so that the three vectors are not copied; their order is the
        // order of the attachments.
        for (const auto* files : {&mail.Attachments, &mail.staticiCalendarAttachmentFiles, &mail.PersAttachmentFiles})
            for (const auto& file : *files) attachments->Add(file.FileName);

        item->SetImportance(ImportanceOf(mail.Priority));
        auto recipients = item->Recipients();
        for (const auto& recipient : RecipientsOf(eTo)) recipients->Add(recipient);
        item->SetBCC(variant.BCC.value_or(BccOf(mail, eFrom, eBcc)));
        item->SetCC(eCC);
        auto replyRecipients = item->ReplyRecipients();
        for (const auto& address : SplitAddressList(eReplyTo)) replyRecipients->Add(address);
        item->SetSubject(mail.eSubject);
        item->SetReadReceiptRequested(mail.ReceiptRequest);
        SetDeliveryOptions(*item, mail);
        item->Send();
        FMustSendItems = true;
        if (FOnCanSaveAsRCF822File) {
            std::string fileName;
            FOnCanSaveAsRCF822File(*this, fileName);
            if (!fileName.empty()) item->SaveAs(fileName, kRfc822Format);
        }
        Status = kTextHandedToOutlook;
        return 0;
    } catch (const base::Exception& failure) {
        Status = failure.what();
        return 255;
    }
}

}  // namespace kv::mail::outlook
