// The mail dispatcher: a message sent by SMTP, direct delivery or Outlook as the account says.
#include "mail/mail_send_class.h"

#include <openssl/evp.h>

#include <cstdio>
#include <optional>

#include "base/file_routines.h"
#include "base/mail_names.h"
#include "base/punycode.h"
#include "mail/address_list.h"
#include "mail/mime_message.h"
#include "mail/smime_signing.h"
#include "mail/smtp_send.h"

namespace kv::mail {

namespace {

std::string Trimmed(std::string_view text) {
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return {};
    return std::string(text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1));
}

std::string Formatted(std::string_view format, const std::string& value) {
    std::string text(format);
    std::size_t at = text.find("%s");
    return at == std::string::npos ? text : text.replace(at, 2, value);
}

// Texts that end up in a header or in the envelope must stay on one line, or they could add
// headers or commands of their own.
std::optional<std::string> LineBreakField(
    const std::vector<std::pair<const char*, std::string_view>>& fields) {
    for (const auto& [label, value] : fields)
        if (value.find_first_of("\r\n") != std::string_view::npos)
            return std::string("Das Feld „") + label +
                   "“ enthält einen Zeilenumbruch; die E-Mail wurde nicht versendet.";
    return std::nullopt;
}

std::optional<std::string> CheckHeaderTexts(const base::TAccountSettings& account, std::string_view to,
                                            std::string_view subject, const TAttachmentsArray& attachments) {
    std::vector<std::pair<const char*, std::string_view>> fields = {
        {"An", to},
        {"Betreff", subject},
        {"Absendername", account.SenderName},
        {"Absenderadresse", account.SenderEMailAddress},
        {"Antwortadresse", account.ReplyToEMailAddress},
        {"CC", account.CcEMailAddresses}};
    for (const auto& attachment : attachments)
        fields.push_back({"Dateiname des Anhangs", attachment.ViewName});
    return LineBreakField(fields);
}

// The copy list is sent in full or not at all: a part of it that is no single address would
// otherwise be dropped without a word while the send reports success. An address of it that no
// envelope can carry is refused here too, with the field where the user corrects it.
std::optional<std::string> CheckCopyAddresses(const base::TAccountSettings& account) {
    const std::string refusal = CopyListRefusal(account.CcEMailAddresses);
    if (refusal.empty()) return std::nullopt;
    return refusal + " Die E-Mail wurde nicht versendet.";
}

// Every address of the mail carries its domain in the IDNA form: a server without SMTPUTF8 refuses
// any other byte in the envelope, and the headers must name the same addresses. Local parts and
// display names stay as they are.
TMailMessage NewMessage(const base::TAccountSettings& account, const std::string& subject,
                        const std::string& body) {
    TMailMessage message;
    message.From = {account.SenderName.empty() ? account.SenderEMailAddress : account.SenderName,
                    base::EMailAddressToIDNA(account.SenderEMailAddress)};
    if (!Trimmed(account.ReplyToEMailAddress).empty())
        message.ReplyTo.push_back({"", base::EMailAddressToIDNA(account.ReplyToEMailAddress)});
    message.CC = ReadAddressList(account.CcEMailAddresses).Addresses;
    for (TMailAddress& copy : message.CC) copy.Address = base::EMailAddressToIDNA(copy.Address);
    message.Subject = subject;
    message.Body = body;
    message.MessageId = base::NewMessageID();
    return message;
}

// Where the user wrote each recipient, for naming the one a server refuses: a refused copy address
// is corrected in the seller's mail settings, not in the mail page.
std::vector<TRecipientOrigin> RecipientOrigins(const base::TAccountSettings& account, const std::string& to,
                                               bool testMail) {
    std::vector<TRecipientOrigin> origins;
    if (testMail)
        origins.push_back({base::EMailAddressToIDNA(account.SenderEMailAddress), account.SenderEMailAddress,
                           "ist die Absenderadresse des E-Mail-Kontos unter „Meine Firma“ › „E-Mail-Versand“, an "
                           "die die Test-E-Mail geht"});
    else
        origins.push_back({base::EMailAddressToIDNA(Trimmed(to)), Trimmed(to), "steht im Feld „An“"});
    for (const TMailAddress& copy : ReadAddressList(account.CcEMailAddresses).Addresses)
        origins.push_back({base::EMailAddressToIDNA(copy.Address), copy.Address,
                           "ist unter „Meine Firma“ › „E-Mail-Versand“ als „Kopie an (CC)“ eingetragen"});
    return origins;
}

// One sentence per address a server refused, naming it as the user wrote it and where that was.
std::string RefusedRecipientsText(const std::vector<std::string>& refused,
                                  const std::vector<TRecipientOrigin>& origins) {
    std::string text;
    for (const std::string& envelope : refused) {
        std::string shown, where;
        for (const TRecipientOrigin& origin : origins) {
            if (origin.Envelope != envelope || where.find(origin.Where) != std::string::npos) continue;
            if (shown.empty()) shown = origin.Shown;
            where += (where.empty() ? "" : " und ") + origin.Where;
        }
        if (!where.empty()) text += "\r\nDie abgewiesene Adresse " + shown + " " + where + ".";
    }
    return text;
}

// The SHA-256 digest of text, in its raw bytes: it stands for attachment bytes in the memory of
// delivered recipients, which holds no copy of them.
std::string Digest(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw base::Exception("Der Inhalt der Anhänge kann nicht verglichen werden.");
    return std::string(reinterpret_cast<const char*>(digest), length);
}

// What makes a resend the same mail: its texts, the names the recipient sees, and what the
// attachments hold - their bytes, or what they are made from when the caller names it.
std::string DeliveryContent(const std::string& subject, const std::string& body,
                            const TAttachmentsArray& attachments, const std::string& attachmentsSource) {
    std::string content = subject + '\0' + body;
    for (const auto& attachment : attachments) content += '\0' + attachment.ViewName;
    if (attachments.empty()) return content;
    if (!attachmentsSource.empty()) return content + '\0' + Digest(attachmentsSource);
    for (const auto& attachment : attachments) content += '\0' + Digest(attachment.Stream->Bytes());
    return content;
}

}  // namespace

