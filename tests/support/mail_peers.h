#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/python_peer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificate.h"

namespace kv::test {

// One message as the test mail server stored it: the bytes as received and the envelope
// ("mail_from", "rcpt_tos", "tls" version, login "mechanism", "host").
struct TReceivedMail {
    std::string Bytes;
    nlohmann::json Envelope;
};

// The test mail server (aiosmtpd) on a loopback address, for as long as the object lives.
class TSMTPPeer {
public:
    struct TOptions {
        std::string Host = "127.0.0.1";
        int Port = 0;              // 0: a free port
        std::string TLS = "none";  // "none", "starttls", "implicit"
        std::string MaxTLS = "1.3";
        std::string User;  // set: password logins and XOAUTH2 are offered
        std::string Password;
        std::string Token;  // the XOAUTH2 bearer token it accepts
        std::string TokenIssuer;  // set: XOAUTH2 accepts the tokens this OAuth2 server signed instead
        std::string Mechanisms = "PLAIN LOGIN CRAM-MD5 XOAUTH2";
        std::vector<std::string> Refuse;  // recipients answered with 550
        const TTestCertificate* Certificate = nullptr;
    };

    explicit TSMTPPeer(const TOptions& options);
    int Port() const { return FPeer->Port(); }
    std::vector<TReceivedMail> Received() const;
    int Connections() const;

private:
    TTempDir FSpool;
    std::unique_ptr<TPythonPeer> FPeer;
};

// The test DNS server (dnslib) on 127.0.0.1, answering from zone text.
class TDNSPeer {
public:
    explicit TDNSPeer(const std::string& zone, int port = 0);
    int Port() const { return FPeer->Port(); }

private:
    TTempDir FFolder;
    std::unique_ptr<TPythonPeer> FPeer;
};

// How Python's email package reads the message: "headers" (decoded), "addresses" (of From, To, Cc
// and Reply-To where present, each as its list of addr-specs), "header_names",
// "content_type", "content_type_raw", "charset", "is_multipart", "text", "text_content_type_raw",
// "attachments" [{"filename", "content_type", "sha256", "size"}, with withData also "data" (Base64)].
nlohmann::json ReadMailWithPython(const std::string& bytes, bool withData = false);

// Lower-case hex SHA-256 of bytes.
std::string SHA256Hex(const std::string& bytes);

std::string PeerScript(const std::string& name);

}  // namespace kv::test
