// Tests of the SMTP client: connection, TLS, login and the transfer of one message.
#include "mail/smtp_client.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/base64.h"
#include "tests/support/mail_peers.h"

namespace kv::mail {
namespace {

// Runs the client against peer processes on this machine and compares the lines it sent, or the
// error it raised, with what is expected. A test joins pieces of script for the greeting, the EHLO
// reply, the login and the transfer, starts a peer with it, points the client there through
// Configure and calls Connect, Send and mostly Disconnect. In a script "S:" is a line the peer
// sends and "C:" a line it awaits, so the pieces must follow the order of the client's commands.
// Further cases cover stalling peers, outdated TLS and dot-stuffing.
const std::string Greeting = "S: 220 kvtest ESMTP\nC:\n";
// The peer's side from MAIL FROM to QUIT: three commands with their replies, the message at "D:",
// then the goodbye.
const std::string Transfer =
    "C:\nS: 250 ok\nC:\nS: 250 ok\nC:\nS: 354 go\nD:\nS: 250 queued\nC:\nS: 221 bye\n";
// The client's side of Transfer. The tests send ".Punkt", so the doubled dot shows the stuffing at
// work.
const std::string TransferTranscript =
    "MAIL FROM:<a@x.de>\nRCPT TO:<b@y.de>\nDATA\nSubject: t\n\n..Punkt\n.\nQUIT\n";

// A scripted peer, with TLS from the first byte unless plain is asked for.
class TScriptedPeer {
public:
    TScriptedPeer(const std::string& script, const test::TTestCertificate& certificate, bool implicitTLS) {
        // The script has to be on disk before the peer starts, as the process gets only its path.
        test::WriteWholeFile(FFolder / "script", script);
        std::vector<std::string> arguments{"--script",     (FFolder / "script").string(),
                                           "--transcript", (FFolder / "transcript").string(),
                                           "--cert",       certificate.CertificateFile.string(),
                                           "--key",        certificate.KeyFile.string()};
        if (implicitTLS) arguments.push_back("--implicit-tls");
        FPeer = std::make_unique<test::TPythonPeer>(test::PeerScript("scripted_smtp_peer.py"), arguments);
    }
    int Port() const { return FPeer->Port(); }
    std::string Transcript() const {
        // A peer that recorded nothing may have left no file; that counts as an empty transcript.
        std::string text = std::filesystem::exists(FFolder / "transcript")
                               ? test::ReadWholeFile(FFolder / "transcript")
                               : "";
        // Drops the closing mark and whatever follows it. While the mark is absent find gives npos
        // and substr keeps the whole text.
        return text.substr(0, text.find("--- closed"));
    }

private:
    // Declared before FPeer, so the peer object is destroyed first and the folder with its script
    // and transcript outlives it.
    test::TTempDir FFolder;
    std::unique_ptr<test::TPythonPeer> FPeer;
};

class SMTPClientLogin : public ::testing::Test {
protected:
    test::TTempDir FFolder;
    test::TTestCertificate FCertificate =
        test::TTestCertificate::Make(FFolder.Path(), "peer", "IP:127.0.0.1");

