// Sending one message over SMTP: envelope checks, the server's answers and the user's error texts.
#include "mail/smtp_send.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "base/folders.h"
#include "base/mail_names.h"
#include "mail/smtp_client.h"
#include "oauth_net/net/dns_query.h"
#include "oauth_net/net/net_errors.h"

namespace kv::mail {

namespace {

// Applies to each connection attempt, so a domain whose mail hosts are all tried in turn can wait
// this long several times over.
constexpr int ConnectTimeoutMs = 60000;
// Passed with each single query; LookupMXHosts asks its DNS servers one after another, so a full
// lookup can take longer than this.
constexpr int MXQueryTimeoutMs = 15000;

std::string Trimmed(std::string_view text) {
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    // Text of nothing but blanks ends here; substr with npos as its start would throw.
    if (begin == std::string_view::npos) return {};
    // The length is last - first + 1: for " ab\r\n" the first kept index is 1 and the last is 2,
    // which gives 2 characters.
    return std::string(text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1));
}

std::string Lower(std::string text) {
    // std::tolower is undefined for negative values, and bytes from 0x80 on can be negative as
    // plain char, hence the cast to unsigned char first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Only text is lowered, so part has to be given in lower case or it is not found.
bool ContainsNoCase(const std::string& text, std::string_view part) {
    return Lower(text).find(part) != std::string::npos;
}

// Takes what follows the last @, since a quoted local part may hold an @ of its own. Without an @
// the whole text counts as the domain. The result is in lower case so that SendMessage puts
// Kunde.test and kunde.test into one group.
std::string DomainOf(const std::string& address) {
    std::size_t at = address.rfind('@');
    return Lower(at == std::string::npos ? address : address.substr(at + 1));
}

// The protocol log: a 0600 file of this user in the temporary folder, never through a link.
class TProtocolLog {
public:
    // A failed open is not reported: FFile stays negative and Line does nothing, so a missing log
    // does not stop a mail. O_APPEND adds each send after the earlier ones, and the mode 0600
    // takes effect when the file is created.
    TProtocolLog() {
        const std::string file = base::TempFolder() + "kv_smtp_.log";
        FFile = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    ~TProtocolLog() {
        if (FFile >= 0) ::close(FFile);
    }
    void Line(std::string_view text, bool fromServer) {
        if (FFile < 0) return;
        // The line is built whole and handed over in a single write, so that with O_APPEND it goes
        // to the end of the file in one piece. The result is ignored on purpose: a full disk must
        // not fail the send.
        std::string line = std::string(fromServer ? "S: " : "C: ") + std::string(text) + "\n";
        [[maybe_unused]] auto written = ::write(FFile, line.data(), line.size());
    }

private:
    int FFile = -1;
};

// A quote belongs in an envelope address only as a pair around its whole local part
// ("anna"@kunde.test). Any other opens a quoted string that runs on past the address's end: the
// server makes a mailbox of its own of the rest ("anna@kunde.test>"), which no one receives, while
// the send succeeds.
bool HasStrayQuote(const std::string& envelope) {
    // Also covers the empty address, so front() below has at least one character to read.
    if (envelope.find('"') == std::string::npos) return false;
    if (envelope.front() != '"') return true;
    std::size_t closing = 1;
    // A backslash skips the character after it, so an escaped quote does not end the quoted part.
    // With a backslash at the very end, closing can pass the size.
    for (; closing < envelope.size() && envelope[closing] != '"'; ++closing)
        if (envelope[closing] == '\\') ++closing;
    // The length test has to come first, as it guards the index in the second. For
    // "anna"@kunde.test closing is 5, index 6 is the @ and no quote follows, so the result is
    // false; "anna" alone has nothing at index 6 and counts as stray.
    return closing + 1 >= envelope.size() || envelope[closing + 1] != '@' ||
           envelope.find('"', closing + 1) != std::string::npos;
}

void CheckEnvelopeAddress(const std::string& address) {
    if (auto refusal = EnvelopeAddressRefusal(address, address)) throw ESMTPSendError(*refusal);
}

}  // namespace

// What DeliverToHosts and SendOverOneConnection need to know about one send. SendMessage fills it
// once; for direct delivery it then swaps Recipients for each domain, and after a refused login it
// replaces AccessToken.
struct TSMTPSendClass::TDelivery {
    // A view into the caller's bytes, which have to stay alive until the send has ended.
    std::string_view Message;
    std::string From;
    std::vector<std::string> Recipients;
    std::uint16_t Port = 25;
    bool DirectToMailHost = false;
    std::string AccessToken;  // XOAUTH2 login when not empty
    TProtocolLog* Log = nullptr;
};

// Returns a copy, so the caller's set stays valid while SendEnded changes or erases the entry. A
// call with other content is not a mere query: it drops what was remembered for the document.
std::set<std::string> TDeliveredRecipients::Served(const std::string& key, const std::string& content) {
    auto found = FDocuments.find(key);
    if (found == FDocuments.end()) return {};
    if (found->second.Content == content) return found->second.Recipients;
    FDocuments.erase(found);
    return {};
}

void TDeliveredRecipients::SendEnded(const std::string& key, const std::string& content,
                                     const std::vector<std::string>& delivered, bool reachedAll) {
    // Creates an empty entry for a key not yet known; the last line of the method removes it again
    // if nobody is to be remembered.
    TServed& served = FDocuments[key];
    // Recipients of another mail must not mix with those of this one, so differing content starts
    // a new set.
    if (served.Content != content) served = {content, {}};
    served.Recipients.insert(delivered.begin(), delivered.end());
    // An example over two sends: the first reaches one of two domains, so its recipients are kept;
    // the second reaches the other domain and passes reachedAll, and the entry goes. A send that
    // reached nobody leaves no entry either.
    if (reachedAll || served.Recipients.empty()) FDocuments.erase(key);
}

// An envelope address goes between "<" and ">" of MAIL FROM and RCPT TO; a bracket, blank or
// control character there would end the address and append parameters or commands of its own. A
// comma or semicolon marks a list of addresses, which the server would take for one mailbox while
// the header names only the first; a stray quote (HasStrayQuote) a mailbox of the server's making.
std::optional<std::string> EnvelopeAddressFault(const std::string& envelope) {
    // The comparison is made on unsigned bytes; as a negative char, a UTF-8 byte from 0x80 on
    // would be less than 0x20 and be taken for a control character.
    const bool unsafe = std::any_of(envelope.begin(), envelope.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '<' || c == '>' || c == ' ' || byte < 0x20 || byte == 0x7f;
    });
    const bool list = envelope.find_first_of(",;") != std::string::npos;
    // Tested only when the other two faults are absent, so strayQuote being true means it is the
    // sole fault.
    const bool strayQuote = !unsafe && !list && HasStrayQuote(envelope);
    if (!envelope.empty() && !unsafe && !list && !strayQuote) return std::nullopt;
    // A list wins over the other texts: two addresses separated by a semicolon and a blank are
    // also unsafe, but the hint about the list helps the user more. An empty address ends up at
    // the last text.
    return list         ? "Sie enthält ein Komma oder Semikolon; hier ist nur eine einzige Adresse möglich."
           : strayQuote ? "Sie enthält ein Anführungszeichen; Anführungszeichen sind nur paarweise um den ganzen "
                          "Teil vor dem @ möglich."
                        : "Sie ist leer oder enthält <, >, Leerzeichen oder Steuerzeichen.";
}

std::string ShownAddress(std::string_view written) {
    std::string shown;
    for (char c : written) {
        const auto byte = static_cast<unsigned char>(c);
        // Each control byte becomes one question mark, so a line break of CR and LF shows as two
        // and cannot split the error text.
        shown += byte < 0x20 || byte == 0x7f ? '?' : c;
    }
    return shown;
}

// The check is made on envelope while the text quotes written, so the two may differ when the
// caller has taken the address out of a longer entry.
std::optional<std::string> EnvelopeAddressRefusal(const std::string& envelope, const std::string& written) {
    const std::optional<std::string> fault = EnvelopeAddressFault(envelope);
    if (!fault) return std::nullopt;
    return "Die E-Mail-Adresse „" + ShownAddress(written) + "“ ist ungültig: " + *fault +
           " Die E-Mail wurde nicht versendet.";
}

// Both the token request in SendMessage and the login in SendOverOneConnection take the name from
// here; the token has to be presented by the same user it was requested for.
std::string XOAuth2UserName(const base::TAccountSettings& account) {
    return account.SMTPUsername.empty() ? account.SenderEMailAddress : account.SMTPUsername;
}

TSMTPSendClass::TSMTPSendClass() : HeloName(base::CleanHostName(base::ComputerNameAnsi())) {}

// Changes the caller's message: Mailer is set before Compose, so that the composed bytes carry it.
// An address that stands in both To and CC goes into the recipient list twice. errorMail has its
// effect here, as the overload for finished bytes ignores it.
void TSMTPSendClass::SendMessage(TMailMessage& message, bool errorMail) {
    message.Mailer = std::string(errorMail ? ErrorMailAgent : MailAgent);
    std::vector<std::string> recipients;
    for (const auto* list : {&message.To, &message.CC})
        for (const auto& address : *list) recipients.push_back(address.Address);
    SendMessage(message.Compose(), recipients, message.From.Address, errorMail);
}

void TSMTPSendClass::SendMessage(std::string_view rfc822, const std::vector<std::string>& recipients,
                                 const std::string& fromAddress, bool /*errorMail*/) {
    const base::TAccountSettings& account = SMTPAccountSettings;
    // All addresses are checked before the log is opened or a connection made, so one bad address
    // stops the send for everyone. An empty sender is refused as well.
    CheckEnvelopeAddress(fromAddress);
    for (const auto& recipient : recipients) CheckEnvelopeAddress(recipient);
    // Owned by this method and declared before delivery, which holds a plain pointer to it; it
    // outlives every connection made below.
    std::unique_ptr<TProtocolLog> log = UseLogging ? std::make_unique<TProtocolLog>() : nullptr;
    TDelivery delivery{rfc822, fromAddress, recipients, 25, false, {}, log.get()};

    if (!account.SMTPServer.empty()) {
        delivery.Port = static_cast<std::uint16_t>(account.SMTPPort);
        // Stands in when no token source is set, so the calls below need no null check. It is
        // declared at this level because the refresh after a failed login uses source too.
        TNoOAuth2Apps none;
        IOAuth2TokenSource& source = OAuth2TokenSource ? *OAuth2TokenSource : none;
        if (account.OutboxAuthVariant != base::TMailSendReceiveAuthVariants::msrAuthDefault) {
            if (!source.HasApp(account.OutboxOAuth2AppID))
                throw ESMTPSendError(std::string(OAuth2AppNotFoundText));
            std::string errorText;
            const std::string user = XOAuth2UserName(account);
            // Fills delivery.AccessToken directly; that it is not empty is what later makes
            // SendOverOneConnection choose the XOAUTH2 login.
            if (!source.AccessToken(account.OutboxOAuth2AppID, user, delivery.AccessToken, errorText))
                throw ESMTPSendError(errorText.empty() ? "Für das E-Mail-Konto liegt kein OAuth2-Token vor."
                                                       : errorText);
        }
        try {
            DeliverToHosts(delivery, {account.SMTPServer});
        } catch (const ESMTPSendError& failure) {
            // The provider may have revoked the access token before its time: one refresh, one
            // more try. A refused login sent nothing of the message.
            if (delivery.AccessToken.empty() || failure.Message().rfind("535", 0) != 0) throw;
            // SendOverOneConnection puts the reply code first in its texts, so the test above
            // matches the prefix 535. A message that may have arrived starts with "0 " and is
            // therefore thrown on instead of being sent again.
            std::string fresh, errorText;
            // When no new token can be had, the user gets the server's refusal first and then the
            // reason from the token source, if there is one.
            if (!source.RefreshedAccessToken(account.OutboxOAuth2AppID, XOAuth2UserName(account), fresh, errorText) ||
                fresh.empty())
                throw ESMTPSendError(failure.Message() + (errorText.empty() ? "" : "\r\n" + errorText));
            delivery.AccessToken = fresh;
            // This call is outside the try block, so a second refusal leaves the method and there
            // is no endless refreshing.
            DeliverToHosts(delivery, {account.SMTPServer});
        }
        // Reached after success only. One connection served all recipients, so nothing has to be
        // remembered for the document.
        if (Delivered && !DeliveryKey.empty()) Delivered->SendEnded(DeliveryKey, DeliveryContent, {}, true);
        return;
    }

    // Without a server each recipient domain gets the message from its own mail hosts.
    const bool byDocument = Delivered && !DeliveryKey.empty();
    TDeliveredRecipients& delivered = byDocument ? *Delivered : FOwnDelivered;
    // Without a document the hash of the bytes serves as key. A resend of the same bytes finds its
    // entry, and the empty content on both sides compares equal.
    const std::string key = byDocument ? DeliveryKey : std::to_string(std::hash<std::string_view>{}(rfc822));
    const std::string content = byDocument ? DeliveryContent : std::string();
    const std::set<std::string> served = delivered.Served(key, content);
    std::vector<std::string> haveIt;  // recipients that have the mail, from earlier tries or this one
    std::vector<std::string> deliveredNow;
    std::vector<std::pair<std::string, std::vector<std::string>>> domains;
    for (const auto& recipient : recipients) {
        // Compares the address exactly as it was given; another spelling in upper and lower case
        // counts as a recipient not yet served.
        if (served.count(recipient) > 0) {
            haveIt.push_back(recipient);
            continue;
        }
        // The lower-case domain is used for grouping and lookup, while the recipient keeps its
        // spelling. Recipients at Kunde.test and kunde.test share one group and so one
        // transaction; groups keep the order in which their domains first appear.
        const std::string domain = DomainOf(recipient);
        auto group =
            std::find_if(domains.begin(), domains.end(), [&](const auto& d) { return d.first == domain; });
        if (group == domains.end())
            domains.push_back({domain, {recipient}});
        else
            group->second.push_back(recipient);
    }
    delivery.DirectToMailHost = true;
    delivery.Port = DirectDeliveryPort;
    std::vector<std::pair<std::string, std::string>> failures;
    std::vector<std::string> refused;
    for (const auto& [domain, domainRecipients] : domains) {
        delivery.Recipients = domainRecipients;
        try {
            // A domain without mail hosts gives an empty list, which DeliverToHosts turns into the
            // failure NoMXEntryText.
            DeliverToHosts(delivery, LookupMXHosts(domain));
            // Recipients count as served after their whole group was taken; one refused recipient
            // fails the group and none of it is remembered.
            deliveredNow.insert(deliveredNow.end(), domainRecipients.begin(), domainRecipients.end());
            haveIt.insert(haveIt.end(), domainRecipients.begin(), domainRecipients.end());
        } catch (const ESMTPSendError& failure) {
            // A failure is noted and the loop goes on, so one domain does not hold up the others.
            // This also catches ESMTPMessageMayHaveArrived: those recipients are not remembered,
            // and a later send includes them again.
            failures.push_back({domain, failure.Message()});
            refused.insert(refused.end(), failure.RefusedRecipients.begin(), failure.RefusedRecipients.end());
        }
    }
    // Has to run before the throw below, since a resend relies on what is stored here.
    delivered.SendEnded(key, content, deliveredNow, failures.empty());
    if (failures.empty()) return;
    std::string text;
    // With one domain and nobody served, the server's reason stands alone and the text starts with
    // the reply code. Otherwise each reason is put on its own line with its domain.
    if (domains.size() == 1 && haveIt.empty())
        text = failures.front().second;
    else
        for (const auto& [domain, reason] : failures)
            text += (text.empty() ? "" : "\r\n") + ("Zustellung an " + domain + " fehlgeschlagen: " + reason);
    if (!haveIt.empty()) {
        std::string names;
        for (const auto& recipient : haveIt) names += (names.empty() ? "" : ", ") + recipient;
        text += "\r\nDiese Empfänger haben die E-Mail bereits erhalten: " + names + ".";
        // Only a memory kept beyond this send (the program's, by document) can keep the promise.
        if (byDocument)
            text += " Ein erneuter Versand mit unverändertem Betreff, Text und Anhängen geht in dieser "
                    "Programmsitzung nur an die übrigen Empfänger.";
    }
    throw ESMTPSendError(text, refused);
}

bool TSMTPSendClass::ForwardEMail(const std::string& toEMailAddress, const std::string& subject,
                                  const std::string& eMailText, std::string& errorText) {
    // An empty stream with an empty file name makes the other overload attach nothing.
    base::TMemoryStream none;
    return ForwardEMail(none, "", toEMailAddress, SMTPAccountSettings.SenderEMailAddress, subject, eMailText,
                        errorText);
}

bool TSMTPSendClass::ForwardEMail(const base::TMemoryStream& forwardStream, const std::string& fileName,
                                  const std::string& toEMailAddress, const std::string& fromEMailAddress,
                                  const std::string& subject, const std::string& eMailText,
                                  std::string& errorText) {
    try {
        TMailMessage message;
        // Without a sender the recipient's own address takes its place, because an empty sender
        // would be refused by the envelope check.
        message.From = {"", fromEMailAddress.empty() ? toEMailAddress : fromEMailAddress};
        message.To = {{"", toEMailAddress}};
        message.Subject = subject;
        message.Body = eMailText;
        message.MessageId = base::NewMessageID();
        if (!fileName.empty()) message.Attachments.push_back({fileName, forwardStream.Bytes()});
        SendMessage(message, false);
        return true;
    } catch (const base::Exception& failure) {
        // errorText is written here alone; after success, or a failure of another type, it keeps
        // what the caller had in it.
        errorText = failure.Message();
    } catch (...) {
        // any other failure only ends in false
    }
    return false;
}

// Tries the hosts in order until one takes the message; when none does, the first host's failure
// is reported, since the most preferred host's answer is the one that counts. A host that was sent
// the whole message without confirming it ends the tries: a second host would deliver a second copy.
void TSMTPSendClass::DeliverToHosts(const TDelivery& delivery, const std::vector<std::string>& hosts) {
    if (hosts.empty()) throw ESMTPSendError(std::string(NoMXEntryText));
    std::optional<ESMTPSendError> firstFailure;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        try {
            SendOverOneConnection(delivery, hosts[i]);
            return;
        } catch (const ESMTPMessageMayHaveArrived&) {
            // This handler must stand before the one for ESMTPSendError, which would otherwise
            // take the exception as its base type and go on to the next host.
            throw;
        } catch (const ESMTPSendError& failure) {
            // The copy keeps RefusedRecipients along with the text, so the caller still learns who
            // was refused.
            if (i == 0) firstFailure = failure;
        }
    }
    // firstFailure is set whenever this line is reached: the list is not empty, and a first host
    // that did not fail has already returned.
    throw *firstFailure;
}

