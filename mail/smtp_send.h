#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/account_settings.h"
#include "base/exceptions.h"
#include "base/stream.h"
#include "mail/mime_message.h"
#include "mail/smtp_surroundings.h"

namespace kv::mail {

// A send that failed; the message is for the user ("<reply code> <reason>"). RefusedRecipients
// names the envelope addresses a server refused, so that the caller can say where each came from.
using Exception = base::Exception;
class ESMTPSendError : public Exception {
public:
    using Exception::Exception;
    ESMTPSendError(const std::string& message, std::vector<std::string> refusedRecipients)
        : Exception(message), RefusedRecipients(std::move(refusedRecipients)) {}
    const char* ClassName() const override { return "ESMTPSendError"; }
    std::vector<std::string> RefusedRecipients;
};
// The whole message was sent to a host, which did not confirm it: it may have arrived there, so no
// other host gets it.
KV_DECLARE_EXCEPTION(ESMTPMessageMayHaveArrived, ESMTPSendError);

inline constexpr std::string_view MailAgent = "Kalvora 1.21";
inline constexpr std::string_view ErrorMailAgent = "MAILER-DAEMON";
inline constexpr std::string_view OAuth2AppNotFoundText =
    "Die OAuth2 App wurde nicht gefunden. Legen Sie eine andere OAuth2 App fest.";
inline constexpr std::string_view NoMXEntryText = "600  No MX-entry found.";

// Which recipients have a mail already after a send that failed in part, by the key of its
// document, for as long as the object lives (the program's run). It serves only the next send of
// the same mail - the same document with the same content (subject, text and attachment names) -
// which then leaves those recipients out; any other mail of the document goes out whole and clears
// the document's memory, and so does a send that reaches every recipient it is meant for.
class TDeliveredRecipients {
public:
    // The recipients that have this mail from the document's earlier sends; none when the
    // document's last send was another mail (whose memory is then cleared) or reached everyone.
    std::set<std::string> Served(const std::string& key, const std::string& content);
    // After a send of the mail: reachedAll clears the document's memory; else the recipients
    // delivered now are remembered with the earlier ones.
    void SendEnded(const std::string& key, const std::string& content,
                   const std::vector<std::string>& delivered, bool reachedAll);

private:
    struct TServed {
        std::string Content;
        std::set<std::string> Recipients;
    };
    std::map<std::string, TServed> FDocuments;
};

// Delivers one message by SMTP, as the account says: through its server (STARTTLS, or implicit
// TLS on port 465; password or OAuth2 login), or, without a server, to the mail hosts of each
// recipient domain on port 25, most preferred host first. Every failure raises ESMTPSendError.
// The surroundings (TLS, DNS, ports, OAuth2 tokens) are the base's fields.
class TSMTPSendClass : public TSMTPSurroundings {
public:
    base::TAccountSettings SMTPAccountSettings;
    bool UseLogging = false;  // protocol log in the temporary folder, logins masked
    std::string DNS;          // the DNS server last asked
    std::string HeloName;                             // the computer name unless set
    // Waits of one connection: the server's longest silence, one reply, the whole message.
    int ReadTimeoutMs = 60000;
    int ReplyTimeoutMs = 120000;
    int SessionTimeoutMs = 900000;
    // Without a server, recipients are remembered here under DeliveryKey (the document) with
    // DeliveryContent (what makes it the same mail) once their domain took the message. Without a
    // store or a key, this object remembers them for a resend of the same bytes.
    TDeliveredRecipients* Delivered = nullptr;
    std::string DeliveryKey;
    std::string DeliveryContent;

    TSMTPSendClass();

    // Sends the message to its To and CC recipients, with X-Mailer naming the program.
    void SendMessage(TMailMessage& message, bool errorMail);
    // Sends finished message bytes unchanged with this envelope.
    void SendMessage(std::string_view rfc822, const std::vector<std::string>& recipients,
                     const std::string& fromAddress, bool errorMail);

    // A plain text from the account's sender to one address; false with the reason in errorText.
    bool ForwardEMail(const std::string& toEMailAddress, const std::string& subject,
                      const std::string& eMailText, std::string& errorText);
    // The same with the stream attached as fileName; from fromEMailAddress, else from toEMailAddress.
    bool ForwardEMail(const base::TMemoryStream& forwardStream, const std::string& fileName,
                      const std::string& toEMailAddress, const std::string& fromEMailAddress,
                      const std::string& subject, const std::string& eMailText, std::string& errorText);

    // The mail hosts of domain, most preferred first (preferences compared as numbers).
    std::vector<std::string> LookupMXHosts(const std::string& domain);

private:
    struct TDelivery;
    void DeliverToHosts(const TDelivery& delivery, const std::vector<std::string>& hosts);
    void SendOverOneConnection(const TDelivery& delivery, const std::string& host);

    TDeliveredRecipients FOwnDelivered;
};

// Why an envelope address cannot be sent to (blank, brackets, control characters, a list), naming
// it as the user wrote it; none when it can.
std::optional<std::string> EnvelopeAddressRefusal(const std::string& envelope, const std::string& written);
// The same reason alone, as the sentence that follows "ist ungültig:".
std::optional<std::string> EnvelopeAddressFault(const std::string& envelope);
// An address as written, fit to be quoted in a message: control characters are shown as "?".
std::string ShownAddress(std::string_view written);

// The user name an account logs in with by XOAUTH2: its SMTP user name, else its sender address.
std::string XOAuth2UserName(const base::TAccountSettings& account);

}  // namespace kv::mail
