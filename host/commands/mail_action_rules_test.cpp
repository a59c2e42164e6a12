// Tests of the rules of the two mail actions: what goes into each mail and what the page is told.
#include "host/commands/mail_action_rules.h"

#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/exceptions.h"
#include "base/url_encoding.h"
#include "mail/mail_send_class.h"
#include "mail/smtp_send.h"
#include "tests/support/mail_peers.h"

namespace kv::host {
namespace {

// The success text the mail code hands back through SendMail and SendTestMail. The same wording
// reaches the page in two ways: as the argument of MailSent for a document, and in a "success"
// popup for the test mail.
const std::string Sent = "Die Nachricht wurde erfolgreich versendet.";
// Written out in full because the function that builds it is local to mail_action_rules.cpp. The
// comparison is character by character, so a change to the overlay's options or wording there has
// to be repeated here.
const std::string Block1 =
    "$.blockUI({ fadeIn:700, centerY: true, css: { backgroundColor: \"#FFFFFF\", color: \"#007fff\"}, "
    "message: "
    "\"<h1><img src=\\\"images/loading.gif\\\" /> Die E-Mail-Anhänge werden erstellt...</h1><p>&nbsp;</p>\" "
    "});";
// The second cover. SendMailAction sends it in one script behind "$.unblockUI();", so the tests
// expect that prefix joined to this text and not a script of its own.
const std::string Block2 =
    "$.blockUI({ fadeIn:700, centerY: true, css: { backgroundColor: \"#FFFFFF\", color: \"#007fff\"}, "
    "message: "
    "\"<h1><img src=\\\"images/loading.gif\\\" /> Die E-Mail wird zusammengestellt und "
    "versendet...</h1><p>&nbsp;"
    "</p>\" });";

// The main window's part, with made-up documents; the mail goes to a real server.
class TFakeHost : public IMailActionHost {
public:
    // The account as plain JSON text. GetSellerSetting hands it out in base64, the form
    // SendMailAction decodes; TestEMailAction receives it as it stands.
    std::string Account;
    // When not empty, printing throws an exception with this text, which is how a test breaks
    // SendMailAction off while the attachments are being made.
    std::string FailPrinting;
    // Every script in the order it was run, so back() is the last thing the page was told by the
    // action.
    std::vector<std::string> Scripts;
    // Holds prints and template saves only. Stored XML, seen documents and sign-ins have lists of
    // their own, so an empty Calls says nothing about those.
    std::vector<std::string> Calls;
    // One entry per SetDocumentAsXML call, as "42 <xml .../>", in call order. The order matters
    // because a later call stands for the XML that finally remains with the document.
    std::vector<std::string> StoredXML;
    std::vector<std::int64_t> Seen;
    std::vector<std::string> SignIns;
    // Empty lets the sign-in succeed; otherwise it is the reason given for refusing it.
    std::string SignInRefusal;
    // What the program's mail environment would give, and its memory of delivered recipients.
    mail::TMailSendEnvironment Environment;
    // Kept in the host because SendMailAction builds a new TMailSendClass on each call: a repeat
    // can leave out earlier recipients only if this memory outlives the single mail. Each test
    // starts with a fresh host and so with an empty memory.
    mail::TDeliveredRecipients Delivered;

