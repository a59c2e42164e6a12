// Tests of sending one message over SMTP: envelope checks, the server's answers and the user's error texts.
#include "mail/smtp_send.h"

#include <gtest/gtest.h>

#include "tests/support/mail_peers.h"

namespace kv::mail {
namespace {

using test::TSMTPPeer;

// Drives TSMTPSendClass against local peers and checks what they received and the text of the
// ESMTPSendError a failed send throws. A send takes one of two ways: with
// SMTPAccountSettings.SMTPServer set it goes to that server, without it to the mail hosts that a
// test DNS server gives for each recipient's domain. DirectDeliveryPort is one number for all mail
// hosts, so peers that play several hosts share a port and differ in their 127.0.0.x address. A
// store of delivered recipients, shared between transports, is what makes a second send a repeat.
const std::string Message = "From: a@firma.test\r\nTo: x@kunde.test\r\nSubject: t\r\n\r\nHallo\r\n";

// Without a configured server: a DNS server with the domains' MX records and two mail hosts on
// 127.0.0.2 and 127.0.0.3 at one port; 127.0.0.4 has nobody listening.
class DirectDelivery : public ::testing::Test {
protected:
    // The order of the records is not the order of preference: kunde.test lists 10 before 5, so
    // taking the first record would pick 127.0.0.3. For gross.test a comparison as text would put
    // "10000" before "20" and pick 127.0.0.2.
    test::TDNSPeer FDns{
        "kunde.test. 60 IN MX 10 127.0.0.3.\n"
        "kunde.test. 60 IN MX 5 127.0.0.2.\n"
        "gross.test. 60 IN MX 10000 127.0.0.2.\n"
        "gross.test. 60 IN MX 20 127.0.0.3.\n"
        "zweite.test. 60 IN MX 10 127.0.0.3.\n"
        "ausweich.test. 60 IN MX 5 127.0.0.4.\n"
        "ausweich.test. 60 IN MX 10 127.0.0.3.\n"
        "abweisend.test. 60 IN MX 5 127.0.0.2.\n"
        "abweisend.test. 60 IN MX 10 127.0.0.4.\n"
        "tot.test. 60 IN MX 10 127.0.0.4.\n"};
    // FHostA must be declared before FHostB: members are initialised in this order, and FHostB
    // takes over FHostA's port. Refuse makes this peer turn down one recipient, which gives a
    // rejection by a most preferred host.
    TSMTPPeer FHostA{{.Host = "127.0.0.2", .Refuse = {"nein@abweisend.test"}}};
    TSMTPPeer FHostB{{.Host = "127.0.0.3", .Port = FHostA.Port()}};
    test::TTempDir FFolder;