    void Configure(TSMTPClient& client, int port, bool implicitTLS) {
        client.Host = "127.0.0.1";
        client.Port = static_cast<std::uint16_t>(port);
        client.HeloName = "kvtest-client";
        // Without implicit TLS the client uses STARTTLS if it is offered and otherwise stays
        // unencrypted, which the test of a refused login needs.
        client.UseTLS = implicitTLS ? TIdUseTLS::utUseImplicitTLS : TIdUseTLS::utUseExplicitTLS;
        // No public authority vouches for a certificate made by the test, so the client is told
        // its fingerprint.
        client.IOHandler.Options.TrustedCertificateSHA256 = FCertificate.SHA256;
        client.Username = "anna";
        client.Password = "geheim";
    }
};

TEST_F(SMTPClientLogin, MechanismIsChosenFromWhatTheServerAnnounces) {
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end: 1 + 4 + 1 + 6 = 12.
    const std::string plain = "AUTH PLAIN " + base::Base64Encode(std::string("\0anna\0geheim", 12)) + "\n";
    const std::string challenge = "<12345@kvtest>";
    // Computed from the challenge that the script sends, so the transcript can be compared
    // exactly.
    const std::string cram = base::Base64Encode(CramResponse("anna", "geheim", challenge, false));
    // The capabilities text must end with an "S: 250 " line, since the reply is opened with
    // "250-kvtest" and would otherwise go on. An empty transcript means that MAIL FROM follows
    // directly on EHLO.
    struct TCase {
        const char* name;
        std::string capabilities;  // script lines of the EHLO reply after its first line
        std::string login;         // script of the login
        std::string userName;
        std::string transcript;  // the client's lines from the login on
    } cases[] = {
        {"PLAIN through SASL, the first announced of the client's list", "S: 250 AUTH PLAIN LOGIN\n",
         "C:\nS: 235 2.7.0 ok\n", "anna", plain},
        {"LOGIN announced only in the old form", "S: 250 AUTH=LOGIN\n",
         "C:\nS: 334 VXNlcm5hbWU6\nC:\nS: 334 UGFzc3dvcmQ6\nC:\nS: 235 ok\n", "anna",
         "AUTH LOGIN\nYW5uYQ==\nZ2VoZWlt\n"},
        {"no AUTH at all: no login", "S: 250 SIZE 1000\n", "", "anna", ""},
        {"no user name: no login", "S: 250 AUTH PLAIN\n", "", "", ""},
        {"a failing mechanism is followed by the next", "S: 250 AUTH CRAM-MD5 PLAIN\n",
         "C:\nS: 334 " + base::Base64Encode(challenge) + "\nC:\nS: 535 5.7.8 no\nC:\nS: 235 ok\n", "anna",
         "AUTH CRAM-MD5\n" + cram + "\n" + plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedPeer peer(Greeting + "S: 250-kvtest\n" + c.capabilities + c.login + Transfer, FCertificate,
                           true);
        TSMTPClient client;
        Configure(client, peer.Port(), true);
        client.Username = c.userName;
        client.Connect();
        // No call to Authenticate is needed: Send does the login before the envelope.
        client.Send("Subject: t\r\n\r\n.Punkt\r\n", "a@x.de", {"b@y.de"});
        client.Disconnect();
        // Comparing the whole transcript also catches a superfluous line. In the last case it
        // shows PLAIN following the refused CRAM-MD5 on the same connection.
        EXPECT_EQ(peer.Transcript(), "EHLO kvtest-client\n" + c.transcript + TransferTranscript);
    }
}

TEST_F(SMTPClientLogin, FailuresTellWhatTheServerSaid) {
    {
        SCOPED_TRACE("no mechanism in common: the server's capabilities are named");
        // The server announces AUTH, but only with a mechanism the client lacks, so the error
        // arises before any AUTH command; the script therefore ends with the EHLO reply.
        TScriptedPeer peer(Greeting + "S: 250-kvtest\nS: 250-SIZE 1000\nS: 250 AUTH GSSAPI\n", FCertificate,
                           true);
        TSMTPClient client;
        Configure(client, peer.Port(), true);
        client.Connect();
        try {
            client.Send("Subject: t\r\n\r\nx\r\n", "a@x.de", {"b@y.de"});
            // Reached only if Send returns; without it a send that wrongly succeeds would pass the
            // test.
            ADD_FAILURE();
        } catch (const EIdSASLNotSupported& failure) {
            // The line "kvtest" is absent because the first line of the EHLO reply isn't kept as a
            // capability.
            EXPECT_STREQ(
                failure.what(),
                "Doesn't support AUTH or the specified SASL handlers!!; CAPA: SIZE 1000\r\nAUTH GSSAPI");
        }
    }
    {
        SCOPED_TRACE("every mechanism fails: the first failure is reported");
        // The script refuses two logins in turn with different texts, so the message shows which
        // of them was kept.
        TScriptedPeer peer(Greeting +
                               "S: 250-kvtest\nS: 250 AUTH CRAM-MD5 PLAIN\nC:\nS: 334 PDE+\nC:\n"
                               "S: 535 5.7.8 erster Fehler\nC:\nS: 535 5.7.8 zweiter Fehler\n",
                           FCertificate, true);
        TSMTPClient client;
        Configure(client, peer.Port(), true);
        client.Connect();
        try {
            client.Send("Subject: t\r\n\r\nx\r\n", "a@x.de", {"b@y.de"});
            ADD_FAILURE();
        } catch (const EIdReplyRFCError& failure) {
            EXPECT_EQ(failure.ReplyCode, 535);
            EXPECT_STREQ(failure.what(), "5.7.8 erster Fehler");
        }
    }
}

TEST_F(SMTPClientLogin, NoLoginWithoutTLS) {
    {
        SCOPED_TRACE("STARTTLS is used when the server offers it");
        // After "T:" the dialogue continues under TLS with a second EHLO, whose reply the client
        // must use.
        TScriptedPeer peer(Greeting +
                               "S: 250-kvtest\nS: 250-STARTTLS\nS: 250 AUTH PLAIN\nC:\nS: 220 go\nT:\nC:\n"
                               "S: 250-kvtest\nS: 250 AUTH PLAIN\nC:\nS: 235 ok\n" +
                               Transfer,
                           FCertificate, false);
        TSMTPClient client;
        Configure(client, peer.Port(), false);
        std::string log;
        // Lines of both directions go into one log, since the credentials must not appear in
        // either.
        client.OnProtocolLine = [&](std::string_view line, bool) { log += std::string(line) + "\n"; };
        client.Connect();
        client.Send("Subject: t\r\n\r\n.Punkt\r\n", "a@x.de", {"b@y.de"});
        client.Disconnect();
        EXPECT_EQ(peer.Transcript(), "EHLO kvtest-client\nSTARTTLS\nEHLO kvtest-client\nAUTH PLAIN " +
                                         base::Base64Encode(std::string("\0anna\0geheim", 12)) + "\n" +
                                         TransferTranscript);
        // The protocol log shows the login's mechanism, never its credentials.
        EXPECT_NE(log.find("AUTH PLAIN ****"), std::string::npos) << log;
        EXPECT_EQ(log.find(base::Base64Encode(std::string("\0anna\0geheim", 12))), std::string::npos) << log;
    }
    {
        SCOPED_TRACE("without STARTTLS the login is refused before anything of it is sent");
        // PLAIN is offered so that a common mechanism exists; otherwise the client would report
        // EIdSASLNotSupported before it looks at TLS.
        TScriptedPeer peer(Greeting + "S: 250-kvtest\nS: 250 AUTH PLAIN LOGIN\n", FCertificate, false);
        TSMTPClient client;
        Configure(client, peer.Port(), false);
        client.Connect();
        EXPECT_THROW(client.Send("Subject: t\r\n\r\nx\r\n", "a@x.de", {"b@y.de"}), ELoginWithoutTLS);
        // Closed directly, because Disconnect would send QUIT and add a line to the transcript.
        client.IOHandler.Close();
        EXPECT_EQ(peer.Transcript(), "EHLO kvtest-client\n");
    }
}

// Servers that never end a line, never end a reply, or pace their bytes so that no single read
// waits long: each is cut off in bounded time and memory, with a message naming the server.
TEST_F(SMTPClientLogin, MisbehavingServerIsCutOff) {
    using TClock = std::chrono::steady_clock;
    // The limit in seconds lies well above the client's own limits, to allow for a slow machine,
    // and well below the time the peer would go on.
    struct TCase {
        const char* name;
        std::string script;
        std::string message;  // a part of the failure's text
        int withinSeconds;
    } cases[] = {
        {"64 MiB without a line break", "F: 67108864\nP: 30\n",
         "Der Server 127.0.0.1 sendet eine Zeile von mehr als 8192 Bytes", 20},
        {"a reply of 400,000 continuation lines", "M: 400000 220 weiter\nP: 30\n",
         "Der Server 127.0.0.1 sendet eine Antwort mit mehr als 1000 Zeilen", 20},
        {"the greeting one byte every 0.4 s", "W: 0.4 220 kvtest ESMTP langsam\n",
         "Der Server 127.0.0.1 hat nicht innerhalb von 2 Sekunden vollständig geantwortet", 6},
        {"every reply in time, the whole send too slow",
         Greeting + "P: 1\nS: 250 kvtest\nC:\nP: 1\nS: 250 ok\nC:\nP: 1\nS: 250 ok\nC:\nP: 1\nS: 354 go\n"
                    "D:\nP: 1\nS: 250 queued\n",
         "Der Versand über den Server 127.0.0.1 hat länger als 3 Sekunden gedauert", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedPeer peer(c.script, FCertificate, false);
        TSMTPClient client;
        Configure(client, peer.Port(), false);
        // Neither TLS nor a login takes part, so that only the limits on time and size can end the
        // dialogue.
        client.UseTLS = TIdUseTLS::utNoTLSSupport;
        client.AuthType = TIdSMTPAuthenticationType::satNone;
        // The three limits are staggered so that each case meets a different one. A greeting of 24
        // characters at 0.4 s each never pauses for 1.5 s but needs over 9 s, beyond the 2 s for a
        // reply. Replies after 1 s each keep both of these limits, yet their sum passes the 3 s
        // for the session.
        client.ReadTimeoutMs = 1500;
        client.ReplyTimeoutMs = 2000;
        client.SessionTimeoutMs = 3000;
        const auto start = TClock::now();
        try {
            // Connect stands inside the try as well: the first three cases already fail at the
            // greeting, the last one during Send.
            client.Connect();
            client.Send("Subject: t\r\n\r\nx\r\n", "a@x.de", {"b@y.de"});
            ADD_FAILURE() << "the send succeeded";
        } catch (const base::Exception& failure) {
            EXPECT_NE(std::string(failure.what()).find(c.message), std::string::npos) << failure.what();
        }
        EXPECT_LT(TClock::now() - start, std::chrono::seconds(c.withinSeconds));
        // Being cut off must also close the connection, without a call to Disconnect.
        EXPECT_FALSE(client.Connected());
    }
}

TEST_F(SMTPClientLogin, ServerWithOnlyOutdatedTLSIsNamedAsSuch) {
    for (const std::string tls : {"implicit", "starttls"}) {
        SCOPED_TRACE(tls);
        test::TSMTPPeer peer({.TLS = tls, .MaxTLS = "1.1", .Certificate = &FCertificate});
        TSMTPClient client;
        Configure(client, peer.Port(), tls == "implicit");
        // With STARTTLS it is made compulsory, so that going on without encryption is no way out.
        client.UseTLS = tls == "implicit" ? TIdUseTLS::utUseImplicitTLS : TIdUseTLS::utUseRequireTLS;
        client.AuthType = TIdSMTPAuthenticationType::satNone;
        try {
            // The implicit case fails here, the STARTTLS case only in Send.
            client.Connect();
            client.Send("Subject: t\r\n\r\nx\r\n", "a@x.de", {"b@y.de"});
            ADD_FAILURE() << "TLS below 1.2 was accepted";
        } catch (const base::Exception& refusal) {
            // This text appears only when the client's second connection has confirmed the cause;
            // otherwise the plain handshake error would come through.
            EXPECT_NE(std::string(refusal.what())
                          .find("TLS-Verbindung zu 127.0.0.1 fehlgeschlagen: Der Server bietet nur eine "
                                "veraltete TLS-Version (TLS 1.0 oder 1.1) an"),
                      std::string::npos)
                << refusal.what();
        }
        // The refusal must come before any message is handed over.
        EXPECT_TRUE(peer.Received().empty());
    }
}

TEST(SMTPClient, DotStuffingAndLineBreaks) {
    // The fourth case shows that one dot is added however many there are, and none within a line.
    // The last shows that an empty message gets no line break.
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\n.b\r\n", "a\r\n..b\r\n"},
        {".\r\n", "..\r\n"},
        {"a\nb\rc", "a\r\nb\r\nc\r\n"},
        {"x.y\r\n..z", "x.y\r\n...z\r\n"},
        {"", ""},
    };
    for (const auto& [message, wire] : cases) EXPECT_EQ(TSMTPClient::DotStuffed(message), wire);
}

}  // namespace
}  // namespace kv::mail
