// Tests of the mail dispatcher: a message sent by SMTP, direct delivery or Outlook as the account says.
#include "mail/mail_send_class.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/mail_peers.h"
#include "tests/support/tool_run.h"

namespace kv::mail {
namespace {

using test::TSMTPPeer;

// Drops the CR of each CR LF so that texts can be compared whatever their line ends. The search
// starts anew after each removal, so "\r\r\n" shrinks first to "\r\n" and then to "\n"; a CR with
// no LF behind it stays.
std::string Unix(std::string text) {
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

// Bytes that test the transfer: every byte value, line breaks and lines with a leading dot.
std::string BinaryBytes(std::size_t size) {
    std::string bytes;
    // i counts the steps of the pattern, not bytes: every thousandth step adds six bytes in place
    // of one, so the loop must be bounded by the length reached.
    for (std::size_t i = 0; bytes.size() < size; ++i) {
        // 7 and 256 share no factor, so 256 successive steps produce each byte value exactly once;
        // step 37, for example, gives 259 % 256 = 3.
        bytes += static_cast<char>(i * 7 % 256);
        // Step 0 qualifies too, so even a short result has a line holding nothing but a dot, the
        // sequence that ends the message data in SMTP when it is not escaped.
        if (i % 1000 == 0) bytes += "\r\n.\r\n";
    }
    // The last step can overshoot by up to five bytes, when it adds the dot line with only one
    // byte still wanted.
    return bytes.substr(0, size);
}

// Gives each test a temporary folder with fresh certificates for the server and the sender, a
// matching peer configuration and a dispatcher set up for it. FFolder has to stay the first
// member: the certificates are made inside it during construction, and members are destroyed in
// reverse order. The sender's certificate is not yet where the dispatcher looks for it; a test
// that signs puts it there itself.
class MailSendClass : public ::testing::Test {
protected:
    test::TTempDir FFolder;
    test::TTestCertificate FServer = test::TTestCertificate::Make(FFolder.Path(), "server", "IP:127.0.0.1");
    test::TTestCertificate FSender =
        test::TTestCertificate::Make(FFolder.Path(), "sender", "email:joerg@firma.test");

    // User and password here must match those Dispatcher enters, and the token the one the OAuth2
    // tests supply. The options keep the address of FServer, so a peer made from them must not
    // outlive the fixture; a local of the test body does not.
    TSMTPPeer::TOptions Server(const std::string& tls, const std::string& mechanisms = "PLAIN LOGIN") {
        return {.TLS = tls,
                .User = "joerg",
                .Password = "geheim",
                .Token = "tok-123",
                .Mechanisms = mechanisms,
                .Refuse = {"gesperrt@kunde.test"},
                .Certificate = &FServer};
    }

    // An account for the peer: its port, STARTTLS unless implicit, password login, the server's
    // certificate pinned as a small-business server's would be.
    TMailSendClass Dispatcher(const TSMTPPeer& peer, bool implicitTLS = false) {
        TMailSendClass mail;
        base::TAccountSettings& account = mail.AccountSettings;
        account.SenderName = "Jörg Schmidt";
        account.SenderEMailAddress = "joerg@firma.test";
        account.SMTPServer = "127.0.0.1";
        account.SMTPPort = peer.Port();
        account.SMTPUseSSL = true;
        account.SMTPAuth = true;
        account.SMTPUsername = "joerg";
        account.SMTPPassword = "geheim";
        account.SMTPServerCertificateSHA256 = FServer.SHA256;
        // Naming the peer's own port as the implicit TLS port makes the client start TLS at once.
        // Otherwise the account's port differs from 465 and the connection begins in plain text
        // and is upgraded by STARTTLS.
        mail.Environment.ImplicitTLSPort = implicitTLS ? static_cast<std::uint16_t>(peer.Port()) : 465;
        // Set explicitly because an empty value would make signing look in the certificate folder
        // of whoever runs the tests. The fixture does not create this folder, which is what the
        // refusal for a missing certificate relies on.
        mail.Environment.CertificateFolder = (FFolder / "store").string();
        return mail;
    }
};

// Follows one document mail through composing, TLS, login and transfer, then checks the envelope
// as the peer recorded it and the message as Python's parser reads it, so the composing code is
// not judged by its own reader.
TEST_F(MailSendClass, DocumentMailArrivesWithItsAttachmentsIntact) {
    TSMTPPeer peer(Server("starttls"));
    TMailSendClass mail = Dispatcher(peer);
    mail.AccountSettings.CcEMailAddresses = " Anna Berg <anna@kunde.test>, bernd@kunde.test ";
    // Spaces alone count as no reply address: NewMessage trims the text before it decides, so the
    // header must be missing altogether, not present and empty.
    mail.AccountSettings.ReplyToEMailAddress = "   ";
    // 1,052,675 bytes is an odd number, so a transfer in blocks of any even size has to end with a
    // partial block.
    const base::TMemoryStream pdf(BinaryBytes(1048576 + 4099));
    const base::TMemoryStream xml("<?xml version=\"1.0\"?>\n<rsm:CrossIndustryInvoice/>\n");
    const base::TMemoryStream other("%PDF-1.7\n.\n");
    // A line starting with a dot must be sent with a second dot, which the receiver removes. The
    // lone dot would otherwise end the message early, and "..und" would arrive with one dot too
    // few.
    const std::string body = "Sehr geehrte Frau Müller,\r\n.\r\nanbei die Rechnung.\r\n..und ein Punkt.\r\n";
    std::string text;
    ASSERT_TRUE(mail.SendMail(
        "kunde@bücher.test", "Rechnung RE-9 für Sie", body,
        {{&pdf, "RechnungRE-9.pdf"}, {&xml, "factur-x.xml"}, {&other, "Übersicht März.pdf"}}, text))
        << text;
    EXPECT_EQ(text, "Die Nachricht wurde erfolgreich versendet.");
    EXPECT_EQ(mail.MailEncoding, "utf-8");

    const auto received = peer.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].Envelope["mail_from"], "joerg@firma.test");
    // The order is part of the check: the "An" address first, then the copies as the list has
    // them. Display names and the spaces around the list are gone, and bücher.test appears in its
    // IDNA form.
    EXPECT_EQ(received[0].Envelope["rcpt_tos"],
              nlohmann::json({"kunde@xn--bcher-kva.test", "anna@kunde.test", "bernd@kunde.test"}));
    EXPECT_EQ(received[0].Envelope["mechanism"], "PLAIN");
    EXPECT_NE(received[0].Envelope["tls"], "");