    // The account's "Kopie an (CC)", as the settings page stores it.
    void SetCopies(const std::string& copies) {
        // Account must already hold valid JSON, which SetUp provides; an empty text would make
        // parse throw. Only the CC field changes, and an earlier value is replaced, not extended.
        nlohmann::json account = nlohmann::json::parse(Account);
        account["CcEMailAddresses"] = copies;
        Account = account.dump();
    }
    void RunScript(const std::string& script) override { Scripts.push_back(script); }
    // The call is noted before the possible throw, so a failed print is counted as well.
    std::string PrintDocumentPDF(const std::string& id) override {
        Calls.push_back("print " + id);
        if (!FailPrinting.empty()) throw base::Exception(FailPrinting);
        return "%PDF-1.7 Dokument " + id;
    }
    std::string CreateEInvoiceXML(const std::string& profile, const std::string& id) override {
        return "<xml profile=\"" + profile + "\" id=\"" + id + "\"/>";
    }
    // Appends to the printed text, so the bytes show both what they were made from and for which
    // profile: "%PDF-1.7 Dokument 42 hybrid EN16931". The profile has to stay the last word, since
    // XMLFromPDF reads it from there.
    std::string CreateEInvoicePDF(const std::string& profile, const std::string&,
                                  const std::string& pdf) override {
        return pdf + " hybrid " + profile;
    }
    std::string XMLFromPDF(const std::string& pdf) override {
        // Takes what follows the last space: "... hybrid EN16931" becomes "<embedded EN16931/>".
        // On a signed PDF the last word would be the signature settings, so the expected results
        // also prove that the XML is taken out before signing.
        return "<embedded " + pdf.substr(pdf.rfind(' ') + 1) + "/>";
    }
    std::string SignPDF(const std::string& pdf, const std::string& settings) override {
        // Decodes the setting that GetSellerSetting encoded. The readable JSON at the end of an
        // attachment thus proves that the action passed the stored text on unchanged.
        return pdf + " signiert " + base::Base64Decode(settings);
    }
    std::string GetSellerSetting(const std::string& name) override {
        if (name == "CompanyEMailSettings") return base::Base64Encode(Account);
        if (name == "CompanyPDFSignature") return base::Base64Encode("{\"Sign\":true}");
        return "";
    }
    void SaveMailTemplate(const std::string& type, const std::string& state,
                          const std::string& text) override {
        Calls.push_back("template " + type + "/" + state + "/" + text);
    }
    void SetDocumentAsXML(std::int64_t id, const std::string& xml) override {
        StoredXML.push_back(std::to_string(id) + " " + xml);
    }
    void SetDocumentSeen(std::int64_t id) override { Seen.push_back(id); }
    // Depends on the number alone, so a document's source stays the same for a whole test.
    // Differences between two mails of one document then come from their recipients, texts or
    // attachments.
    std::string DocumentSource(std::int64_t id) override { return "Dokument " + std::to_string(id); }
    // Notes the sender before answering, so refused sign-ins are counted too. An empty refusal
    // gives true and clears errorText.
    bool SignInMailAccount(const base::TAccountSettings& account, std::string& errorText) override {
        SignIns.push_back(account.SenderEMailAddress);
        errorText = SignInRefusal;
        return SignInRefusal.empty();
    }
    // The order counts: assigning Environment replaces the whole structure, so the pointer set
    // before it would be lost. The mail only points to Delivered, which works because the action's
    // mail object ends before the host does.
    void PrepareMailSend(mail::TMailSendClass& mail) override {
        mail.Environment = Environment;
        mail.Environment.Delivered = &Delivered;
    }
};

// Sends through a mail server on this machine that demands STARTTLS and a login, so the tests
// check what really arrived, not just which calls were made.
class MailActions : public ::testing::Test {
protected:
    // Static because it runs while the fixture's members are still being initialised. The options
    // keep only the certificate's address, so the certificate must live at least as long as the
    // server using it.
    static test::TSMTPPeer::TOptions ServerOptions(const test::TTestCertificate& certificate) {
        test::TSMTPPeer::TOptions options;
        options.TLS = "starttls";
        options.User = "joerg";
        options.Password = "geheim";
        options.Mechanisms = "PLAIN";
        // The one address the server turns away, for the test of a failed delivery.
        options.Refuse = {"gesperrt@kunde.test"};
        options.Certificate = &certificate;
        return options;
    }

    // The order of these members is needed: the certificate is made inside the folder, and the
    // server is started with the certificate. C++ initialises them in this order and destroys them
    // in reverse.
    test::TTempDir FFolder;
    test::TTestCertificate FServer = test::TTestCertificate::Make(FFolder.Path(), "server", "IP:127.0.0.1");
    test::TSMTPPeer FPeer{ServerOptions(FServer)};
    TFakeHost FHost;

