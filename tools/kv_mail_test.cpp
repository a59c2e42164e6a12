// Runs the built kv-mail tool against a real project file and a real mail server on loopback.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <random>
#include <string>

#include "base/base64.h"
#include "mail/address_list_test_lists.h"
#include "tests/einvoice/einvoice_fixture.h"
#include "tests/support/mail_peers.h"
#include "tests/support/sqlite_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"

namespace {

using kv::test::TToolRun;

TToolRun RunMail(const std::string& arguments) {
    // The arguments go through as one string, so callers put single quotes around each path and
    // around addresses holding spaces, ";" or ">". No test value may contain a single quote
    // itself, as that would end the quoting early.
    return kv::test::RunTool(KV_MAIL_TOOL, arguments);
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own folder,
// certificate and mail server, and with the server's counts at zero. The fields initialise in the
// order they are declared and each may use the ones above it, so they must not be reordered.
class KvMail : public ::testing::Test {
protected:
    kv::test::TTempDir FDir;
    kv::test::TTestCertificate FCertificate =
        kv::test::TTestCertificate::Make(FDir.Path(), "server", "IP:127.0.0.1");
    // Keeps a pointer to FCertificate, which therefore has to be declared earlier and outlive the
    // server. User and password match the account StoreAccount writes for "geheim"; another
    // password gives the failing login.
    kv::test::TSMTPPeer FServer{{.TLS = "starttls",
                                 .User = "joerg",
                                 .Password = "geheim",
                                 .Mechanisms = "PLAIN",
                                 .Certificate = &FCertificate}};
    // Only a path at first: StoreAccount makes the file when it is missing. Tests that need
    // documents point this at the fixture's project before they call StoreAccount.
    std::string FProject = (FDir / "firma.kv").string();

    // A new project (made as the program makes it) whose seller settings hold the mail account, with
    // its "Kopie an (CC)".
    void StoreAccount(const std::string& password, const std::string& copies = "") {
        // A project is made only on the first call. Later calls in the same test replace just the
        // account, so a test can run the tool again with another password or copy list against the
        // same project and server.
        if (!std::filesystem::exists(FProject)) {
            TToolRun init = kv::test::RunTool(KV_REQUEST_TOOL, "'" + FProject + "' GET /init.php");
            // A failed ASSERT leaves only this helper, not the calling test, which then goes on
            // without a stored account.
            ASSERT_EQ(init.ExitCode, 0) << init.Output;
        }
        // The port is asked from the running server instead of being fixed here. For --test the
        // tool decodes this setting from Base64 and parses it as JSON; if that gives no object it
        // goes on with an empty account, so the text has to be a JSON object.
        const std::string account =
            nlohmann::json{
                {"SenderName", "Jörg Schmidt"}, {"SenderEMailAddress", "joerg@firma.test"},
                {"SMTPServer", "127.0.0.1"},    {"SMTPPort", FServer.Port()},
                {"SMTPUseSSL", true},           {"SMTPAuth", true},
                {"SMTPUsername", "joerg"},      {"SMTPPassword", password},
                {"OutboxAuthVariant", "0"},     {"SMTPServerCertificateSHA256", FCertificate.SHA256},
                {"CcEMailAddresses", copies}}
                .dump();
        // The UPDATE would change nothing in an empty table, so the INSERT first adds a row if
        // there is none. Base64 has no single quote, so the account fits into the SQL literal as
        // it is.
        kv::test::ExecSql(FProject, "INSERT INTO SellerSettings (CompanyEMailSettings) SELECT '' WHERE NOT EXISTS "
                                    "(SELECT 1 FROM SellerSettings); UPDATE SellerSettings SET "
                                    "CompanyEMailSettings = '" +
                                        kv::base::Base64Encode(account) + "';");
    }
};

// Three runs share one server, so its counts add up: one mail after the first run, and still one
// after the two refused runs.
TEST_F(KvMail, TestMailIsSentWithTheStoredAccountAndFailuresExitWithOne) {
    StoreAccount("geheim");
    TToolRun sent = RunMail("'" + FProject + "' --test");
    EXPECT_EQ(sent.ExitCode, 0) << sent.Output;
    // The tool prints the result text and adds the line feed itself; the exit code comes from the
    // sent flag that is reported along with that text.
    EXPECT_EQ(sent.Output, "Die Nachricht wurde erfolgreich versendet.\n");
    ASSERT_EQ(FServer.Received().size(), 1u);
    // Without --to the test mail goes to the account's SenderEMailAddress, here the only recipient
    // because the copy list is empty.
    EXPECT_EQ(FServer.Received()[0].Envelope["rcpt_tos"], nlohmann::json::array({"joerg@firma.test"}));

    // An address that would carry SMTP parameters is refused before any connection.
    const int connections = FServer.Connections();
    // With --test the value of --to replaces SenderEMailAddress in the account before the mail
    // action sees it, so the refusal has to come from the action and ends with 1, not 2.
    TToolRun injected = RunMail("'" + FProject + "' --test --to 'kunde@example.test> NOTIFY=NEVER'");
    EXPECT_EQ(injected.ExitCode, 1) << injected.Output;
    EXPECT_NE(injected.Output.find("ist ungültig"), std::string::npos) << injected.Output;
    EXPECT_EQ(FServer.Connections(), connections);

    // Overwrites the account in the same project; only the password differs from the first run.
    StoreAccount("falsch");
    TToolRun refused = RunMail("'" + FProject + "' --test");
    EXPECT_EQ(refused.ExitCode, 1) << refused.Output;
    // 535 is the SMTP reply for rejected credentials, so its presence shows that the server's own
    // answer reaches the user.
    EXPECT_NE(refused.Output.find("535"), std::string::npos) << refused.Output;
    // This run does reach the server, so the number of received mails, not of connections, shows
    // that nothing was delivered.
    EXPECT_EQ(FServer.Received().size(), 1u);
}

// A server nobody listens at: the reason after the reply code is German, as every text is.
TEST_F(KvMail, AClosedPortIsNamedWithAGermanReason) {
    StoreAccount("geheim");
    // Reads back the account just stored, so that everything but the port stays as in the tests
    // that send successfully.
    nlohmann::json account = nlohmann::json::parse(kv::base::Base64Decode(
        kv::test::SqlFirstValue(FProject, "SELECT CompanyEMailSettings FROM SellerSettings")));
    account["SMTPPort"] = 1;  // tcpmux: nobody listens there
    kv::test::ExecSql(FProject, "UPDATE SellerSettings SET CompanyEMailSettings = '" +
                                    kv::base::Base64Encode(account.dump()) + "';");
    TToolRun refused = RunMail("'" + FProject + "' --test");
    EXPECT_EQ(refused.ExitCode, 1) << refused.Output;
    // The 0 stands where a server's reply code would be, since no server answered. The whole
    // output is compared, including the two carriage returns between heading and reason.
    EXPECT_EQ(refused.Output,
              "Beim Versenden der E-Mail ist ein Fehler aufgetreten:\r\r0 Verbindung zu 127.0.0.1:1 "
              "fehlgeschlagen: Verbindung abgelehnt (an diesem Port nimmt kein Server Verbindungen "
              "an)\n");
}

// A document goes out as the mail page sends it: printed to PDF by the browser, attached.
TEST_F(KvMail, DocumentIsSentWithItsPDF) {
    const kv::test::TEInvoiceFixture fixture = kv::test::CreateEInvoiceFixture((FDir / "rechnungen.kv").string());
    // Has to come before StoreAccount: otherwise the account would go into a new firma.kv, which
    // does not hold the fixture's documents.
    FProject = fixture.ProjectFile;
    StoreAccount("geheim");
    const std::string id = std::to_string(fixture.Documents.at("standard19"));
    // With --to given, the tool does not look up the buyer's address, so the test does not depend
    // on the fixture's buyer data.
    TToolRun sent = RunMail("'" + FProject + "' " + id + " --to kunde@kunde.test");
    EXPECT_EQ(sent.ExitCode, 0) << sent.Output;
    EXPECT_EQ(sent.Output, "Die Nachricht wurde erfolgreich versendet.\n");
    ASSERT_EQ(FServer.Received().size(), 1u);
    EXPECT_EQ(FServer.Received()[0].Envelope["rcpt_tos"], nlohmann::json::array({"kunde@kunde.test"}));
    // The attachment's content is read below, and the calls that do so pass true here; calls that
    // look only at names, headers or addresses leave it out.
    const nlohmann::json parsed = kv::test::ReadMailWithPython(FServer.Received()[0].Bytes, true);
    ASSERT_EQ(parsed["attachments"].size(), 1u);
    // A PDF begins with "%PDF-". Five decoded bytes are enough to tell it from an empty or wrong
    // attachment without depending on what the browser printed.
    EXPECT_EQ(kv::base::Base64Decode(parsed["attachments"][0]["data"].get<std::string>()).substr(0, 5), "%PDF-");
}

// A project in which an older version stored the first numbers as infinite reals still mails its
// documents with their PDF.
TEST_F(KvMail, AProjectHoldingAnInfiniteFirstNumberStillMails) {
    const kv::test::TEInvoiceFixture fixture = kv::test::CreateEInvoiceFixture((FDir / "rechnungen.kv").string());
    FProject = fixture.ProjectFile;
    StoreAccount("geheim");
    // 9e999 is beyond the range of a double (about 1.8e308), so SQLite stores plus and minus
    // infinity. This must follow StoreAccount, which makes sure there is a SellerSettings row to
    // update.
    kv::test::ExecSql(FProject, "UPDATE SellerSettings SET CompanyFirstInvoiceNumber = 9e999, "
                                "CompanyFirstCreditNoteNumber = -9e999");
    const std::string id = std::to_string(fixture.Documents.at("standard19"));
    TToolRun sent = RunMail("'" + FProject + "' " + id + " --to kunde@kunde.test");
    EXPECT_EQ(sent.ExitCode, 0) << sent.Output;
    EXPECT_EQ(sent.Output, "Die Nachricht wurde erfolgreich versendet.\n");
    ASSERT_EQ(FServer.Received().size(), 1u);
    const nlohmann::json parsed = kv::test::ReadMailWithPython(FServer.Received()[0].Bytes, true);
    ASSERT_EQ(parsed["attachments"].size(), 1u);
    EXPECT_EQ(kv::base::Base64Decode(parsed["attachments"][0]["data"].get<std::string>()).substr(0, 5), "%PDF-");
}

// A list of addresses in --to, or an address that would carry SMTP parameters, is refused as the
// mail page refuses it, for the document mail and the test mail alike: a German reason that quotes
// the address as written, exit 1, no connection.
TEST_F(KvMail, AnAddressListIsRefusedAndNothingIsSent) {
    const kv::test::TEInvoiceFixture fixture = kv::test::CreateEInvoiceFixture((FDir / "rechnungen.kv").string());
    FProject = fixture.ProjectFile;
    StoreAccount("geheim");
    const std::string id = std::to_string(fixture.Documents.at("standard19"));
    // The two reasons the refusal can give: a separator in the address, or characters an envelope
    // address must not have.
    const std::string list = "Sie enthält ein Komma oder Semikolon; hier ist nur eine einzige Adresse möglich.",
                      unsafe = "Sie ist leer oder enthält <, >, Leerzeichen oder Steuerzeichen.";
    // What is the argument in front of --to, a document ID or --test, so the same table covers
    // both roads through the tool: the document mail and the test mail.
    const struct {
        std::string What, To, Reason;
    } cases[] = {
        {id, "a@kunde.test,b@kunde.test", list},
        {id, "a@kunde.test;b@kunde.test", list},
        {"--test", "a@kunde.test,b@kunde.test", list},
        {id, "A@Kunde.test> NOTIFY=SUCCESS", unsafe},
        {"--test", "A@Kunde.test> NOTIFY=SUCCESS", unsafe},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What + " --to " + c.To);
        TToolRun refused = RunMail("'" + FProject + "' " + c.What + " --to '" + c.To + "'");
        EXPECT_EQ(refused.ExitCode, 1) << refused.Output;
        EXPECT_EQ(refused.Output, "Beim Versenden der E-Mail ist ein Fehler aufgetreten:\r\rDie E-Mail-Adresse „" + c.To +
                                      "“ ist ungültig: " + c.Reason + " Die E-Mail wurde nicht versendet.\n");
    }
    // Nothing is sent successfully in this test, so the total itself must be zero and no earlier
    // count is needed.
    EXPECT_EQ(FServer.Connections(), 0);
}

// A document number with "&" and "<" names the attachment with those characters, whether the
// project stores the number as the program's pages write it (with HTML entities) or as typed.
TEST_F(KvMail, TheAttachmentIsNamedWithTheDocumentNumberAsWritten) {
    const kv::test::TEInvoiceFixture fixture = kv::test::CreateEInvoiceFixture((FDir / "rechnungen.kv").string());
    FProject = fixture.ProjectFile;
    StoreAccount("geheim");
    const std::string id = std::to_string(fixture.Documents.at("standard19"));
    // Both spellings must end as RE-7&8<9: in the first, "&amp;" becomes "&" and "&lt;" becomes
    // "<"; the second has nothing to decode and must come through unchanged.
    for (const std::string stored : {"RE-7&amp;8&lt;9", "RE-7&8<9"}) {
        SCOPED_TRACE(stored);
        kv::test::ExecSql(FProject, "UPDATE Documents SET DocumentNumber='" + stored + "' WHERE ID=" + id);
        // The server keeps the mail of the previous round, so each round checks for one more than
        // before and then looks at the last one.
        const std::size_t before = FServer.Received().size();
        TToolRun sent = RunMail("'" + FProject + "' " + id + " --to kunde@kunde.test");
        ASSERT_EQ(sent.ExitCode, 0) << sent.Output;
        ASSERT_EQ(FServer.Received().size(), before + 1);
        const nlohmann::json parsed = kv::test::ReadMailWithPython(FServer.Received().back().Bytes);
        ASSERT_EQ(parsed["attachments"].size(), 1u);
        EXPECT_EQ(parsed["attachments"][0]["filename"], "RechnungRE-7&8<9.pdf");
        // rfind with position 0 tests whether the subject starts with this text. The rest is left
        // open because the tool adds " von " and the company name when the project has one.
        EXPECT_EQ(parsed["headers"]["Subject"].get<std::string>().rfind("Rechnung RE-7&8<9", 0), 0u)
            << parsed["headers"]["Subject"];
    }
}

// "Kopie an (CC)": every address it names gets the mail, in the envelope and in the header, or
// nothing is sent and the sentence names each part that is no single address. A quote that is closed
// only inside a comment after it once hid the addresses between while the mail went out as sent.
TEST_F(KvMail, EveryCopyAddressGetsTheMailOrNothingIsSent) {
    struct TSent {
        std::string Copies;
        nlohmann::json Envelope;
        std::string Header;
    } const sent[] = {
        {"c@kunde.test; d@kunde.test, e@kunde.test",
         {"joerg@firma.test", "c@kunde.test", "d@kunde.test", "e@kunde.test"},
         "c@kunde.test, d@kunde.test, e@kunde.test"},
        {"Müller, Hans <hans@kunde.test>; anna@kunde.test (Büro; Zentrale)",
         {"joerg@firma.test", "hans@kunde.test", "anna@kunde.test"},
         "\"Müller, Hans\" <hans@kunde.test>, \"Büro; Zentrale\" <anna@kunde.test>"},
        {"\"anna@kunde.test\" <anna@kunde.test>",
         {"joerg@firma.test", "anna@kunde.test"},
         "\"anna@kunde.test\" <anna@kunde.test>"},
        {"\"c(d@e)\"@kunde.test", {"joerg@firma.test", "\"c(d@e)\"@kunde.test"}, "\"c(d@e)\"@kunde.test"},
    };
    for (const TSent& c : sent) {
        SCOPED_TRACE(c.Copies);
        StoreAccount("geheim", c.Copies);
        const std::size_t before = FServer.Received().size();
        TToolRun run = RunMail("'" + FProject + "' --test");
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_EQ(run.Output, "Die Nachricht wurde erfolgreich versendet.\n");
        ASSERT_EQ(FServer.Received().size(), before + 1);
        EXPECT_EQ(FServer.Received().back().Envelope["rcpt_tos"], c.Envelope);
        EXPECT_EQ(kv::test::ReadMailWithPython(FServer.Received().back().Bytes)["headers"]["Cc"], c.Header);
    }

    struct TRefused {
        std::string Copies;
        std::string Named;
    } const refused[] = {
        {"anna@kunde.test\", bernd@kunde.test (Büro \"Nord)",
         "ist „anna@kunde.test\", bernd@kunde.test (Büro \"Nord)“ keine einzelne E-Mail-Adresse"},
        {"anna@kunde.test\", bernd@kunde.test, carl@kunde.test (Werk \"Nord)",
         "ist „anna@kunde.test\", bernd@kunde.test, carl@kunde.test (Werk \"Nord)“ keine einzelne "
         "E-Mail-Adresse"},
        {"Anna <anna@kunde.test>\", Bernd <bernd@kunde.test> (Lager \")",
         "ist „Anna <anna@kunde.test>\", Bernd <bernd@kunde.test> (Lager \")“ keine einzelne E-Mail-Adresse"},
        {"anna@kunde.test\", bernd@kunde.test; carl@kunde.test",
         "ist „anna@kunde.test\"“ keine einzelne E-Mail-Adresse"},
        {"a@b\"x, c@kunde.test (d@kunde.test)",
         "sind „a@b\"x“ und „c@kunde.test (d@kunde.test)“ keine einzelnen E-Mail-Adressen"},
        {"c@kunde.test; Buchhaltung: d@kunde.test, e@kunde.test;",
         "ist „Buchhaltung: d@kunde.test, e@kunde.test;“ keine einzelne E-Mail-Adresse"},
        {"anna@kunde.test bernd@kunde.test; Buchhaltung, c@kunde.test",
         "sind „anna@kunde.test bernd@kunde.test“ und „Buchhaltung“ keine einzelnen E-Mail-Adressen"},
    };
    // The mails sent above have already connected, so the refusals are measured against this count
    // instead of zero.
    const int connections = FServer.Connections();
    for (const TRefused& c : refused) {
        SCOPED_TRACE(c.Copies);
        StoreAccount("geheim", c.Copies);
        TToolRun run = RunMail("'" + FProject + "' --test");
        EXPECT_EQ(run.ExitCode, 1) << run.Output;
        EXPECT_EQ(
            run.Output,
            "Beim Versenden der E-Mail ist ein Fehler aufgetreten:\r\rIm Feld „Kopie an (CC)“ unter „Meine "
            "Firma“ › „E-Mail-Versand“ " +
                c.Named +
                "; wer darin steht, erhielte keine Kopie. Schreiben Sie jede Adresse für sich, getrennt "
                "durch "
                "Komma oder Semikolon. Die E-Mail wurde nicht versendet.\n");
    }
    EXPECT_EQ(FServer.Connections(), connections);
}

// An address in quotes is never taken for the name of the named address after its comma, and an
// address that no envelope can carry is named with its field: the send refuses the list as the
// settings do, and nothing goes out. Written as the rule wants, the same addresses all get the mail.
TEST_F(KvMail, AnAddressInQuotesIsNeitherLostNorTakenForAName) {
    // The pieces of the expected sentences. The advice in parts belongs only to entries that are
    // no single address; the last refused row leaves it out, because "anna maria"@kunde.test is
    // one address whose space makes it invalid.
    const std::string lead = "Beim Versenden der E-Mail ist ein Fehler aufgetreten:\r\r",
                      field = "Im Feld „Kopie an (CC)“ unter „Meine Firma“ › „E-Mail-Versand“ ",
                      parts = "; wer darin steht, erhielte keine Kopie. Schreiben Sie jede Adresse für sich, "
                              "getrennt durch Komma oder Semikolon.",
                      notSent = " Die E-Mail wurde nicht versendet.\n";
    struct TRefused {
        std::string Copies, Output;
    } const refused[] = {
        {"\"jan@kunde.test\", Hans <kai@kunde.test>",
         lead + field + "ist „\"jan@kunde.test\"“ keine einzelne E-Mail-Adresse" + parts + notSent},
        {"\"Müller, Hans\" <hans@kunde.test>, \"eva@kunde.test\", \"Meier, Eva\" <eva2@kunde.test>",
         lead + field + "ist „\"eva@kunde.test\"“ keine einzelne E-Mail-Adresse" + parts + notSent},
        {"\"anna@kunde.test, bernd@kunde.test (Büro \"Nord), Carl <carl@kunde.test>",
         lead + field + "ist „\"anna@kunde.test, bernd@kunde.test (Büro \"Nord)“ keine einzelne E-Mail-Adresse" +
             parts + notSent},
        {"\"anna@kunde.test, bernd@kunde.test\", Carl <carl@kunde.test>",
         lead + field + "ist „\"anna@kunde.test, bernd@kunde.test\"“ keine einzelne E-Mail-Adresse" + parts +
             notSent},
        {"\"anna@kunde.test\", bernd@kunde.test",
         lead + field + "ist „\"anna@kunde.test\"“ keine einzelne E-Mail-Adresse" + parts + notSent},
        {"\"anna@kunde.test\",\"bernd@kunde.test\"",
         lead + field + "sind „\"anna@kunde.test\"“ und „\"bernd@kunde.test\"“ keine einzelnen E-Mail-Adressen" +
             parts + notSent},
        {"\"anna maria\"@kunde.test",
         lead + field +
             "ist die E-Mail-Adresse „\"anna maria\"@kunde.test“ ungültig: Sie ist leer oder enthält <, >, "
             "Leerzeichen oder Steuerzeichen." +
             notSent},
    };
    for (const TRefused& c : refused) {
        SCOPED_TRACE(c.Copies);
        StoreAccount("geheim", c.Copies);
        TToolRun run = RunMail("'" + FProject + "' --test");
        EXPECT_EQ(run.ExitCode, 1) << run.Output;
        EXPECT_EQ(run.Output, c.Output);
    }
    // Holds only because the refused lists run before the sent ones; with the loops swapped, the
    // total would include the connections of the successful mails.
    EXPECT_EQ(FServer.Connections(), 0);

    struct TSent {
        std::string Copies;
        nlohmann::json Envelope;
        std::string Header;
    } const sent[] = {
        {"\"jan@kunde.test\" <jan@kunde.test>, Hans <kai@kunde.test>",
         {"joerg@firma.test", "jan@kunde.test", "kai@kunde.test"},
         "\"jan@kunde.test\" <jan@kunde.test>, Hans <kai@kunde.test>"},
        {"\"Müller, Hans\" <hans@kunde.test>, eva@kunde.test, \"Meier, Eva\" <eva2@kunde.test>",
         {"joerg@firma.test", "hans@kunde.test", "eva@kunde.test", "eva2@kunde.test"},
         "\"Müller, Hans\" <hans@kunde.test>, eva@kunde.test, \"Meier, Eva\" <eva2@kunde.test>"},
        {"anna@kunde.test, bernd@kunde.test (Büro Nord), Carl <carl@kunde.test>",
         {"joerg@firma.test", "anna@kunde.test", "bernd@kunde.test", "carl@kunde.test"},
         "anna@kunde.test, Büro Nord <bernd@kunde.test>, Carl <carl@kunde.test>"},
    };
    for (const TSent& c : sent) {
        SCOPED_TRACE(c.Copies);
        StoreAccount("geheim", c.Copies);
        const std::size_t before = FServer.Received().size();
        TToolRun run = RunMail("'" + FProject + "' --test");
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_EQ(run.Output, "Die Nachricht wurde erfolgreich versendet.\n");
        ASSERT_EQ(FServer.Received().size(), before + 1);
        EXPECT_EQ(FServer.Received().back().Envelope["rcpt_tos"], c.Envelope);
        EXPECT_EQ(kv::test::ReadMailWithPython(FServer.Received().back().Bytes)["headers"]["Cc"], c.Header);
    }
}

// A sample of the generated copy lists of the reader's test, sent by the program's road: a list
// the tests' own reader refuses sends nothing and names the field; of every other one exactly the
// addresses it reads get the mail, in the envelope and in the Cc header.
TEST_F(KvMail, GeneratedCopyListsAreSentAsTheRuleReadsThem) {
    // A fixed seed makes the generator yield the same numbers in every run, so a failure can be
    // repeated.
    std::mt19937 random(7519);
    // How many lists of each kind are still to be run. The loop draws until both reach zero, so
    // the mix does not depend on how often the generator makes a bad list.
    int toSend = 16, toRefuse = 8;
    while (toSend > 0 || toRefuse > 0) {
        const std::string copies = kv::mail::test_lists::RandomCopyList(random);
        const kv::mail::test_lists::TExpected expected = kv::mail::test_lists::ExpectedCopies(copies);
        // Drops a list before the tool is started: a refused one when its quota is used up, an
        // accepted one when its quota is used up or it names fewer than two addresses. An accepted
        // list with one address is thus skipped even while toSend is still 16.
        if (expected.Refused ? toRefuse == 0 : toSend == 0 || expected.Addresses.size() < 2) continue;
        (expected.Refused ? toRefuse : toSend) -= 1;
        SCOPED_TRACE(copies);
        StoreAccount("geheim", copies);
        // Taken anew in each round, since accepted lists drawn earlier have connected.
        const int connections = FServer.Connections();
        const std::size_t before = FServer.Received().size();
        TToolRun run = RunMail("'" + FProject + "' --test");
        if (expected.Refused) {
            EXPECT_EQ(run.ExitCode, 1) << run.Output;
            // Only the beginning is compared, up to the name of the field; what follows depends on
            // the generated list.
            EXPECT_EQ(run.Output.rfind("Beim Versenden der E-Mail ist ein Fehler aufgetreten:\r\rIm Feld „Kopie an "
                                       "(CC)“ unter „Meine Firma“ › „E-Mail-Versand“ ",
                                       0),
                      0u)
                << run.Output;
            EXPECT_EQ(FServer.Connections(), connections);
            continue;
        }
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_EQ(run.Output, "Die Nachricht wurde erfolgreich versendet.\n");
        ASSERT_EQ(FServer.Received().size(), before + 1);
        nlohmann::json copiesSent = nlohmann::json::array();
        // Copied, not referenced, because the domain may be rewritten below.
        for (std::string address : expected.Addresses) {
            const std::size_t umlautDomain = address.find("@bücher.test");
            if (umlautDomain != std::string::npos) address.replace(umlautDomain, std::string::npos, "@xn--bcher-kva.test");
            copiesSent.push_back(address);
        }
        // The braces make a JSON array with one entry, the sender, to which the copies are added
        // in list order; the comparison below is sensitive to that order.
        nlohmann::json envelope = {"joerg@firma.test"};
        envelope.insert(envelope.end(), copiesSent.begin(), copiesSent.end());
        EXPECT_EQ(FServer.Received().back().Envelope["rcpt_tos"], envelope);
        // Compares the bare addresses of the Cc header, not its text, so the names in the
        // generated lists do not matter here.
        EXPECT_EQ(kv::test::ReadMailWithPython(FServer.Received().back().Bytes)["addresses"]["Cc"], copiesSent);
    }
}

// Exit code 2 means that no mail action was run: main returns it for refused arguments and for
// errors thrown before the action starts, while errors inside the action end with 1.
TEST_F(KvMail, WhatCannotRunExitsWithTwo) {
    StoreAccount("geheim");
    // In turn: a number with no document behind it, a project file that does not exist, a document
    // ID that is not a number, and a project with neither an ID nor --test, which fails the count
    // of positional arguments.
    for (const std::string& arguments : {"'" + FProject + "' 999", "'" + (FDir / "fehlt.kv").string() + "' --test",
                                        "'" + FProject + "' abc", "'" + FProject + "'"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(RunMail(arguments).ExitCode, 2);
    }
    // The stored account is valid, so a run that wrongly got as far as sending would show up here
    // as a connection.
    EXPECT_EQ(FServer.Connections(), 0);
}

}  // namespace
