#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/account_settings.h"
#include "base/stream.h"
#include "mail/outlook_transport.h"
#include "mail/smtp_surroundings.h"

namespace kv::mail {

struct TMailMessage;
class TDeliveredRecipients;

// A recipient of a mail: its envelope address, the address as the user wrote it, and where (a
// German phrase, "steht im Feld „An“").
struct TRecipientOrigin {
    std::string Envelope;
    std::string Shown;
    std::string Where;
};

// One attachment: the caller's stream (read from its start, not changed) and the name the
// recipient sees.
struct TAttachmentsStreamRecord {
    const base::TMemoryStream* Stream = nullptr;
    std::string ViewName;
};
using TAttachmentsArray = std::vector<TAttachmentsStreamRecord>;

// What a send needs from the program around it: what an SMTP send takes, and more. The program
// fills it from its settings; a test points it at its own peers.
struct TMailSendEnvironment : TSMTPSurroundings {
    IOutlookTransport* Outlook = nullptr;  // none: Outlook is not installed
    std::string CertificateFolder;         // empty: the user's certificate folder
    // Recipients that have a mail already, for the program run; none: each send stands alone.
    TDeliveredRecipients* Delivered = nullptr;
    // Runs the SMTP send (signing, connection, transfer); none: in the caller. The program runs
    // it off the main thread while the window keeps processing messages.
    std::function<void(const std::function<void()>&)> RunSend;
};

inline constexpr std::string_view MailSentText = "Die Nachricht wurde erfolgreich versendet.";
inline constexpr std::string_view OutlookTestMailSentText =
    "Die Nachricht wurde erfolgreich versendet. Prüfen Sie das Postfach %s auf den Eingang der E-Mail.";
inline constexpr std::string_view MailErrorLead = "Beim Versenden der E-Mail ist ein Fehler aufgetreten:\r\r";
inline constexpr std::string_view TestMailSubject = "Kalvora Test-E-Mail";
inline constexpr std::string_view TestMailBody =
    "Diese E-Mail wurde mit Kalvora erfolgreich "
    "versendet.\r\n\r\nhttps://www.harnwick-software.de/kalvora\r\n";

// The program's one way to send mail. SendMail sends a plain-text mail with attachments to one
// address from the account's sender, SendTestMail a fixed mail from the sender to himself; through
// Outlook when the account says so, else by SMTP, signed with S/MIME when the account asks.
// Both answer true or false and put the text for the user into errorMessage: the confirmation, or
// the error lead followed by the reason; a recipient that a server refused is named there with
// where the user wrote it (the "An" field, the copy address or the sender's own address).
// Nothing is sent when a text that would reach a header holds a line break, when a part of the
// copy list is no single address (by SMTP; Outlook reads the list itself), or when signing fails.
class TMailSendClass {
public:
    base::TAccountSettings AccountSettings;
    std::string MailEncoding;  // the SMTP message's charset; "utf-8" from the first SMTP send on
    TMailSendEnvironment Environment;
    // Names the mail's document for Environment.Delivered, so that a retry of the same mail (same
    // subject, text, attachment names and attachment content) after a partly failed send reaches
    // only the recipients that do not have it yet.
    std::string DeliveryKey;
    // What the attachments are made from (the stored document, the seller record, the template),
    // for attachments made anew for each send whose bytes differ by their time stamps alone: a
    // retry compares this in place of their bytes. Empty: the attachments' bytes count.
    std::string AttachmentsSource;

    bool SendMail(const std::string& to, const std::string& subject, const std::string& body,
                  const TAttachmentsArray& attachments, std::string& errorMessage);
    bool SendTestMail(std::string& errorMessage);

private:
    // A server's refusal of a recipient is explained by where origins say the user wrote it.
    bool SendBySMTP(TMailMessage& message, const std::vector<TRecipientOrigin>& origins,
                    std::string& errorMessage);
    bool SendThroughOutlook(const std::string& to, const std::string& subject, const std::string& body,
                            const TAttachmentsArray& attachments, bool testMail, std::string& errorMessage);
    bool SignMailStream(std::string& errorText, const std::string& senderEMailAddress,
                        base::TMemoryStream& stream, int& errorCode);

    std::string FDeliveryContent;  // what makes the mail being sent the same mail as an earlier one
};

// The user's text for a failure: the error lead and the reason.
std::string MailErrorText(std::string_view reason);

}  // namespace kv::mail