    // The account can only be written once the server is up, as it carries the server's port and
    // the SHA-256 of the certificate made for this test. User name and password must match
    // ServerOptions.
    void SetUp() override {
        FHost.Account =
            nlohmann::json{{"SenderName", "Jörg Schmidt"}, {"SenderEMailAddress", "joerg@firma.test"},
                           {"SMTPServer", "127.0.0.1"},    {"SMTPPort", FPeer.Port()},
                           {"SMTPUseSSL", true},           {"SMTPAuth", true},
                           {"SMTPUsername", "joerg"},      {"SMTPPassword", "geheim"},
                           {"OutboxAuthVariant", "0"},     {"SMTPServerCertificateSHA256", FServer.SHA256}}
                .dump();
    }

    // The page's query: the form's fields URL-encoded, flags as the page sends them.
    static std::string Query(const std::vector<std::pair<std::string, std::string>>& fields) {
        // The loop tells the first field by the "?" at the end: {"ID","42"}, {"pdf","true"} gives
        // "mail.php?ID=42&pdf=true". A field with an empty value ends in "=", so the next one
        // still gets its "&".
        std::string query = "mail.php?";
        for (const auto& [name, value] : fields)
            query += (query.back() == '?' ? "" : "&") + name + "=" + base::URLEncodeText(value);
        return query;
    }
    // The bare query, as the mail page posts it after "SendMail: ".
    static std::string PageQuery(const std::vector<std::pair<std::string, std::string>>& fields) {
        // Cuts off the nine characters up to and including the "?", leaving
        // "ID=7&DocumentType=...". This takes the branch of QueryParameters that has to put the
        // "?" in itself.
        return Query(fields).substr(std::string("mail.php?").size());
    }
};

// Sets all five attachment flags at once, which shows the order in which the XML is stored, how
// the PDFs build on each other and which of the files are signed.
TEST_F(MailActions, InvoiceWithEveryAttachment) {
    SendMailAction(FHost, Query({{"ID", "42"},
                                 {"DocumentType", "Invoice"},
                                 {"DocumentState", "Open"},
                                 {"DocumentNumber", "RE-9"},
                                 {"pdf", "true"},
                                 {"pdfxmlEN16931", "true"},
                                 {"pdfxmlXRechnung3", "true"},
                                 {"xmlEN16931", "true"},
                                 {"xmlXRechnung3", "true"},
                                 {"To", "kunde@kunde.test"},
                                 {"Subject", "Rechnung RE-9"},
                                 {"Mailbody", "Hallo"}}));
    // The page is never uncovered while the mail is on its way: each change of the cover is one script.
    EXPECT_EQ(FHost.Scripts, (std::vector<std::string>{Block1, "$.unblockUI();" + Block2,
                                                       "$.unblockUI();MailSent(\"" + Sent + "\")"}));
    // One print serves three attachments: the ordinary PDF and both hybrids are made from the same
    // bytes.
    EXPECT_EQ(FHost.Calls, std::vector<std::string>{"print 42"});
    // The XML stored last is the one embedded in the last hybrid PDF.
    EXPECT_EQ(FHost.StoredXML,
              (std::vector<std::string>{"42 <xml profile=\"EN16931\" id=\"42\"/>",
                                        "42 <xml profile=\"XRechnung3\" id=\"42\"/>",
                                        "42 <embedded EN16931/>", "42 <embedded XRechnung3/>"}));
    EXPECT_EQ(FHost.Seen, std::vector<std::int64_t>{42});

    const auto received = FPeer.Received();
    // Stops the test here when the count is wrong, because received[0] is read next.
    ASSERT_EQ(received.size(), 1u);
    const nlohmann::json parsed = test::ReadMailWithPython(received[0].Bytes);
    // Expected at the end of the three PDFs and missing from the two XML files, since only PDF
    // attachments pass through SignPDF.
    const std::string sign = " signiert {\"Sign\":true}";
    // Listed in the order of the attach calls. The type "Invoice" gives "Rechnung", followed
    // directly by the number: "ZUGFeRD" + "Rechnung" + "RE-9" + ".pdf". The XML files have fixed
    // names without the number.
    const std::pair<std::string, std::string> expected[] = {
        {"RechnungRE-9.pdf", "%PDF-1.7 Dokument 42" + sign},
        {"ZUGFeRDRechnungRE-9.pdf", "%PDF-1.7 Dokument 42 hybrid EN16931" + sign},
        {"XRechnungRE-9.pdf", "%PDF-1.7 Dokument 42 hybrid XRechnung3" + sign},
        {"factur-x.xml", "<xml profile=\"EN16931\" id=\"42\"/>"},
        {"xrechnung.xml", "<xml profile=\"XRechnung3\" id=\"42\"/>"},
    };
    ASSERT_EQ(parsed["attachments"].size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(parsed["attachments"][i]["filename"], expected[i].first);
        EXPECT_EQ(parsed["attachments"][i]["sha256"], test::SHA256Hex(expected[i].second))
            << expected[i].first;
    }
}

// Covers the choices that must do nothing: a flag counts only when it is exactly "true", so "TRUE"
// creates no XML, and saveAsTemplate with an empty template must not overwrite the stored one.
TEST_F(MailActions, OfferWithoutAttachmentsPrintsNothingAndKeepsThePagesCharacters) {
    SendMailAction(FHost, Query({{"ID", "7"},
                                 {"DocumentType", "Offer"},
                                 {"DocumentNumber", "AN-1"},
                                 {"pdf", "false"},
                                 {"xmlEN16931", "TRUE"},
                                 {"saveAsTemplate", "true"},
                                 {"DocumentTemplate", ""},
                                 {"To", "einkauf&verkauf@kunde.test"},
                                 {"Subject", "Angebot \"Müller & Söhne\""},
                                 {"Mailbody", "Grüße <Ihr Team>\r\n"}}));
    EXPECT_TRUE(FHost.Calls.empty());  // no PDF printed, no template changed
    EXPECT_TRUE(FHost.StoredXML.empty());
    const auto received = FPeer.Received();
    ASSERT_EQ(received.size(), 1u);
    const nlohmann::json parsed = test::ReadMailWithPython(received[0].Bytes);
    // With no attachment the message is a plain text mail and not a container of parts.
    EXPECT_FALSE(parsed["is_multipart"]);
    // The request cleaning turns quotes and "&" into entities; this holds only because
    // SendMailAction decodes the subject again before sending.
    EXPECT_EQ(parsed["headers"]["Subject"], "Angebot \"Müller & Söhne\"");
    EXPECT_EQ(parsed["text"], "Grüße <Ihr Team>\r\n");
    // The address reaches envelope and header as typed, not as the request cleaning wrote it.
    EXPECT_EQ(received[0].Envelope["rcpt_tos"], nlohmann::json::array({"einkauf&verkauf@kunde.test"}));
    EXPECT_EQ(parsed["headers"]["To"], "einkauf&verkauf@kunde.test");
    // The last of the three is a type the function does not know: anything but "Offer" and
    // "CreditNote" falls back to "Rechnung".
    EXPECT_EQ(DocumentTypeName("CreditNote") + DocumentTypeName("Offer") + DocumentTypeName("Reminder"),
              "GutschriftAngebotRechnung");
}

// The only test of this fixture that uses the bare query. The right recipient at the end shows
// that the fields are found without a "?" in the query.
TEST_F(MailActions, TemplateIsStoredWhenAsked) {
    SendMailAction(FHost, PageQuery({{"ID", "7"},
                                 {"DocumentType", "Invoice"},
                                 {"DocumentState", "Reminder1"},
                                 {"saveAsTemplate", "true"},
                                 {"DocumentTemplate", "Bitte zahlen"},
                                 {"To", "kunde@kunde.test"},
                                 {"Subject", "x"},
                                 {"Mailbody", "y"}}));
    EXPECT_EQ(FHost.Calls, std::vector<std::string>{"template Invoice/Reminder1/Bitte zahlen"});
    EXPECT_EQ(FHost.Seen, std::vector<std::int64_t>{7});
    ASSERT_EQ(FPeer.Received().size(), 1u);
    EXPECT_EQ(FPeer.Received()[0].Envelope["rcpt_tos"], nlohmann::json::array({"kunde@kunde.test"}));
}

// Two kinds of failure: a mail the server refuses makes SendMail return false, so the action shows
// the popup and returns normally; an exception while attachments are made shows the popup and is
// then thrown on to the caller.
TEST_F(MailActions, FailuresShowTheirTextAndLeaveTheDocumentUnseen) {
    SendMailAction(FHost,
                   Query({{"ID", "42"}, {"To", "gesperrt@kunde.test"}, {"Subject", "x"}, {"Mailbody", "y"}}));
    ASSERT_FALSE(FHost.Scripts.empty());
    // The doubled backslashes are meant: the script contains a backslash and an "n", the
    // JavaScript form of a line break, not a line break itself.
    EXPECT_EQ(FHost.Scripts.back(),
              "$.unblockUI();ShowMessagePopup(\"Beim Versenden der E-Mail ist ein Fehler "
              "aufgetreten:\\n\\n550 5.1.1 "
              "<gesperrt@kunde.test>: Recipient address rejected: User unknown\\nDie abgewiesene Adresse "
              "gesperrt@kunde.test steht im Feld „An“.\", \"error\");");
    EXPECT_TRUE(FHost.Seen.empty());

    // Emptied so that back() below can only be a script of the second run.
    FHost.Scripts.clear();
    FHost.FailPrinting = "Der Drucker ist aus.";
    EXPECT_THROW(SendMailAction(FHost, Query({{"ID", "42"}, {"pdf", "true"}, {"To", "kunde@kunde.test"}})),
                 base::Exception);
    // The two spaces after "Fehler:" belong to the action's own text.
    EXPECT_EQ(FHost.Scripts.back(),
              "$.unblockUI();ShowMessagePopup(\"Die E-Mail-Erstellung ist fehlgeschlagen, Fehler:  Der "
              "Drucker ist aus.\", "
              "\"error\");");
    // Covers both runs: the first lost its only recipient at the server, the second broke off
    // before a mail was put together.
    EXPECT_TRUE(FPeer.Received().empty());
    EXPECT_TRUE(FHost.Seen.empty());
}

TEST_F(MailActions, TestMail) {
    TestEMailAction(FHost, FHost.Account);
    EXPECT_EQ(FHost.Scripts.back(), "$.unblockUI();ShowMessagePopup(\"" + Sent + "\", \"success\");");
    ASSERT_EQ(FPeer.Received().size(), 1u);

    // A changed copy goes in as the argument, so the account in FHost keeps its correct password
    // for the last part of the test.
    nlohmann::json wrong = nlohmann::json::parse(FHost.Account);
    wrong["SMTPPassword"] = "falsch";
    TestEMailAction(FHost, wrong.dump());
    EXPECT_EQ(FHost.Scripts.back(),
              "$.unblockUI();ShowMessagePopup(\"Beim Versenden der E-Mail ist ein Fehler "
              "aufgetreten:\\n\\n535 5.7.8 "
              "Authentication credentials invalid\", \"error\");");

    // A sign-in that does not succeed sends nothing and says why.
    FHost.SignInRefusal = "Die Anmeldung wurde abgebrochen.";
    // The refusal makes the action return before PrepareMailSend. It is no exception, yet the
    // popup has the same opening as a failed send, because MailErrorText is put around the reason.
    TestEMailAction(FHost, FHost.Account);
    EXPECT_EQ(FHost.Scripts.back(),
              "$.unblockUI();ShowMessagePopup(\"Beim Versenden der E-Mail ist ein Fehler "
              "aufgetreten:\\n\\nDie Anmeldung wurde abgebrochen.\", \"error\");");
    // Three entries, one per call: the host is asked to sign in before every test mail, also
    // before the one with the wrong password.
    EXPECT_EQ(FHost.SignIns, std::vector<std::string>(3, "joerg@firma.test"));
    // Still only the mail from the first call.
    EXPECT_EQ(FPeer.Received().size(), 1u);
}

// "Kopie an (CC)" as users of German mail programs write it: a ";" parts addresses as a "," does,
// and every address gets the mail. A list with a part that is no single address (a group, which a
// mail carries as no recipient, or an address in a comment) sends nothing, the test mail neither,
// and says which part.
TEST_F(MailActions, EveryCopyAddressGetsTheMailOrNothingIsSent) {
    // One query serves all cases, because the copy addresses come from the seller's account and
    // not from the page.
    const std::string query =
        Query({{"ID", "42"}, {"To", "kunde@kunde.test"}, {"Subject", "x"}, {"Mailbody", "y"}});
    struct TCase {
        const char* copies;
        nlohmann::json recipients;
        std::string header;
    } const cases[] = {
        {"c@kunde.test; d@kunde.test",
         {"kunde@kunde.test", "c@kunde.test", "d@kunde.test"},
         "c@kunde.test, d@kunde.test"},
        {"c@kunde.test; d@kunde.test, e@kunde.test",
         {"kunde@kunde.test", "c@kunde.test", "d@kunde.test", "e@kunde.test"},
         "c@kunde.test, d@kunde.test, e@kunde.test"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.copies);
        FHost.SetCopies(c.copies);
        // The server keeps all messages of the test, so each round compares with the count before
        // it.
        const std::size_t before = FPeer.Received().size();
        SendMailAction(FHost, query);
        EXPECT_EQ(FHost.Scripts.back(), "$.unblockUI();MailSent(\"" + Sent + "\")");
        const auto received = FPeer.Received();
        ASSERT_EQ(received.size(), before + 1);
        // The envelope decides who gets the mail, the header only what is displayed. Both are
        // checked: the envelope lists "To" first and then the copies, and the header joins the
        // copies with commas even where a semicolon was typed.
        EXPECT_EQ(received.back().Envelope["rcpt_tos"], c.recipients);
        EXPECT_EQ(test::ReadMailWithPython(received.back().Bytes)["headers"]["Cc"], c.header);
    }

    // The comment's address would become the display name of c's copy, and d would get none. A
    // quote that is never closed would run over the rest of the list: anna alone would get a copy.
    struct TRefusal {
        const char* copies;
        // Runs from the verb to the noun because the sentence changes with the number of bad
        // parts: "ist ... keine einzelne E-Mail-Adresse" for one, "sind ... und ... keine
        // einzelnen E-Mail-Adressen" for two.
        std::string named;  // as the page shows it, its quotes escaped
    } const refusals[] = {
        {"c@kunde.test; Buchhaltung: d@kunde.test, e@kunde.test;",
         "ist „Buchhaltung: d@kunde.test, e@kunde.test;“ keine einzelne E-Mail-Adresse"},
        {"c@kunde.test (d@kunde.test)", "ist „c@kunde.test (d@kunde.test)“ keine einzelne E-Mail-Adresse"},
        {"anna@kunde.test\", bernd@kunde.test; carl@kunde.test",
         "ist „anna@kunde.test\\\"“ keine einzelne E-Mail-Adresse"},
        {"a@b\"x, c@kunde.test (d@kunde.test)",
         "sind „a@b\\\"x“ und „c@kunde.test (d@kunde.test)“ keine einzelnen E-Mail-Adressen"},
    };
    // Taken after the successful sends, so that the comparison after the loop shows the refused
    // lists did not even open a connection.
    const int connections = FPeer.Connections();
    for (const TRefusal& r : refusals) {
        SCOPED_TRACE(r.copies);
        // The successful sends above marked document 42 as seen; without this the check below
        // would find those entries.
        FHost.Seen.clear();
        FHost.SetCopies(r.copies);
        const std::string refusal =
            "$.unblockUI();ShowMessagePopup(\"Beim Versenden der E-Mail ist ein Fehler aufgetreten:\\n\\nIm "
            "Feld „Kopie an (CC)“ unter „Meine Firma“ › „E-Mail-Versand“ " +
            r.named +
            "; wer darin steht, erhielte keine Kopie. Schreiben Sie jede "
            "Adresse für sich, getrennt durch Komma oder Semikolon. Die E-Mail wurde nicht versendet.\", "
            "\"error\");";
        SendMailAction(FHost, query);
        EXPECT_EQ(FHost.Scripts.back(), refusal);
        EXPECT_TRUE(FHost.Seen.empty());
        // The test mail uses the same account and must refuse with the very same popup.
        TestEMailAction(FHost, FHost.Account);
        EXPECT_EQ(FHost.Scripts.back(), refusal);
    }
    EXPECT_EQ(FPeer.Connections(), connections);
    // The two mails of the successful cases and nothing from the refused ones.
    EXPECT_EQ(FPeer.Received().size(), 2u);
}

// Without a server: each recipient domain's mail host, found by MX, takes its copy. The buyer's
// host takes it, the host of the CC address cannot be reached.
class MailActionsDirectDelivery : public ::testing::Test {
protected:
    test::TDNSPeer FDns{"kunde.test. 60 IN MX 10 127.0.0.2.\ntot.test. 60 IN MX 10 127.0.0.4.\n"};
    static test::TSMTPPeer::TOptions OnAddress(const std::string& host) {
        test::TSMTPPeer::TOptions options;
        options.Host = host;
        return options;
    }
    // The address must be the one in the MX record for kunde.test above, or the buyer's mail would
    // not arrive here.
    test::TSMTPPeer FBuyersHost{OnAddress("127.0.0.2")};
    test::TTempDir FFolder;
    TFakeHost FHost;