std::string MailErrorText(std::string_view reason) {
    return std::string(MailErrorLead) + std::string(reason);
}

bool TMailSendClass::SendMail(const std::string& to, const std::string& subject, const std::string& body,
                              const TAttachmentsArray& attachments, std::string& errorMessage) {
    if (auto refusal = CheckHeaderTexts(AccountSettings, to, subject, attachments)) {
        errorMessage = MailErrorText(*refusal);
        return false;
    }
    if (AccountSettings.useOutlook)
        return SendThroughOutlook(to, subject, body, attachments, false, errorMessage);
    if (auto refusal = CheckCopyAddresses(AccountSettings)) {
        errorMessage = MailErrorText(*refusal);
        return false;
    }

    MailEncoding = "utf-8";
    TMailMessage message = NewMessage(AccountSettings, subject, body);
    message.CharSet = MailEncoding;
    message.To.push_back({"", base::EMailAddressToIDNA(Trimmed(to))});
    for (const auto& attachment : attachments)
        message.Attachments.push_back({attachment.ViewName, attachment.Stream->Bytes()});

    FDeliveryContent = DeliveryContent(subject, body, attachments, AttachmentsSource);
    return SendBySMTP(message, RecipientOrigins(AccountSettings, to, false), errorMessage);
}

bool TMailSendClass::SendTestMail(std::string& errorMessage) {
    const std::string subject(TestMailSubject);
    const std::string body(TestMailBody);
    if (auto refusal = CheckHeaderTexts(AccountSettings, AccountSettings.SenderEMailAddress, subject, {})) {
        errorMessage = MailErrorText(*refusal);
        return false;
    }
    if (AccountSettings.useOutlook)
        return SendThroughOutlook(AccountSettings.SenderEMailAddress, subject, body, {}, true, errorMessage);
    if (auto refusal = CheckCopyAddresses(AccountSettings)) {
        errorMessage = MailErrorText(*refusal);
        return false;
    }

    MailEncoding = "utf-8";
    TMailMessage message = NewMessage(AccountSettings, subject, body);
    message.CharSet = MailEncoding;
    FDeliveryContent = subject + '\0' + body;
    message.To.push_back(message.From);  // the sender's own address
    return SendBySMTP(message, RecipientOrigins(AccountSettings, "", true), errorMessage);
}

