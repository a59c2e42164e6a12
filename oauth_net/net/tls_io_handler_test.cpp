// Tests of the TLS settings of one connection and how the server's certificate is checked.
#include "oauth_net/net/tls_io_handler.h"

#include <gtest/gtest.h>

#include "oauth_net/net/net_errors.h"
#include "tests/support/mail_peers.h"

namespace kv::net {
namespace {

using test::TSMTPPeer;
using test::TTestCertificate;

// Runs the connection against test peers that speak TLS from the first byte, using two
// certificates made for the fixture. Greeting is the common path: connect, handshake, then read
// the peer's first line, so a test that gets a line back has passed the certificate check. The
// tests vary only the connection's options, the host and the peer, and look at the greeting, the
// negotiated version or the exception.
class TLSConnectionTest : public ::testing::Test {
protected:
    // Declared before the certificates because members are initialised in order and both are made
    // in this folder; it is also destroyed after them.
    test::TTempDir FFolder;
    TTestCertificate FLocalhost =
        TTestCertificate::Make(FFolder.Path(), "localhost", "DNS:localhost,IP:127.0.0.1");
    TTestCertificate FOtherHost = TTestCertificate::Make(FFolder.Path(), "other", "DNS:mail.example.org");

    // Connects with implicit TLS and reads the greeting.
    std::string Greeting(TMyIdSSLIOHandlerSocketOpenSSL& connection, const std::string& host, int port) {
        connection.Connect(host, static_cast<std::uint16_t>(port), 10000);
        connection.StartTLS();
        return connection.ReadLn();
    }
};

TEST_F(TLSConnectionTest, CertificateIsCheckedAgainstTrustAnchorsAndHostName) {
    TSMTPPeer trusted({.TLS = "implicit", .Certificate = &FLocalhost});
    TSMTPPeer foreign({.TLS = "implicit", .Certificate = &FOtherHost});
    struct TCase {
        const char* name;
        TSMTPPeer& peer;
        std::string host;
        std::string caFile;
        std::string pinned;
        // Accepted rows must yield a greeting; the others must raise ECertificateError, and any
        // other exception fails the test.
        bool accepted;
    } cases[] = {
        {"system store does not know a self-made certificate", trusted, "127.0.0.1", "", "", false},
        {"trusted anchor, matching IP address", trusted, "127.0.0.1", FLocalhost.CertificateFile, "", true},
        {"trusted anchor, matching host name", trusted, "localhost", FLocalhost.CertificateFile, "", true},
        {"trusted anchor, foreign host name", foreign, "127.0.0.1", FOtherHost.CertificateFile, "", false},
        {"pinned fingerprint replaces chain and name", foreign, "127.0.0.1", "", FOtherHost.SHA256, true},
        {"pinned fingerprint with colons and capitals", foreign, "127.0.0.1", "", "", true},
        {"another certificate's fingerprint", foreign, "127.0.0.1", "", FLocalhost.SHA256, false},
    };
    // The fingerprint as programs show it: upper case, byte by byte with colons.
    std::string shown;
    // Takes two digits at a time and puts a colon before every pair but the first: "ab12" becomes
    // "AB:12".
    for (std::size_t i = 0; i < FOtherHost.SHA256.size(); i += 2)
        shown += (i ? ":" : "") + std::string(1, std::toupper(FOtherHost.SHA256[i])) +
                 std::string(1, std::toupper(FOtherHost.SHA256[i + 1]));
    // The index refers to the row with colons and capitals, whose fingerprint is left empty in the
    // table. It has to follow when rows are added or moved before it.
    cases[5].pinned = shown;

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection for each row, so no options or state carry over from the last one.
        TMyIdSSLIOHandlerSocketOpenSSL connection;
        connection.Options.CAFile = c.caFile;
        connection.Options.TrustedCertificateSHA256 = c.pinned;
        if (c.accepted) {
            // 220 is the SMTP code for a service that is ready; reading it shows that data flows
            // after the handshake.
            EXPECT_EQ(Greeting(connection, c.host, c.peer.Port()).substr(0, 4), "220 ");
        } else {
            try {
                Greeting(connection, c.host, c.peer.Port());
                ADD_FAILURE() << "the certificate was accepted";
            } catch (const ECertificateError& refusal) {
                EXPECT_NE(std::string(refusal.what()).find("Das Zertifikat des Servers " + c.host),
                          std::string::npos)
                    << refusal.what();
            }
            // A refusal must also have closed the socket, so that nothing can be sent to the peer
            // afterwards.
            EXPECT_FALSE(connection.Connected());
        }
    }
}

// The minimum stays at its default of TLS 1.2. The second row thus leaves exactly one version, and
// the first expects the highest one both sides know.
TEST_F(TLSConnectionTest, HighestVersionIsBoundedByTheSetting) {
    TSMTPPeer peer({.TLS = "implicit", .Certificate = &FLocalhost});
    const std::pair<TIdOpenSSLVersion, std::string> cases[] = {
        {TIdOpenSSLVersion::Undefined, "TLSv1.3"},
        {TIdOpenSSLVersion::TLSv1_2, "TLSv1.2"},
    };
    for (const auto& [maximum, negotiated] : cases) {
        TMyIdSSLIOHandlerSocketOpenSSL connection;
        connection.Options.CAFile = FLocalhost.CertificateFile;
        connection.Options.TLSVersionMaximum = maximum;
        Greeting(connection, "127.0.0.1", peer.Port());
        EXPECT_EQ(connection.TLSVersion(), negotiated);
    }
}

// With the default minimum of 1.2 and a maximum of 1.1 the permitted range is empty, so no version
// can be agreed. ENetError is the base class, so the test does not depend on which handshake error
// is raised.
TEST_F(TLSConnectionTest, TLSBelowVersionOnePointTwoIsRefused) {
    TSMTPPeer peer({.TLS = "implicit", .Certificate = &FLocalhost});
    TMyIdSSLIOHandlerSocketOpenSSL connection;
    connection.Options.CAFile = FLocalhost.CertificateFile;
    connection.Options.TLSVersionMaximum = TIdOpenSSLVersion::TLSv1_1;
    EXPECT_THROW(Greeting(connection, "127.0.0.1", peer.Port()), ENetError);
}

TEST_F(TLSConnectionTest, RefusedConnectionNamesTheHost) {
    TMyIdSSLIOHandlerSocketOpenSSL connection;
    const int port = 1;  // tcpmux: nobody listens there
    try {
        connection.Connect("127.0.0.1", static_cast<std::uint16_t>(port), 10000);
        ADD_FAILURE();
    } catch (const ENetError& failure) {
        EXPECT_NE(std::string(failure.what()).find("127.0.0.1:" + std::to_string(port)), std::string::npos);
    }
}

}  // namespace
}  // namespace kv::net