    void SetUp() override {
        // The name server entry carries only an address, so the port of the test's DNS server is
        // handed over separately in DnsConfig.Port.
        test::WriteWholeFile(FFolder / "resolv.conf", "nameserver 127.0.0.1\n");
        FHost.Environment.DnsConfig.ResolvConf = (FFolder / "resolv.conf").string();
        FHost.Environment.DnsConfig.Port = static_cast<std::uint16_t>(FDns.Port());
        FHost.Environment.DirectDeliveryPort = static_cast<std::uint16_t>(FBuyersHost.Port());
        // Names no SMTPServer, which is what makes the mail go straight to the recipients' hosts.
        FHost.Account = nlohmann::json{{"SenderEMailAddress", "joerg@firma.test"},
                                       {"CcEMailAddresses", "buchhaltung@tot.test"},
                                       {"OutboxAuthVariant", "0"}}
                            .dump();
    }
};

TEST_F(MailActionsDirectDelivery, RetryAfterAPartlyFailedSendReachesOnlyTheOthers) {
    const std::string query =
        "ID=42&DocumentType=Invoice&DocumentNumber=RE-9&To=kunde%40kunde.test&Subject=x&Mailbody=y";
    const std::string failure =
        "$.unblockUI();ShowMessagePopup(\"Beim Versenden der E-Mail ist ein Fehler aufgetreten:\\n\\n";
    const std::string haveIt =
        "\\nDiese Empfänger haben die E-Mail bereits erhalten: kunde@kunde.test. Ein erneuter Versand "
        "mit unverändertem Betreff, Text und Anhängen geht in dieser Programmsitzung nur an die übrigen "
        "Empfänger.\", \"error\");";
    // The first round delivers to the buyer and fails for the copy. The second finds the buyer in
    // FHost.Delivered and tries only the copy. The popup must read the same both times, and the
    // buyer's count must stay at 1.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        SendMailAction(FHost, query);
        ASSERT_FALSE(FHost.Scripts.empty());
        const std::string& popup = FHost.Scripts.back();
        EXPECT_EQ(popup.substr(0, failure.size()), failure) << popup;
        EXPECT_NE(popup.find("tot.test"), std::string::npos) << popup;
        // Compares the end of the popup. The min keeps the start position from wrapping below zero
        // when the popup is shorter than the expected text, so the check fails with a message
        // instead of substr throwing.
        EXPECT_EQ(popup.substr(popup.size() - std::min(popup.size(), haveIt.size())), haveIt) << popup;
        EXPECT_EQ(FBuyersHost.Received().size(), 1u);
    }
    // The repeat does not even connect to the buyer's host.
    EXPECT_EQ(FBuyersHost.Connections(), 1);
    EXPECT_TRUE(FHost.Seen.empty());