    const nlohmann::json parsed = test::ReadMailWithPython(received[0].Bytes);
    const auto& headers = parsed["headers"];
    EXPECT_EQ(headers["From"], "Jörg Schmidt <joerg@firma.test>");
    EXPECT_EQ(headers["To"], "kunde@xn--bcher-kva.test");
    EXPECT_EQ(headers["Cc"], "Anna Berg <anna@kunde.test>, bernd@kunde.test");
    EXPECT_EQ(headers["Subject"], "Rechnung RE-9 für Sie");
    EXPECT_EQ(headers["X-Mailer"], "Kalvora 1.21");
    EXPECT_TRUE(headers.contains("Message-Id"));
    EXPECT_FALSE(headers.contains("Reply-To"));
    EXPECT_EQ(parsed["content_type"], "multipart/mixed");
    // Both sides lose their CRs, so the comparison covers the text and its dots but not the line
    // ends the parser hands back.
    EXPECT_EQ(Unix(parsed["text"]), Unix(body));
    ASSERT_EQ(parsed["attachments"].size(), 3u);
    const std::pair<std::string, const base::TMemoryStream*> expected[] = {
        {"RechnungRE-9.pdf", &pdf}, {"factur-x.xml", &xml}, {"Übersicht März.pdf", &other}};
    // Hashes are compared in place of contents, so a damaged attachment is reported by two short
    // strings and not by a megabyte of binary data. The size was asserted before, as the loop
    // reads three entries by index.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(parsed["attachments"][i]["filename"], expected[i].first);
        EXPECT_EQ(parsed["attachments"][i]["sha256"], test::SHA256Hex(expected[i].second->Bytes()));
    }
}