bool TMailSendClass::SendBySMTP(TMailMessage& message, const std::vector<TRecipientOrigin>& origins,
                                std::string& errorMessage) {
    // An address the transport would refuse is named as the user wrote it, not in its envelope form
    // (a domain in IDNA is lower-cased).
    std::vector<std::pair<std::string, std::string>> written = {{message.From.Address, AccountSettings.SenderEMailAddress}};
    for (const TRecipientOrigin& origin : origins) written.push_back({origin.Envelope, origin.Shown});
    for (const auto& [envelope, shown] : written)
        if (auto refusal = EnvelopeAddressRefusal(envelope, shown)) {
            errorMessage = MailErrorText(*refusal);
            return false;
        }
    TSMTPSendClass smtp;
    smtp.SMTPAccountSettings = AccountSettings;
    static_cast<TSMTPSurroundings&>(smtp) = Environment;
    smtp.Delivered = Environment.Delivered;
    smtp.DeliveryKey = DeliveryKey;
    smtp.DeliveryContent = FDeliveryContent;
    auto send = [&] {
        if (AccountSettings.SignEMail) {
            // Signed as composed, before the transport dot-stuffs it on the wire; the signing
            // happens before any connection, so a failure sends nothing.
            base::TMemoryStream stream(message.Compose());
            std::string errorText;
            int errorCode = 0;
            if (!SignMailStream(errorText, message.From.Address, stream, errorCode))
                throw base::Exception(errorText.empty() ? "Die Nachricht kann nicht signiert werden."
                                                        : errorText);
            std::vector<std::string> recipients;
            for (const auto* list : {&message.To, &message.CC})
                for (const auto& address : *list) recipients.push_back(address.Address);
            smtp.SendMessage(stream.Bytes(), recipients, message.From.Address, false);
        } else {
            smtp.SendMessage(message, false);
        }
    };
    try {
        if (Environment.RunSend)
            Environment.RunSend(send);
        else
            send();
    } catch (const ESMTPSendError& failure) {
        errorMessage = MailErrorText(failure.Message() + RefusedRecipientsText(failure.RefusedRecipients, origins));
        return false;
    } catch (const base::Exception& failure) {
        errorMessage = MailErrorText(failure.Message());
        return false;
    }
    errorMessage = std::string(MailSentText);
    return true;
}

bool TMailSendClass::SendThroughOutlook(const std::string& to, const std::string& subject,
                                        const std::string& body, const TAttachmentsArray& attachments,
                                        bool testMail, std::string& errorMessage) {
    TOutlookNotInstalled notInstalled;
    IOutlookTransport& outlook = Environment.Outlook ? *Environment.Outlook : notInstalled;
    TAttachmentsList files;
    bool sent = false;
    try {
        for (const auto& attachment : attachments) {
            // The file's own name is immaterial: the recipient sees ViewName.
            const std::string file = base::NewTempFileName(".html");
            attachment.Stream->SaveToFile(file);
            files.Add(file, attachment.ViewName);
        }
        TOutlookMail mail{AccountSettings.SenderEMailAddress,
                          AccountSettings.ReplyToEMailAddress,
                          to,
                          AccountSettings.CcEMailAddresses,
                          subject,
                          body,
                          attachments.empty() ? nullptr : &files,
                          "utf-8"};
        std::string status = errorMessage;
        if (outlook.SendMail(mail, status) == 0) {
            sent = true;
            errorMessage = testMail ? Formatted(OutlookTestMailSentText, AccountSettings.SenderEMailAddress)
                                    : std::string(MailSentText);
        } else {
            errorMessage = MailErrorText(status);
        }
    } catch (const base::Exception& failure) {
        errorMessage = MailErrorText(failure.Message());
    }
    for (int i = 0; i < files.Count(); ++i) std::remove(files.GetFileName(i).c_str());
    return sent;
}

bool TMailSendClass::SignMailStream(std::string& errorText, const std::string& senderEMailAddress,
                                    base::TMemoryStream& stream, int& errorCode) {
    errorText.clear();
    TSMIMEClass smime;
    if (!Environment.CertificateFolder.empty()) smime.CertificateFolder = Environment.CertificateFolder;
    base::TSMIMESettings settings;
    settings.SignOutgoingMessages = true;
    settings.SendSMIMEMessageAsPlainText = true;
    settings.SMIMECertificate = base::TSMIMECertificate::smimeWindows;
    if (smime.SignMessage(settings, senderEMailAddress, stream, errorCode, "")) return true;
    switch (errorCode) {
        case 895:
            errorText = "Can't get signed message from MIME.";
            break;
        case 896:
            errorText = "Signing message failed.";
            break;
        case 897:
            errorText = "PFx file not found.";
            break;
        case 898:
            errorText = "No valid certificate for \"from address\" found.";
            break;
        case 899:
            errorText = "Initialization of MIME or Certificate library failed.";
            break;
        default:
            break;
    }
    return false;
}

}  // namespace kv::mail