    // Another document to the same buyer is a mail of its own.
    SendMailAction(FHost,
                   "ID=43&DocumentType=Invoice&DocumentNumber=RE-10&To=kunde%40kunde.test&Subject=x&Mailbody=y");
    // Same recipient, subject and text, but ID 43 gives the delivery key "Dokument 43", so what is
    // remembered for document 42 does not hold the buyer back.
    EXPECT_EQ(FBuyersHost.Received().size(), 2u);
}

// One document mailed again and again in one run: only the repeat of the very mail that failed in
// part leaves out who has it; any other mail of the document (its reminder, another attachment)
// goes out whole, and so does every mail after one that reached everyone.
TEST_F(MailActionsDirectDelivery, OnlyTheRepeatOfAPartlyFailedMailLeavesOutWhoHasIt) {
    const nlohmann::json none = nlohmann::json::array();
    // The steps build on each other through FHost.Delivered, so their order is part of the test.
    // For example, the corrected copy address gets the mail alone only because the step before it
    // already reached the buyer with the same attachment.
    struct TStep {
        const char* name;
        std::string cc;
        std::string subject;
        bool pdf;
        bool sent;
        // Braces around a single address still make a JSON array, the form rcpt_tos has in the
        // envelope.
        nlohmann::json arrived;  // recipients of the message the buyer's host got, or none
    } const steps[] = {
        {"the invoice reaches everyone", "", "Rechnung RE-9", false, true, {"kunde@kunde.test"}},
        {"its reminder goes out whole", "", "Zahlungserinnerung RE-9", false, true, {"kunde@kunde.test"}},
        {"the invoice once more goes out whole", "", "Rechnung RE-9", false, true, {"kunde@kunde.test"}},
        {"the copy's host cannot be reached",
         "buchhaltung@tot.test",
         "Rechnung RE-9",
         false,
         false,
         {"kunde@kunde.test"}},
        {"the same mail again leaves out who has it", "buchhaltung@tot.test", "Rechnung RE-9", false, false,
         none},
        {"another attachment makes it another mail",
         "buchhaltung@tot.test",
         "Rechnung RE-9",
         true,
         false,
         {"kunde@kunde.test"}},
        {"a corrected copy address gets that mail alone",
         "buchhaltung@kunde.test",
         "Rechnung RE-9",
         true,
         true,
         {"buchhaltung@kunde.test"}},
        {"after it reached everyone the same mail goes out whole",
         "buchhaltung@kunde.test",
         "Rechnung RE-9",
         true,
         true,
         {"kunde@kunde.test", "buchhaltung@kunde.test"}},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.name);
        // An empty text means no copies, so the first three steps go to the buyer alone.
        FHost.SetCopies(step.cc);
        const std::size_t before = FBuyersHost.Received().size();
        SendMailAction(FHost,
                       "ID=42&DocumentType=Invoice&DocumentNumber=RE-9&To=kunde%40kunde.test&Subject=" +
                           base::URLEncodeText(step.subject) + "&Mailbody=Guten%20Tag" +
                           (step.pdf ? "&pdf=true" : ""));
        ASSERT_FALSE(FHost.Scripts.empty());
        // rfind with position 0 looks only at the start, so this asks whether the last script
        // begins with the success call. Comparing the answer with step.sent checks steps that must
        // fail as well as those that must succeed.
        EXPECT_EQ(FHost.Scripts.back().rfind("$.unblockUI();MailSent(\"" + Sent + "\")", 0) == 0, step.sent)
            << FHost.Scripts.back();
        const auto received = FBuyersHost.Received();
        // Only one message is expected even for two recipients: both addresses at kunde.test share
        // a host and travel in one envelope.
        ASSERT_EQ(received.size(), before + (step.arrived.empty() ? 0 : 1));
        // When nothing was to arrive, back() would be the message of an earlier step.
        if (!step.arrived.empty()) {
            EXPECT_EQ(received.back().Envelope["rcpt_tos"], step.arrived);
        }
    }
}

}  // namespace
}  // namespace kv::host