    // Builds a transport without an SMTPServer, so it delivers through the MX records of FDns. The
    // nameserver line in resolv.conf carries just an address; the test server's port comes from
    // DnsConfig.Port.
    TSMTPSendClass Transport() {
        test::WriteWholeFile(FFolder / "resolv.conf", "nameserver 127.0.0.1\n");
        TSMTPSendClass smtp;
        smtp.DnsConfig.ResolvConf = (FFolder / "resolv.conf").string();
        smtp.DnsConfig.Port = static_cast<std::uint16_t>(FDns.Port());
        smtp.DirectDeliveryPort = static_cast<std::uint16_t>(FHostA.Port());
        smtp.HeloName = "kvtest-client";
        return smtp;
    }
    // The host that received the one message so far, or "none".
    // The host that received the last message.
    std::string ReceivingHost() {
        const std::size_t seen = FHostA.Received().size() + FHostB.Received().size();
        // Must be read before the next line overwrites the old count.
        const bool onA = FHostA.Received().size() > FReceivedByA;
        FReceivedByA = FHostA.Received().size();
        if (seen == FSeen) return "none";
        FSeen = seen;
        return onA ? "127.0.0.2" : "127.0.0.3";
    }
    std::size_t FSeen = 0;
    std::size_t FReceivedByA = 0;
    // Turns the exception of a failed send into its text, so that success and failure can be
    // compared in one EXPECT_EQ: the empty string stands for a send without ESMTPSendError. Any
    // other exception passes through and fails the test.
    std::string Failure(TSMTPSendClass& smtp, const std::vector<std::string>& recipients) {
        try {
            smtp.SendMessage(Message, recipients, "a@firma.test", false);
        } catch (const ESMTPSendError& failure) {
            return failure.what();
        }
        return "";
    }
};

TEST_F(DirectDelivery, MailHostsAreTriedMostPreferredFirst) {
    struct TCase {
        const char* name;
        std::string recipient;
        std::string host;
    } cases[] = {
        {"the most preferred host takes it", "x@kunde.test", "127.0.0.2"},
        {"preferences compare as numbers", "x@gross.test", "127.0.0.3"},
        {"the next host when the first does not answer", "x@ausweich.test", "127.0.0.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSMTPSendClass smtp = Transport();
        EXPECT_EQ(Failure(smtp, {c.recipient}), "");
        EXPECT_EQ(ReceivingHost(), c.host);
        EXPECT_EQ(smtp.DNS, "127.0.0.1");
    }
}

TEST_F(DirectDelivery, FailuresReportTheMostPreferredHost) {
    TSMTPSendClass smtp = Transport();
    EXPECT_EQ(Failure(smtp, {"nein@abweisend.test"}),
              "550 5.1.1 <nein@abweisend.test>: Recipient address rejected: User unknown");
    EXPECT_EQ(Failure(smtp, {"x@unbekannt.test"}), "600  No MX-entry found.");
    EXPECT_EQ(FHostA.Received().size() + FHostB.Received().size(), 0u);
    EXPECT_EQ(FHostB.Connections(), 0);
}

TEST_F(DirectDelivery, EachDomainGetsTheMailFromItsOwnHosts) {
    TSMTPSendClass smtp = Transport();
    EXPECT_EQ(Failure(smtp, {"x@kunde.test", "y@zweite.test", "z@Kunde.test"}), "");
    ASSERT_EQ(FHostA.Received().size(), 1u);
    ASSERT_EQ(FHostB.Received().size(), 1u);
    EXPECT_EQ(FHostA.Received()[0].Envelope["rcpt_tos"], nlohmann::json({"x@kunde.test", "z@Kunde.test"}));
    EXPECT_EQ(FHostB.Received()[0].Envelope["rcpt_tos"], nlohmann::json({"y@zweite.test"}));
}

TEST_F(DirectDelivery, APartlyFailedSendNamesTheDomainAndARetrySkipsTheOthers) {
    // Each try composes the mail anew (another Message-ID and date) in a transport of its own, as
    // the program does; only the store of delivered recipients is shared.
    TDeliveredRecipients delivered;
    // The attempt number changes the message text while DeliveryKey stays the same, so a repeat
    // must be recognised by what the caller sets for it and not by comparing the message's bytes.
    auto tryToSend = [&](int attempt) {
        TSMTPSendClass smtp = Transport();
        smtp.Delivered = &delivered;
        smtp.DeliveryKey = "Dokument 7";
        try {
            smtp.SendMessage(Message + "Versuch " + std::to_string(attempt) + "\r\n",
                             {"x@kunde.test", "z@tot.test"}, "a@firma.test", false);
        } catch (const ESMTPSendError& failure) {
            return std::string(failure.what());
        }
        return std::string();
    };
    const std::string refused =
        "0 Verbindung zu 127.0.0.4:" + std::to_string(FHostA.Port()) +
        " fehlgeschlagen: Verbindung abgelehnt (an diesem Port nimmt kein Server Verbindungen an)";
    const std::string haveIt =
        "\r\nDiese Empfänger haben die E-Mail bereits erhalten: x@kunde.test. Ein "
        "erneuter Versand mit unverändertem Betreff, Text und Anhängen geht in dieser "
        "Programmsitzung nur an die übrigen Empfänger.";
    EXPECT_EQ(tryToSend(1), "Zustellung an tot.test fehlgeschlagen: " + refused + haveIt);
    EXPECT_EQ(FHostA.Received().size(), 1u);
    // Two more tries: kunde.test has it already, only tot.test is tried.
    EXPECT_EQ(tryToSend(2), "Zustellung an tot.test fehlgeschlagen: " + refused + haveIt);
    EXPECT_EQ(tryToSend(3), "Zustellung an tot.test fehlgeschlagen: " + refused + haveIt);
    EXPECT_EQ(FHostA.Received().size(), 1u);
    // One connection for three tries: a served domain is left out before connecting, not merely
    // before sending.
    EXPECT_EQ(FHostA.Connections(), 1);

    // A send with no memory kept beyond it (a tool's one send) says who has the mail and promises
    // nothing about a repeat.
    TSMTPSendClass alone = Transport();
    std::string failure;
    try {
        alone.SendMessage(Message, {"x@kunde.test", "z@tot.test"}, "a@firma.test", false);
    } catch (const ESMTPSendError& error) {
        failure = error.what();
    }
    EXPECT_EQ(failure, "Zustellung an tot.test fehlgeschlagen: " + refused +
                           "\r\nDiese Empfänger haben die E-Mail bereits erhalten: x@kunde.test.");
    EXPECT_EQ(FHostA.Received().size(), 2u);
}

// The most preferred host of schweigend.test takes the whole message and never answers its end: it
// may have the mail. Its domain's next host gets nothing, the failure names the host, and the
// repeat of the mail does not count that recipient as served (while the buyer's domain, served,
// is left out).
TEST(DirectDeliveryUnanswered, AHostThatSwallowsTheMessagesEndIsTheLastOneTried) {
    test::TTempDir folder;
    // No S: line follows D:, so the end of the message stays without a reply and the client waits
    // until its time-out.
    test::WriteWholeFile(
        folder / "script",
        "S: 220 kvtest\nC:\nS: 250 kvtest\nC:\nS: 250 ok\nC:\nS: 250 ok\nC:\nS: 354 go\nD:\nC:\n");
    test::TPythonPeer silent(
        test::PeerScript("scripted_smtp_peer.py"),
        {"--script", (folder / "script").string(), "--transcript", (folder / "transcript").string()});
    TSMTPPeer next({.Host = "127.0.0.3", .Port = silent.Port()});
    TSMTPPeer buyers({.Host = "127.0.0.2", .Port = silent.Port()});
    test::TDNSPeer dns(
        "schweigend.test. 60 IN MX 5 127.0.0.1.\n"
        "schweigend.test. 60 IN MX 10 127.0.0.3.\n"
        "kunde.test. 60 IN MX 5 127.0.0.2.\n");
    test::WriteWholeFile(folder / "resolv.conf", "nameserver 127.0.0.1\n");
    // Outside the loop, because the second attempt has to see what the first one delivered.
    TDeliveredRecipients delivered;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        TSMTPSendClass smtp;
        smtp.DnsConfig.ResolvConf = (folder / "resolv.conf").string();
        smtp.DnsConfig.Port = static_cast<std::uint16_t>(dns.Port());
        smtp.DirectDeliveryPort = static_cast<std::uint16_t>(silent.Port());
        smtp.HeloName = "kvtest-client";
        // Bounds the wait for the missing reply in each of the two attempts, and with it the
        // test's run time.
        smtp.ReplyTimeoutMs = 2000;
        smtp.Delivered = &delivered;
        smtp.DeliveryKey = "Dokument 7";
        smtp.DeliveryContent = "Rechnung RE-7";
        std::string failure;
        try {
            smtp.SendMessage(Message, {"x@kunde.test", "y@schweigend.test"}, "a@firma.test", false);
        } catch (const ESMTPSendError& error) {
            failure = error.what();
        }
        // rfind with position 0 tests for a prefix. The reason after the address is left open; the
        // part about the unconfirmed receipt is looked for separately.
        EXPECT_EQ(failure.rfind("Zustellung an schweigend.test fehlgeschlagen: 0 Der Server 127.0.0.1 ", 0),
                  0u)
            << failure;
        EXPECT_NE(failure.find(
                      "\r\nDie Nachricht wurde vollständig an den Server 127.0.0.1 gesendet; ihr Empfang wurde "
                      "nicht bestätigt, sie ist dort möglicherweise angekommen. Damit sie nicht doppelt "
                      "ankommt, wurde sie keinem weiteren Server übergeben.\r\nDiese Empfänger haben die "
                      "E-Mail bereits erhalten: x@kunde.test. "),
                  std::string::npos)
            << failure;
        EXPECT_EQ(next.Connections(), 0);
        EXPECT_EQ(buyers.Received().size(), 1u);
    }
    const std::string transcript = test::ReadWholeFile(folder / "transcript");
    std::size_t dataCommands = 0;
    // ++at moves the search past the start of the last hit; without it find would return the same
    // position for ever.
    for (std::size_t at = 0; (at = transcript.find("\nDATA\n", at)) != std::string::npos; ++at)
        ++dataCommands;
    EXPECT_EQ(dataCommands, 2u);  // the repeat went to the silent host once more
}

// A server that ends the connection while the message goes out: before its end was written (the
// server cannot have it, so the domain's next host is tried) or after (it may have it: no other host
// is tried). The failure says which of the two happened.
TEST(DirectDeliveryCutOff, AConnectionEndingDuringTheMessageSaysHowFarTheMessageGot) {
    const std::string envelope = "S: 220 kvtest\nC:\nS: 250 kvtest\nC:\nS: 250 ok\nC:\nS: 250 ok\nC:\nS: 354 go\n";
    // A message larger than the buffers of both ends of a loopback connection.
    std::string large = Message;
    // 998 characters plus CRLF is the longest line the mail format allows. Each line adds 1,000
    // bytes to the 59 of Message, so the loop ends after 25,166 lines. The size keeps the client
    // writing when the server closes; a short message would fit into the socket buffers and its
    // write would seem to succeed.
    const std::string line(998, 'x');
    while (large.size() < 24 * 1024 * 1024) large += line + "\r\n";
    struct TCase {
        const char* name;
        std::string script;  // of the most preferred host, after DATA
        // A pointer, so the 24 MiB text is not copied into the case; large and Message both
        // outlive the loop.
        const std::string* message;
        // The first case begins with 354, the last reply received before the write failed; the
        // second with 0, since no reply followed the message.
        std::string failure;   // when the most preferred host is the only one
        int nextHostReceives;  // when there is a next host
    } cases[] = {
        {"closed after the first line", "C:\n", &large,
         "354 Schreiben an 127.0.0.1 fehlgeschlagen.\r\nDie Verbindung zum Server 127.0.0.1 endete, bevor die ganze "
         "Nachricht gesendet war; dort ist sie nicht angekommen.",
         1},
        {"closed after the whole message", "D:\n", &Message,
         "0 Die Verbindung zu 127.0.0.1 wurde getrennt.\r\nDie Nachricht wurde vollständig an den Server 127.0.0.1 "
         "gesendet; ihr Empfang wurde nicht bestätigt, sie ist dort möglicherweise angekommen. Damit sie nicht "
         "doppelt ankommt, wurde sie keinem weiteren Server übergeben.",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TTempDir folder;
        test::WriteWholeFile(folder / "script", envelope + c.script);
        test::TPythonPeer closing(
            test::PeerScript("scripted_smtp_peer.py"),
            {"--script", (folder / "script").string(), "--transcript", (folder / "transcript").string()});
        TSMTPPeer next({.Host = "127.0.0.3", .Port = closing.Port()});
        test::TDNSPeer dns("abbrechend.test. 60 IN MX 5 127.0.0.1.\nabbrechend.test. 60 IN MX 10 127.0.0.3.\n"
                           "einzeln.test. 60 IN MX 5 127.0.0.1.\n");
        test::WriteWholeFile(folder / "resolv.conf", "nameserver 127.0.0.1\n");
        auto send = [&](const std::string& recipient) {
            TSMTPSendClass smtp;
            smtp.DnsConfig.ResolvConf = (folder / "resolv.conf").string();
            smtp.DnsConfig.Port = static_cast<std::uint16_t>(dns.Port());
            smtp.DirectDeliveryPort = static_cast<std::uint16_t>(closing.Port());
            smtp.HeloName = "kvtest-client";
            try {
                smtp.SendMessage(*c.message, {recipient}, "a@firma.test", false);
            } catch (const ESMTPSendError& failure) {
                return std::string(failure.what());
            }
            return std::string();
        };
        EXPECT_EQ(send("y@einzeln.test"), c.failure);
        // With a second host the outcome depends on how far the message got: cut off midway, the
        // next host takes it and the text is empty; sent in full, the failure is the same as for
        // the single host.
        EXPECT_EQ(send("y@abbrechend.test"), c.nextHostReceives == 1 ? "" : c.failure);
        EXPECT_EQ(next.Received().size(), static_cast<std::size_t>(c.nextHostReceives));
    }
}

// A server that refuses one recipient for now (greylisting, a full mailbox): its reply stays as it
// came, a German sentence names the recipient, and nobody counts as served for a repeat.
TEST(SMTPTransport, ARecipientRefusedForNowIsNamedAndNobodyCountsAsServed) {
    test::TTempDir folder;
    // The first recipient gets 250, the second 451, and whatever the client sends next is answered
    // with 221.
    test::WriteWholeFile(folder / "script",
                         "S: 220 kvtest\nC:\nS: 250 kvtest\nC:\nS: 250 ok\nC:\nS: 250 ok\nC:\n"
                         "S: 451 4.7.1 <b@kunde.test>: Recipient address rejected: Greylisted, try again later\n"
                         "C:\nS: 221 bye\n");
    test::TPythonPeer greylisting(
        test::PeerScript("scripted_smtp_peer.py"),
        {"--script", (folder / "script").string(), "--transcript", (folder / "transcript").string()});
    test::TDNSPeer dns("kunde.test. 60 IN MX 5 127.0.0.1.\n");
    test::WriteWholeFile(folder / "resolv.conf", "nameserver 127.0.0.1\n");
    for (const bool throughServer : {true, false}) {
        SCOPED_TRACE(throughServer ? "through the account's server" : "to the domain's mail host");
        TDeliveredRecipients delivered;
        TSMTPSendClass smtp;
        if (throughServer) {
            smtp.SMTPAccountSettings.SMTPServer = "127.0.0.1";
            smtp.SMTPAccountSettings.SMTPPort = greylisting.Port();
        }
        smtp.DnsConfig.ResolvConf = (folder / "resolv.conf").string();
        smtp.DnsConfig.Port = static_cast<std::uint16_t>(dns.Port());
        smtp.DirectDeliveryPort = static_cast<std::uint16_t>(greylisting.Port());
        smtp.HeloName = "kvtest-client";
        smtp.Delivered = &delivered;
        smtp.DeliveryKey = "Dokument 7";
        smtp.DeliveryContent = "Rechnung RE-7";
        std::string failure;
        try {
            smtp.SendMessage(Message, {"a@kunde.test", "b@kunde.test"}, "a@firma.test", false);
        } catch (const ESMTPSendError& error) {
            failure = error.what();
        }
        EXPECT_EQ(failure,
                  "451 4.7.1 <b@kunde.test>: Recipient address rejected: Greylisted, try again later\r\nDer Server "
                  "127.0.0.1 hat den Empfänger b@kunde.test vorübergehend abgewiesen und die E-Mail daher nicht "
                  "angenommen; ein späterer Versuch kann gelingen.");
        EXPECT_TRUE(delivered.Served("Dokument 7", "Rechnung RE-7").empty());
    }
    EXPECT_EQ(test::ReadWholeFile(folder / "transcript").find("DATA"), std::string::npos);
}

// An envelope address that could carry SMTP parameters, or a list of addresses that the server
// would take for one mailbox, is refused before any connection, whichever caller sends.
TEST(SMTPTransport, EnvelopeAddressesThatCouldCarryParametersOrListsAreRefusedBeforeConnecting) {
    TSMTPPeer server({});
    const std::string unsafe = "“ ist ungültig: Sie ist leer oder enthält <, >, Leerzeichen oder Steuerzeichen. Die "
                               "E-Mail wurde nicht versendet.";
    const std::string list = "“ ist ungültig: Sie enthält ein Komma oder Semikolon; hier ist nur eine einzige "
                             "Adresse möglich. Die E-Mail wurde nicht versendet.";
    const std::string quote = "“ ist ungültig: Sie enthält ein Anführungszeichen; Anführungszeichen sind nur paarweise "
                              "um den ganzen Teil vor dem @ möglich. Die E-Mail wurde nicht versendet.";
    struct TCase {
        // refusal names the address at fault, so it also shows whether the recipient or the sender
        // was checked: the second case has a good recipient and expects the sender's address.
        std::string recipient, sender, refusal;
    } const cases[] = {
        {"kunde@example.test> NOTIFY=NEVER", "a@firma.test", "Die E-Mail-Adresse „kunde@example.test> NOTIFY=NEVER" + unsafe},
        {"kunde@example.test", "a@firma.test> SMTPUTF8", "Die E-Mail-Adresse „a@firma.test> SMTPUTF8" + unsafe},
        {"<kunde@example.test>", "a@firma.test", "Die E-Mail-Adresse „<kunde@example.test>" + unsafe},
        {"kunde@exam ple.test", "a@firma.test", "Die E-Mail-Adresse „kunde@exam ple.test" + unsafe},
        {"kunde@example.test\tX", "a@firma.test", "Die E-Mail-Adresse „kunde@example.test?X" + unsafe},
        {"kunde@example.test\x7f", "a@firma.test", "Die E-Mail-Adresse „kunde@example.test?" + unsafe},
        {"", "a@firma.test", "Die E-Mail-Adresse „" + unsafe},
        {"a@kunde.test,b@kunde.test", "a@firma.test", "Die E-Mail-Adresse „a@kunde.test,b@kunde.test" + list},
        {"a@kunde.test;b@kunde.test", "a@firma.test", "Die E-Mail-Adresse „a@kunde.test;b@kunde.test" + list},
        {"a@kunde.test, b@kunde.test", "a@firma.test", "Die E-Mail-Adresse „a@kunde.test, b@kunde.test" + list},
        {"kunde@example.test", "a@firma.test,b@firma.test", "Die E-Mail-Adresse „a@firma.test,b@firma.test" + list},
        // The server would read the quoted string on past the ">": "anna@kunde.test>" as the mailbox.
        {"anna\"@kunde.test", "a@firma.test", "Die E-Mail-Adresse „anna\"@kunde.test" + quote},
        {"anna@kunde.test\"", "a@firma.test", "Die E-Mail-Adresse „anna@kunde.test\"" + quote},
        {"\"anna@kunde.test", "a@firma.test", "Die E-Mail-Adresse „\"anna@kunde.test" + quote},
        {"\"an\"na\"@kunde.test", "a@firma.test", "Die E-Mail-Adresse „\"an\"na\"@kunde.test" + quote},
        {"kunde@example.test", "\"a@firma.test", "Die E-Mail-Adresse „\"a@firma.test" + quote},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recipient + " / " + c.sender);
        TSMTPSendClass smtp;
        smtp.SMTPAccountSettings.SMTPServer = "127.0.0.1";
        smtp.SMTPAccountSettings.SMTPPort = server.Port();
        try {
            // A good recipient comes first, so a check of only the first entry would let the bad
            // one through.
            smtp.SendMessage(Message, {"gut@example.test", c.recipient}, c.sender, false);
            ADD_FAILURE() << "the send went out";
        } catch (const ESMTPSendError& refusal) {
            EXPECT_EQ(refusal.what(), c.refusal);
        }
    }
    EXPECT_EQ(server.Connections(), 0);

    // A pair of quotes around the whole local part is part of the address.
    TSMTPSendClass smtp;
    smtp.SMTPAccountSettings.SMTPServer = "127.0.0.1";
    smtp.SMTPAccountSettings.SMTPPort = server.Port();
    smtp.SendMessage(Message, {"\"anna\"@kunde.test"}, "a@firma.test", false);
    ASSERT_EQ(server.Received().size(), 1u);
    // The recorded envelope has the address without the quotes: they are redundant around anna,
    // and both spellings mean the same mailbox.
    EXPECT_EQ(server.Received()[0].Envelope["rcpt_tos"], nlohmann::json::array({"anna@kunde.test"}));
}

// The name is refused twice, for EHLO and for HELO, before the client gives it up. It then opens a
// new connection and introduces itself with its address in brackets, the form SMTP has for a host
// without a usable name.
TEST(SMTPTransport, ServerRefusingTheComputerNameGetsOneMoreTryWithTheAddress) {
    test::TTempDir folder;
    test::WriteWholeFile(
        folder / "script",
        "S: 220 kvtest\nC:\nS: 501 5.5.2 <kvtest-client>: Helo command rejected: Invalid HELO name\n"
        "C:\nS: 501 5.5.2 <kvtest-client>: Helo command rejected: Invalid HELO name\n---\n"
        "S: 220 kvtest\nC:\nS: 250 kvtest\nC:\nS: 250 ok\nC:\nS: 250 ok\nC:\nS: 354 go\nD:\n"
        "S: 250 queued\nC:\nS: 221 bye\n");
    test::TPythonPeer peer(
        test::PeerScript("scripted_smtp_peer.py"),
        {"--script", (folder / "script").string(), "--transcript", (folder / "transcript").string()});
    TSMTPSendClass smtp;
    smtp.SMTPAccountSettings.SMTPServer = "127.0.0.1";
    smtp.SMTPAccountSettings.SMTPPort = peer.Port();
    smtp.HeloName = "kvtest-client";
    smtp.SendMessage(Message, {"x@kunde.test"}, "a@firma.test", false);
    const std::string transcript = test::ReadWholeFile(folder / "transcript");
    // Comparing everything before the first MAIL also rules out further attempts: one connection
    // with the name, one with the address.
    EXPECT_EQ(transcript.substr(0, transcript.find("MAIL")),
              "EHLO kvtest-client\nHELO kvtest-client\n--- closed\nEHLO [127.0.0.1]\n");
}

TEST(SMTPTransport, NoReplyAtAllGivesCodeZero) {
    const int port = 1;  // tcpmux: nobody listens there
    TSMTPSendClass smtp;
    smtp.SMTPAccountSettings.SMTPServer = "127.0.0.1";
    smtp.SMTPAccountSettings.SMTPPort = port;
    try {
        smtp.SendMessage(Message, {"x@kunde.test"}, "a@firma.test", false);
        ADD_FAILURE();
    } catch (const ESMTPSendError& failure) {
        EXPECT_EQ(
            std::string(failure.what()),
            "0 Verbindung zu 127.0.0.1:" + std::to_string(port) +
                " fehlgeschlagen: Verbindung abgelehnt (an diesem Port nimmt kein Server Verbindungen an)");
    }
}

// ForwardEMail reports a failure by its return value and errorText instead of throwing, so both
// are checked.
TEST(SMTPTransport, ForwardingATextWithAFile) {
    TSMTPPeer peer({});
    TSMTPSendClass smtp;
    smtp.SMTPAccountSettings.SMTPServer = "127.0.0.1";
    smtp.SMTPAccountSettings.SMTPPort = peer.Port();
    smtp.SMTPAccountSettings.SenderEMailAddress = "buero@firma.test";
    std::string errorText;
    ASSERT_TRUE(smtp.ForwardEMail("chef@firma.test", "Hinweis", "Siehe Anlage", errorText)) << errorText;
    const base::TMemoryStream file("Zeile 1\n");
    ASSERT_TRUE(smtp.ForwardEMail(file, "bericht.txt", "chef@firma.test", "", "Bericht", "Anbei", errorText));
    const auto received = peer.Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].Envelope["mail_from"], "buero@firma.test");
    EXPECT_EQ(received[1].Envelope["mail_from"], "chef@firma.test");
    // The mail is read back by Python's parser, independent of the sending code, so an encoding
    // error cannot cancel itself out. The hash compares the decoded attachment with the file's
    // bytes.
    const nlohmann::json parsed = test::ReadMailWithPython(received[1].Bytes);
    ASSERT_EQ(parsed["attachments"].size(), 1u);
    EXPECT_EQ(parsed["attachments"][0]["filename"], "bericht.txt");
    EXPECT_EQ(parsed["attachments"][0]["sha256"], test::SHA256Hex(file.Bytes()));

    smtp.SMTPAccountSettings.SMTPPort = 1;  // nobody listens there
    EXPECT_FALSE(smtp.ForwardEMail("chef@firma.test", "Hinweis", "x", errorText));
    EXPECT_EQ(errorText.rfind("0 Verbindung zu 127.0.0.1:1 fehlgeschlagen", 0), 0u) << errorText;
}

}  // namespace
}  // namespace kv::mail