// Runs one transaction with a client of its own and turns each base::Exception into an
// ESMTPSendError whose text starts with a number. DeliverToHosts depends on these types to decide
// whether the next host may be tried.
void TSMTPSendClass::SendOverOneConnection(const TDelivery& delivery, const std::string& host) {
    const base::TAccountSettings& account = SMTPAccountSettings;
    TSMTPClient client;
    client.Host = host;
    client.Port = delivery.Port;
    client.HeloName = HeloName;
    client.ConnectTimeoutMs = ConnectTimeoutMs;
    client.ReadTimeoutMs = ReadTimeoutMs;
    client.ReplyTimeoutMs = ReplyTimeoutMs;
    client.SessionTimeoutMs = SessionTimeoutMs;
    // The options are copied first and then adjusted; in the reverse order the copy would
    // overwrite the maximum version and the account's certificate hash.
    client.IOHandler.Options = TLSOptions;
    client.IOHandler.Options.TLSVersionMaximum = TLSVersionMaximum;
    if (!account.SMTPServerCertificateSHA256.empty())
        client.IOHandler.Options.TrustedCertificateSHA256 = account.SMTPServerCertificateSHA256;
    if (delivery.Log)
        client.OnProtocolLine = [log = delivery.Log](std::string_view line, bool fromServer) {
            log->Line(line, fromServer);
        };

    if (delivery.DirectToMailHost) {
        client.UseTLS = TIdUseTLS::utNoTLSSupport;
        client.AuthType = TIdSMTPAuthenticationType::satNone;
    } else {
        // An OAuth2 token means a login even when SMTPAuth is off, so it has to count when TLS is
        // chosen.
        const bool login = account.SMTPAuth || !delivery.AccessToken.empty();
        // With SMTPUseSSL the port decides: on ImplicitTLSPort the connection starts with TLS, on
        // any other port the upgrade by STARTTLS is mandatory.
        if (account.SMTPUseSSL)
            client.UseTLS =
                delivery.Port == ImplicitTLSPort ? TIdUseTLS::utUseImplicitTLS : TIdUseTLS::utUseRequireTLS;
        else  // a login needs TLS: STARTTLS when the server offers it, else the login is refused
            client.UseTLS = login ? TIdUseTLS::utUseExplicitTLS : TIdUseTLS::utNoTLSSupport;
        if (!delivery.AccessToken.empty()) {
            const std::string user = XOAuth2UserName(account);
            client.AuthType = TIdSMTPAuthenticationType::satSASL;
            // The lambda holds its own copy of the token, so the mechanism does not depend on
            // delivery staying unchanged.
            client.SASLMechanisms.push_back(
                NewSASLXOAuth2(user, [token = delivery.AccessToken] { return token; }));
        } else {
            client.AuthType =
                account.SMTPAuth ? TIdSMTPAuthenticationType::satDefault : TIdSMTPAuthenticationType::satNone;
            client.Username = account.SMTPUsername;
            client.Password = account.SMTPPassword;
        }
    }

    // The inner try serves the second greeting alone; whatever leaves it, including a failed
    // second Connect, reaches the handlers of the outer one.
    try {
        try {
            client.Connect();
        } catch (const base::Exception& failure) {
            // Some servers refuse the computer's name; one more try with the address literal.
            if (!ContainsNoCase(failure.Message(), "invalid helo ")) throw;
            // The literal needs the IPv6 tag for an address with colons: ::1 becomes [IPv6:::1],
            // while an IPv4 address just gets brackets. Only this client's name changes; the next
            // connection starts with HeloName again.
            const std::string& local = client.IOHandler.LocalAddress();
            client.HeloName =
                local.find(':') != std::string::npos ? "[IPv6:" + local + "]" : "[" + local + "]";
            client.Connect();
        }
        client.Send(delivery.Message, delivery.From, delivery.Recipients);
        client.Disconnect();
    } catch (const EMessageEndUnanswered& failure) {
        client.Disconnect();
        throw ESMTPMessageMayHaveArrived(
            "0 " + Trimmed(failure.Message()) + "\r\nDie Nachricht wurde vollständig an den Server " + host +
            " gesendet; ihr Empfang wurde nicht bestätigt, sie ist dort möglicherweise angekommen. Damit sie "
            "nicht doppelt ankommt, wurde sie keinem weiteren Server übergeben.");
    } catch (const EMessageCutShort& failure) {
        // Read before Disconnect, so that nothing said while closing can replace the reply that
        // belongs to the failure.
        const int code = client.LastReply().Code;
        client.Disconnect();
        throw ESMTPSendError(
            std::to_string(code) + " " + Trimmed(failure.Message()) + "\r\nDie Verbindung zum Server " +
            host + " endete, bevor die ganze Nachricht gesendet war; dort ist sie nicht angekommen.");
    } catch (const base::Exception& failure) {
        const int code = client.LastReply().Code;
        client.Disconnect();
        std::string reason = Trimmed(failure.Message());
        // An exception without text falls back on the server's last reply, so the user sees more
        // than a bare number.
        if (reason.empty()) reason = Trimmed(client.LastReply().Text());
        std::string text = std::to_string(code) + " " + reason;
        const auto* refused = dynamic_cast<const ERecipientRefused*>(&failure);
        if (refused == nullptr) throw ESMTPSendError(text);
        // Integer division leaves the class of the reply: 450 / 100 is 4, a temporary refusal
        // worth a later try, while 550 / 100 is 5 and gets no such hint.
        if (refused->ReplyCode / 100 == 4)
            text +=
                "\r\nDer Server " + host + " hat den Empfänger " + refused->Recipient +
                " vorübergehend abgewiesen und die E-Mail daher nicht angenommen; ein späterer Versuch kann "
                "gelingen.";
        throw ESMTPSendError(text, {refused->Recipient});
    }
}

std::vector<std::string> TSMTPSendClass::LookupMXHosts(const std::string& domain) {
    base::TStringList servers;
    // FindWorkingDnsServer also supplies the list that the loop walks through; DNS then follows
    // the loop and ends up naming the server asked last.
    DNS = net::FindWorkingDnsServer(servers, &IgnoreDNS, DnsConfig);
    for (const auto& server : servers) {
        DNS = server.Text;
        try {
            std::vector<net::TMXRecord> records = net::QueryMX(DNS, DnsConfig.Port, domain, MXQueryTimeoutMs);
            // Sorting by number puts 5 before 10 before 20, and the stable sort leaves hosts of
            // equal preference in the order of the answer.
            std::stable_sort(records.begin(), records.end(),
                             [](const auto& a, const auto& b) { return a.Preference < b.Preference; });
            std::vector<std::string> hosts;
            for (const auto& record : records) hosts.push_back(record.Exchange);
            // An answer without records is treated like a failed query: the next server is asked.
            if (!hosts.empty()) return hosts;
        } catch (const net::ENetError&) {
            // the next server may answer
        }
    }
    // No server had an answer with hosts; the empty list tells the caller so, without an
    // exception.
    return {};
}

}  // namespace kv::mail