// Covers the other connection path: TLS from the first byte and a server that offers LOGIN alone.
// Without attachments the message must be a single text part, not a multipart with one member.
TEST_F(MailSendClass, TestMailGoesFromTheSenderToHimselfAsOnePart) {
    TSMTPPeer peer(Server("implicit", "LOGIN"));
    TMailSendClass mail = Dispatcher(peer, /*implicitTLS=*/true);
    // With no sender name NewMessage takes the address as the display name. An @ is not allowed in
    // an unquoted display name, hence the quotes in the From header expected below.
    mail.AccountSettings.SenderName.clear();
    mail.AccountSettings.ReplyToEMailAddress = "antwort@firma.test";
    std::string text;
    ASSERT_TRUE(mail.SendTestMail(text)) << text;
    EXPECT_EQ(text, "Die Nachricht wurde erfolgreich versendet.");
    const auto received = peer.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].Envelope["rcpt_tos"], nlohmann::json({"joerg@firma.test"}));
    EXPECT_EQ(received[0].Envelope["mechanism"], "LOGIN");
    const nlohmann::json parsed = test::ReadMailWithPython(received[0].Bytes);
    EXPECT_EQ(parsed["headers"]["Subject"], "Kalvora Test-E-Mail");
    EXPECT_EQ(parsed["headers"]["From"], "\"joerg@firma.test\" <joerg@firma.test>");
    EXPECT_EQ(parsed["headers"]["Reply-To"], "antwort@firma.test");
    EXPECT_FALSE(parsed["is_multipart"]);
    // Searched in the raw bytes, since the parsed form would not show how the header line was
    // really written. The leading CR LF ties the match to the start of a line.
    EXPECT_NE(received[0].Bytes.find("\r\nContent-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
    EXPECT_EQ(Unix(parsed["text"]), Unix(std::string(TestMailBody)));
}

// The test server speaks strict ASCII (no SMTPUTF8), as many do: a sender, copy or answer address
// with an umlaut domain travels in the domain's IDNA form, in the envelope and in the headers,
// with its local part and display name as they are.
TEST_F(MailSendClass, UmlautDomainsOfSenderAndCopiesTravelInTheirASCIIForm) {
    const base::TMemoryStream xml("<x/>\n");
    std::filesystem::create_directory(FFolder / "store");
    // The certificate names the sender in the IDNA form because SendBySMTP passes
    // message.From.Address to the signing, which NewMessage has already converted. A certificate
    // looked up under the address as typed would not match this one.
    test::TTestCertificate sender =
        test::TTestCertificate::Make(FFolder.Path(), "umlaut", "email:joerg@xn--mller-bau-q9a.test");
    test::WriteWholeFile(FFolder / "store" / "umlaut.pem",
                         test::ReadWholeFile(sender.CertificateFile) + test::ReadWholeFile(sender.KeyFile));
    const std::string from = "joerg@xn--mller-bau-q9a.test";
    struct TCase {
        const char* name;
        bool testMail;
        bool sign;
        // Expected envelope in sending order. The test mail starts with the sender's own address
        // in place of the customer's, and the account's copies receive it as well.
        nlohmann::json recipients;
    } const cases[] = {
        {"document mail", false, false, {"kunde@kunde.test", "anna@xn--bcher-kva.test", "bernd@kunde.test"}},
        {"signed document mail", false, true, {"kunde@kunde.test", "anna@xn--bcher-kva.test", "bernd@kunde.test"}},
        {"test mail", true, false, {from, "anna@xn--bcher-kva.test", "bernd@kunde.test"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSMTPPeer peer(Server("starttls"));
        TMailSendClass mail = Dispatcher(peer);
        mail.AccountSettings.SenderName = "Jörg Müller";
        // The capitals are deliberate input: the IDNA conversion lower-cases the domain, so
        // "Müller-Bau.test" and the reply address's "müller-bau.test" must end up as the same
        // xn--mller-bau-q9a.test. The display name keeps its umlauts and capitals.
        mail.AccountSettings.SenderEMailAddress = "joerg@Müller-Bau.test";
        mail.AccountSettings.CcEMailAddresses = "Anna Bär <anna@bücher.test>, bernd@kunde.test";
        mail.AccountSettings.ReplyToEMailAddress = "antwort@müller-bau.test";
        mail.AccountSettings.SignEMail = c.sign;
        std::string text;
        ASSERT_TRUE(c.testMail ? mail.SendTestMail(text)
                               : mail.SendMail("kunde@kunde.test", "Rechnung", "Hallo\r\n", {{&xml, "a.xml"}}, text))
            << text;
        const auto received = peer.Received();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].Envelope["mail_from"], from);
        EXPECT_EQ(received[0].Envelope["rcpt_tos"], c.recipients);
        const nlohmann::json headers = test::ReadMailWithPython(received[0].Bytes)["headers"];
        EXPECT_EQ(headers["From"], "Jörg Müller <" + from + ">");
        EXPECT_EQ(headers["Cc"], "Anna Bär <anna@xn--bcher-kva.test>, bernd@kunde.test");
        EXPECT_EQ(headers["Reply-To"], "antwort@xn--mller-bau-q9a.test");
        // SendTestMail copies From into To, display name included, whereas SendMail enters the
        // recipient with an empty name, so only the bare address appears.
        EXPECT_EQ(headers["To"], c.testMail ? "Jörg Müller <" + from + ">" : "kunde@kunde.test");
    }
}

// Each row changes the fixture's working account in one respect and states either the login and
// TLS version the server must have seen, or how the error text must begin. New rows can rely on
// everything they do not change being accepted by the peer.
TEST_F(MailSendClass, ConnectionAndLoginOutcomes) {
    const std::string lead = "Beim Versenden der E-Mail ist ein Fehler aufgetreten:\r\r";
    struct TCase {
        const char* name;
        std::string tls;         // the server's
        std::string mechanisms;  // offered by the server
        std::function<void(TMailSendClass&)> account;
        std::string outcome;     // "" success, else the start of the reason after the lead
        std::string mechanism;   // the login the server saw
        std::string tlsVersion;  // "" any but none, "-" none
    } cases[] = {
        {"CRAM-MD5 after STARTTLS", "starttls", "CRAM-MD5", [](auto&) {}, "", "CRAM-MD5", ""},
        {"XOAUTH2 with the app's token", "starttls", "PLAIN XOAUTH2",
         [](TMailSendClass& m) {
             m.AccountSettings.OutboxAuthVariant = base::TMailSendReceiveAuthVariants::msrAuthXOAUTH2;
             m.AccountSettings.OutboxOAuth2AppID = "app-1";
         },
         "", "XOAUTH2", ""},
        {"XOAUTH2 with a stale token", "starttls", "XOAUTH2",
         [](TMailSendClass& m) {
             m.AccountSettings.OutboxAuthVariant = base::TMailSendReceiveAuthVariants::msrAuthXOAUTH2;
             m.AccountSettings.OutboxOAuth2AppID = "app-2";
         },
         "535 5.7.8 Username and Password not accepted", "", ""},
        {"TLS at most 1.2", "implicit", "PLAIN",
         [](TMailSendClass& m) { m.Environment.TLSVersionMaximum = base::TIdOpenSSLVersion::TLSv1_2; }, "",
         "PLAIN", "TLSv1.2"},
        {"no login, no TLS", "none", "PLAIN",
         [](TMailSendClass& m) {
             // Both switches have to go off together. With the login left on, the same server
             // leads to the refusal two rows below, because name and password are not sent over an
             // unencrypted connection.
             m.AccountSettings.SMTPUseSSL = false;
             m.AccountSettings.SMTPAuth = false;
         },
         "", "", "-"},
        {"wrong password", "starttls", "PLAIN",
         [](TMailSendClass& m) { m.AccountSettings.SMTPPassword = "falsch"; },
         "535 5.7.8 Authentication credentials invalid", "", ""},
        {"login refused without TLS", "none", "PLAIN LOGIN",
         [](TMailSendClass& m) { m.AccountSettings.SMTPUseSSL = false; },
         "250 Der Server 127.0.0.1 bietet keine verschlüsselte Verbindung an. Benutzername und Passwort "
         "werden nicht "
         "unverschlüsselt gesendet",
         "", ""},
        {"STARTTLS required but not offered", "none", "PLAIN", [](auto&) {},
         "250 Der Server 127.0.0.1 bietet keine verschlüsselte Verbindung (STARTTLS) an.", "", ""},
        {"certificate not trusted", "starttls", "PLAIN",
         [](TMailSendClass& m) { m.AccountSettings.SMTPServerCertificateSHA256.clear(); },
         "220 Das Zertifikat des Servers 127.0.0.1 ist nicht vertrauenswürdig", "", ""},
        {"certificate trusted through an anchor", "starttls", "PLAIN",
         [this](TMailSendClass& m) {
             // Clearing the pinned fingerprint alone gives the refusal of the row above. Here the
             // server's own certificate is named as a trust anchor, so the send must succeed
             // without the pin.
             m.AccountSettings.SMTPServerCertificateSHA256.clear();
             m.Environment.TLSOptions.CAFile = FServer.CertificateFile.string();
         },
         "", "PLAIN", ""},
        {"a refused recipient stops the send", "starttls", "PLAIN",
         [](TMailSendClass& m) { m.AccountSettings.CcEMailAddresses = "gesperrt@kunde.test"; },
         "550 5.1.1 <gesperrt@kunde.test>: Recipient address rejected: User unknown", "", ""},
    };
    // The peer accepts only "tok-123", so the second source stands for an app whose stored token
    // the server turns down. Both objects live outside the loop because the environment holds
    // plain pointers to them.
    TFixedOAuth2Token tokens("app-1", "tok-123");
    TFixedOAuth2Token staleTokens("app-2", "abgelaufen");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new peer for each row keeps Received() free of mails from earlier rows, which the
        // counts below depend on.
        TSMTPPeer peer(Server(c.tls, c.mechanisms));
        TMailSendClass mail = Dispatcher(peer, c.tls == "implicit");
        mail.Environment.OAuth2TokenSource = &tokens;
        // Runs after the defaults are in place so that the row can override them, and before the
        // next check, which reads the app ID the row may have set.
        c.account(mail);
        if (mail.AccountSettings.OutboxOAuth2AppID == "app-2")
            mail.Environment.OAuth2TokenSource = &staleTokens;
        std::string text;
        const bool sent = mail.SendMail("kunde@kunde.test", "Rechnung", "Hallo", {}, text);
        if (c.outcome.empty()) {
            EXPECT_TRUE(sent) << text;
            const auto received = peer.Received();
            ASSERT_EQ(received.size(), 1u);
            EXPECT_EQ(received[0].Envelope["mechanism"], c.mechanism);
            // Three expectations share this field: "-" demands a connection without TLS, a version
            // such as "TLSv1.2" must match exactly, and an empty string accepts whatever version
            // was negotiated as long as there was one.
            if (c.tlsVersion == "-")
                EXPECT_EQ(received[0].Envelope["tls"], "");
            else if (!c.tlsVersion.empty())
                EXPECT_EQ(received[0].Envelope["tls"], c.tlsVersion);
            else
                EXPECT_NE(received[0].Envelope["tls"], "");
        } else {
            EXPECT_FALSE(sent);
            // Only the beginning is compared, since more may follow: for a refused recipient,
            // RefusedRecipientsText appends a sentence on where the address was entered.
            EXPECT_EQ(text.substr(0, lead.size() + c.outcome.size()), lead + c.outcome) << text;
            // In the row with the refused copy address the first recipient was acceptable, yet he
            // must not get the mail either: one refusal stops the whole send.
            EXPECT_TRUE(peer.Received().empty());
        }
    }
}

// A server that refuses a recipient stops the send; its reply stays as it came, and one sentence
// names the refused address as the user wrote it and where: the mail page's "An" field, the copy
// address of the seller's mail settings, or (for the test mail) the sender's own address.
TEST_F(MailSendClass, ARefusedRecipientIsNamedWithWhereTheUserWroteIt) {
    const std::string lead = "Beim Versenden der E-Mail ist ein Fehler aufgetreten:\r\r";
    // The closing CR LF is not part of the server's reply here; RefusedRecipientsText puts it in
    // front of each sentence it adds.
    const std::string refused = "550 5.1.1 <gesperrt@kunde.test>: Recipient address rejected: User unknown\r\n";
    const std::string copy = "ist unter „Meine Firma“ › „E-Mail-Versand“ als „Kopie an (CC)“ eingetragen.";
    // The rows pair an address with the places it was written. When it stands in both the "An"
    // field and the copy list, one sentence must join the two places with "und" and name the
    // address once. The spaces around the second row's recipient must not reach the text, as
    // RecipientOrigins trims it.
    struct TCase {
        const char* name;
        bool testMail;
        std::string to;      // of the document mail
        std::string copies;  // the account's copy addresses
        std::string sender;  // the account's address; empty: the fixture's
        std::string text;    // after the lead
    } const cases[] = {
        {"the copy address", false, "kunde@kunde.test", "anna@kunde.test, gesperrt@kunde.test", "",
         refused + "Die abgewiesene Adresse gesperrt@kunde.test " + copy},
        {"the An field", false, " gesperrt@kunde.test ", "anna@kunde.test", "",
         refused + "Die abgewiesene Adresse gesperrt@kunde.test steht im Feld „An“."},
        {"the An field and the copy address", false, "gesperrt@kunde.test", "gesperrt@kunde.test", "",
         refused + "Die abgewiesene Adresse gesperrt@kunde.test steht im Feld „An“ und " + copy},
        {"the sender's own address in the test mail", true, "", "", "gesperrt@kunde.test",
         refused +
             "Die abgewiesene Adresse gesperrt@kunde.test ist die Absenderadresse des E-Mail-Kontos unter „Meine "
             "Firma“ › „E-Mail-Versand“, an die die Test-E-Mail geht."},
        {"a copy address with an umlaut domain, as written", false, "kunde@kunde.test", "Bernd <bernd@bücher.test>",
         "",
         "550 5.1.1 <bernd@xn--bcher-kva.test>: Recipient address rejected: User unknown\r\nDie abgewiesene "
         "Adresse bernd@bücher.test " + copy},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSMTPPeer::TOptions options = Server("starttls");
        options.Refuse.push_back("bernd@xn--bcher-kva.test");
        TSMTPPeer peer(options);
        TMailSendClass mail = Dispatcher(peer);
        mail.AccountSettings.CcEMailAddresses = c.copies;
        if (!c.sender.empty()) mail.AccountSettings.SenderEMailAddress = c.sender;
        std::string text;
        EXPECT_FALSE(c.testMail ? mail.SendTestMail(text) : mail.SendMail(c.to, "Rechnung", "Hallo", {}, text));
        // Compared as a whole, unlike in the table of connection outcomes, so an extra or repeated
        // sentence fails the test too.
        EXPECT_EQ(text, lead + c.text);
        EXPECT_TRUE(peer.Received().empty());
    }
}

// A token the provider revoked before its time: the server refuses it (535), one refresh, one
// more try; a refresh that brings nothing new ends the send with the server's refusal.
class TRefreshingToken : public IOAuth2TokenSource {
public:
    explicit TRefreshingToken(std::string refreshed) : FRefreshed(std::move(refreshed)) {}
    // Counts the refresh calls, so the test can tell a single retry from a loop.
    int Refreshes = 0;
    // Knows every app, so that a send gets past the check for an unknown OAuth2 app and reaches
    // the login.
    bool HasApp(const base::TOAuth2AppID&) override { return true; }
    bool AccessToken(const base::TOAuth2AppID&, const std::string&, std::string& token, std::string&) override {
        // Differs from the one token the peer accepts, so the first login fails whatever value the
        // refresh will bring.
        token = "widerrufen";
        return true;
    }
    bool RefreshedAccessToken(const base::TOAuth2AppID&, const std::string&, std::string& token,
                              std::string& errorText) override {
        ++Refreshes;
        token = FRefreshed;
        errorText = FRefreshed.empty() ? "Token is expired or not set." : "";
        // An empty string given to the constructor stands for a refresh that failed; the error
        // text is then set as well.
        return !FRefreshed.empty();
    }

private:
    std::string FRefreshed;
};

// The three values stand for a refresh that brings a good token, one that fails, and one that
// brings another token the server refuses.
TEST_F(MailSendClass, ARefusedAccessTokenIsRefreshedOnceAndTheSendTriedOnceMore) {
    for (const std::string refreshed : {"tok-123", "", "immer-noch-falsch"}) {
        SCOPED_TRACE(refreshed);
        TSMTPPeer peer(Server("starttls", "XOAUTH2"));
        TMailSendClass mail = Dispatcher(peer);
        mail.AccountSettings.OutboxAuthVariant = base::TMailSendReceiveAuthVariants::msrAuthXOAUTH2;
        mail.AccountSettings.OutboxOAuth2AppID = "app-1";
        TRefreshingToken tokens(refreshed);
        mail.Environment.OAuth2TokenSource = &tokens;
        std::string text;
        const bool sent = mail.SendMail("kunde@kunde.test", "Rechnung", "Hallo", {}, text);
        // Must be one in all three rounds. For "immer-noch-falsch" this shows that the second
        // refusal does not set off another refresh.
        EXPECT_EQ(tokens.Refreshes, 1);
        EXPECT_EQ(sent, refreshed == "tok-123") << text;
        EXPECT_EQ(peer.Received().size(), sent ? 1u : 0u);
        if (!sent) {
            // The user must see the server's reply even when the refresh failed with a message of
            // its own.
            EXPECT_NE(text.find("535 5.7.8"), std::string::npos) << text;
        }
    }
}

// Every row must fail inside the program. The checks come in stages: line breaks first, then the
// copy list, then the envelope addresses, and last what the send itself needs, such as the OAuth2
// app or the signing certificate. A single peer serves all rows because none may reach it.
TEST_F(MailSendClass, RefusalsBeforeAnyConnection) {
    TSMTPPeer peer(Server("starttls"));
    const base::TMemoryStream pdf("%PDF");
    struct TCase {
        const char* name;
        // Receives the dispatcher, the recipient, the subject and the attachment name by
        // reference, so a row can spoil any one of them.
        std::function<void(TMailSendClass&, std::string&, std::string&, std::string&)> change;
        std::string reason;
    } cases[] = {
        {"OAuth2 app unknown",
         [](TMailSendClass& m, auto&, auto&, auto&) {
             m.AccountSettings.OutboxAuthVariant = base::TMailSendReceiveAuthVariants::msrAuthXOAUTH2;
             m.AccountSettings.OutboxOAuth2AppID = "unbekannt";
         },
         "Die OAuth2 App wurde nicht gefunden. Legen Sie eine andere OAuth2 App fest."},
        {"no certificate for the sender",
         [](TMailSendClass& m, auto&, auto&, auto&) { m.AccountSettings.SignEMail = true; },
         "No valid certificate for \"from address\" found."},
        {"line break in the subject",
         [](auto&, std::string&, std::string& subject, auto&) { subject += "\r\nBcc: x@y.de"; },
         "Das Feld „Betreff“ enthält einen Zeilenumbruch; die E-Mail wurde nicht versendet."},
        {"line break in the recipient",
         [](auto&, std::string& to, auto&, auto&) { to += "\nRCPT TO:<x@y.de>"; },
         "Das Feld „An“ enthält einen Zeilenumbruch; die E-Mail wurde nicht versendet."},
        {"line break in the sender name",
         [](TMailSendClass& m, auto&, auto&, auto&) { m.AccountSettings.SenderName = "Jörg\rX-Evil: 1"; },
         "Das Feld „Absendername“ enthält einen Zeilenumbruch; die E-Mail wurde nicht versendet."},
        {"copy addresses without a separator and a word without an address",
         [](TMailSendClass& m, auto&, auto&, auto&) {
             // Splitting at comma and semicolon gives three parts. The first holds two addresses
             // and the second none, so both are named in the plural sentence; the valid third does
             // not rescue the send, as the list goes out in full or not at all.
             m.AccountSettings.CcEMailAddresses =
                 "anna@kunde.test bernd@kunde.test; Buchhaltung, c@kunde.test";
         },
         "Im Feld „Kopie an (CC)“ unter „Meine Firma“ › „E-Mail-Versand“ sind „anna@kunde.test "
         "bernd@kunde.test“ und „Buchhaltung“ keine einzelnen E-Mail-Adressen; wer darin steht, erhielte "
         "keine Kopie. Schreiben Sie jede Adresse für sich, getrennt durch Komma oder Semikolon. Die E-Mail "
         "wurde nicht versendet."},
        {"a quote in the recipient that no second one closes",
         [](auto&, std::string& to, auto&, auto&) { to = "anna\"@kunde.test"; },
         "Die E-Mail-Adresse „anna\"@kunde.test“ ist ungültig: Sie enthält ein Anführungszeichen; "
         "Anführungszeichen sind nur paarweise um den ganzen Teil vor dem @ möglich. Die E-Mail wurde nicht "
         "versendet."},
        {"a quote in the copy addresses that no second one closes",
         [](TMailSendClass& m, auto&, auto&, auto&) {
             // The unclosed quote must not swallow the separators behind it: only the first part
             // is reported, and the two addresses after it are still read as parts of their own.
             m.AccountSettings.CcEMailAddresses = "anna@kunde.test\", bernd@kunde.test; carl@kunde.test";
         },
         "Im Feld „Kopie an (CC)“ unter „Meine Firma“ › „E-Mail-Versand“ ist „anna@kunde.test\"“ keine "
         "einzelne E-Mail-Adresse; wer darin steht, erhielte keine Kopie. Schreiben Sie jede Adresse für sich, "
         "getrennt durch Komma oder Semikolon. Die E-Mail wurde nicht versendet."},
        {"a copy address that no envelope can carry",
         [](TMailSendClass& m, auto&, auto&, auto&) {
             // As a list entry this is one address, since quotes allow a space before the @. It
             // fails the later question whether an envelope can carry it, which has a different
             // reason text.
             m.AccountSettings.CcEMailAddresses = "anna@kunde.test; \"anna maria\"@kunde.test";
         },
         "Im Feld „Kopie an (CC)“ unter „Meine Firma“ › „E-Mail-Versand“ ist die E-Mail-Adresse „\"anna "
         "maria\"@kunde.test“ ungültig: Sie ist leer oder enthält <, >, Leerzeichen oder Steuerzeichen. Die "
         "E-Mail wurde nicht versendet."},
        {"line break in an attachment name",
         [](auto&, auto&, auto&, std::string& name) { name = "a.pdf\r\nX: y"; },
         "Das Feld „Dateiname des Anhangs“ enthält einen Zeilenumbruch; die E-Mail wurde nicht versendet."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMailSendClass mail = Dispatcher(peer);
        // All four values start out acceptable, so the refusal can come only from what the row
        // changes.
        std::string to = "kunde@kunde.test", subject = "Rechnung", attachmentName = "RechnungRE-9.pdf", text;
        c.change(mail, to, subject, attachmentName);
        EXPECT_FALSE(mail.SendMail(to, subject, "Hallo", {{&pdf, attachmentName}}, text));
        EXPECT_EQ(text, "Beim Versenden der E-Mail ist ein Fehler aufgetreten:\r\r" + c.reason);
    }
    // Checked once after the loop, so it covers every row, including the one where signing fails.
    EXPECT_EQ(peer.Connections(), 0);
}

// Checks the signature on the bytes the server received, with the openssl tool as an independent
// judge. Any change between signing and arrival, such as a dot left doubled or a line end
// rewritten, would break the verification.
TEST_F(MailSendClass, SignedMailVerifiesAsReceived) {
    std::filesystem::create_directory(FFolder / "store");
    // One PEM file holds certificate and private key together, in the folder Dispatcher named;
    // signing needs both.
    test::WriteWholeFile(FFolder / "store" / "joerg.pem",
                         test::ReadWholeFile(FSender.CertificateFile) + test::ReadWholeFile(FSender.KeyFile));
    TSMTPPeer peer(Server("starttls"));
    TMailSendClass mail = Dispatcher(peer);
    mail.AccountSettings.SignEMail = true;
    const base::TMemoryStream xml("<x/>\n");
    std::string text;
    ASSERT_TRUE(mail.SendMail("kunde@kunde.test", "Signiert", "Hallo\r\n.Punkt am Anfang\r\n",
                              {{&xml, "factur-x.xml"}}, text))
        << text;
    const auto received = peer.Received();
    ASSERT_EQ(received.size(), 1u);
    test::WriteWholeFile(FFolder / "received.eml", received[0].Bytes);
    // The sender's certificate serves as its own trust anchor through -CAfile. The verified
    // content goes to a separate file, so the next check reads what the signature covers and not
    // the outer message.
    const test::TToolRun verified = test::RunTool(
        "openssl", "smime -verify -in '" + (FFolder / "received.eml").string() + "' -CAfile '" +
                       FSender.CertificateFile.string() + "' -out '" + (FFolder / "content").string() + "'");
    EXPECT_EQ(verified.ExitCode, 0);
    // Exactly one dot after the line break: the second one, added for the transfer, has been
    // removed again by the receiver.
    EXPECT_NE(test::ReadWholeFile(FFolder / "content").find("\r\n.Punkt am Anfang\r\n"), std::string::npos);
    const nlohmann::json parsed = test::ReadMailWithPython(received[0].Bytes);
    EXPECT_EQ(parsed["content_type"], "multipart/signed");
    // The unsigned document mail carries this header, so the two paths differ here on purpose of
    // the check; the subject must still be readable on the outside.
    EXPECT_FALSE(parsed["headers"].contains("X-Mailer"));
    EXPECT_EQ(parsed["headers"]["Subject"], "Signiert");
    ASSERT_EQ(parsed["attachments"].size(), 2u);  // the XML and the signature
    EXPECT_EQ(parsed["attachments"][0]["sha256"], test::SHA256Hex(xml.Bytes()));
}

// Records what the dispatcher hands to Outlook.
class TRecordingOutlook : public IOutlookTransport {
public:
    // The answer the next calls give: 0 means sent, and any other value makes the dispatcher
    // report the status text as the reason.
    int Result = 0;
    std::vector<std::pair<std::string, std::string>> Files;  // view name, bytes
    std::vector<std::string> Paths;
    TOutlookMail Mail;
    int SendMail(const TOutlookMail& mail, std::string& status) override {
        // Only the text fields of this copy may be used after the call. Its Attachments pointer
        // leads to a list local to SendThroughOutlook, which is gone once the send returns.
        Mail = mail;
        // Attachments is null for a mail without any, as the test mail is, hence the check in the
        // loop condition.
        for (int i = 0; mail.Attachments && i < mail.Attachments->Count(); ++i) {
            Paths.push_back(mail.Attachments->GetFileName(i));
            // The contents must be read during the call, because the dispatcher deletes its
            // temporary files as soon as the transport has answered.
            Files.push_back({mail.Attachments->GetViewNameOrFileName(i), test::ReadWholeFile(Paths.back())});
        }
        if (Result != 0) status = "Outlook meldet Fehler 5";
        return Result;
    }
};

TEST_F(MailSendClass, OutlookTransport) {
    const std::string lead = "Beim Versenden der E-Mail ist ein Fehler aufgetreten:\r\r";
    // Built without the fixture's Dispatcher: the Outlook path needs neither server nor login,
    // only the sender's address.
    TMailSendClass mail;
    mail.AccountSettings.useOutlook = true;
    mail.AccountSettings.SenderEMailAddress = "joerg@firma.test";
    std::string text;
    // With no transport in the environment the dispatcher falls back on TOutlookNotInstalled,
    // whose failure must reach the user like any other, behind the usual lead.
    EXPECT_FALSE(mail.SendTestMail(text));
    // rfind with position 0 can match only at the very start, so this tests the beginning of the
    // text and leaves the rest open.
    EXPECT_EQ(text.rfind(lead + "Kann Microsoft Outlook nicht ansteuern. Outlook is NULL/NIL\r\n", 0), 0u)
        << text;

    TRecordingOutlook outlook;
    mail.Environment.Outlook = &outlook;
    EXPECT_TRUE(mail.SendTestMail(text));
    EXPECT_EQ(text,
              "Die Nachricht wurde erfolgreich versendet. Prüfen Sie das Postfach joerg@firma.test auf den "
              "Eingang der E-Mail.");
    EXPECT_EQ(outlook.Mail.eTo, "joerg@firma.test");
    EXPECT_EQ(outlook.Mail.eSubject, "Kalvora Test-E-Mail");

    const base::TMemoryStream pdf("%PDF-1.7 Rechnung");
    // The success and the failure run through the same checks, as the attachments must be handed
    // over, and cleaned up, in both.
    for (int result : {0, 5}) {
        outlook.Result = result;
        // The recorder appends on each call, so without clearing, the second round would find two
        // files and look at the first round's path.
        outlook.Paths.clear();
        outlook.Files.clear();
        const bool sent =
            mail.SendMail("kunde@kunde.test", "Rechnung", "Hallo", {{&pdf, "RechnungRE-9.pdf"}}, text);
        EXPECT_EQ(sent, result == 0);
        EXPECT_EQ(text, result == 0 ? std::string(MailSentText) : lead + "Outlook meldet Fehler 5");
        ASSERT_EQ(outlook.Files.size(), 1u);
        EXPECT_EQ(outlook.Files[0], std::make_pair(std::string("RechnungRE-9.pdf"), pdf.Bytes()));
        // The path was valid while the recorder read it. It must be gone after a failed send too,
        // since the removal comes after the try block and does not depend on the result.
        EXPECT_FALSE(std::filesystem::exists(outlook.Paths[0]));
    }
}

}  // namespace
}  // namespace kv::mail
