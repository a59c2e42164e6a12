#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/program_settings.h"

namespace kv::net {

using base::TIdOpenSSLVersion;

// The TLS settings of one connection. Server certificates are checked against the system's trust
// store (chain and host name) unless the account pins one certificate by its SHA-256 fingerprint,
// for servers with a certificate of their own making.
struct TTLSOptions {
    TIdOpenSSLVersion TLSVersionMinimum = TIdOpenSSLVersion::TLSv1_2;
    TIdOpenSSLVersion TLSVersionMaximum = TIdOpenSSLVersion::Undefined;  // Undefined: no bound
    std::string CipherList = "ALL:!COMPLEMENTOFDEFAULT:!eNULL";
    std::string CipherSuites = "TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256:TLS_AES_128_GCM_SHA256";
    bool UseServerCipherPreferences = false;
    // Hex digits of the SHA-256 of the server certificate to trust instead (":" and blanks allowed).
    std::string TrustedCertificateSHA256;
    // Trust anchors in one PEM file instead of the system store (an installation's own CA).
    std::string CAFile;
};

// One TCP connection to a server that can be switched to TLS, as the mail client uses it: lines
// are read up to LF, bytes are written as they are. Every failure raises ENetError (a refused
// certificate ECertificateError) whose text names the host; the connection is then unusable.
// No wait lasts longer than ReadTimeoutMs, and none outlasts a deadline that is set: a peer that
// drips bytes or sends a line without end is cut off.
// The failure's text for a server that speaks only TLS versions below 1.2.
std::string OutdatedTLSText(const std::string& host);

class TMyIdSSLIOHandlerSocketOpenSSL {
public:
    TMyIdSSLIOHandlerSocketOpenSSL();
    ~TMyIdSSLIOHandlerSocketOpenSSL();
    TMyIdSSLIOHandlerSocketOpenSSL(const TMyIdSSLIOHandlerSocketOpenSSL&) = delete;
    TMyIdSSLIOHandlerSocketOpenSSL& operator=(const TMyIdSSLIOHandlerSocketOpenSSL&) = delete;

    TTLSOptions Options;
    int ReadTimeoutMs = 60000;
    // A line longer than this (without its line break) ends the connection.
    std::size_t MaxLineBytes = 8192;

    using TClock = std::chrono::steady_clock;
    // Deadlines for every wait from now on (handshake, reads, writes); the text is the failure's
    // message when one passes. The reply deadline is for one reply, the session's for all of it.
    void SetSessionDeadline(TClock::time_point at, std::string expiredText);
    void SetReplyDeadline(TClock::time_point at, std::string expiredText);
    void ClearReplyDeadline() { FReplyDeadline.reset(); }
    // Opens the TCP connection (the first address of host that answers within the time-out).
    void Connect(const std::string& host, std::uint16_t port, int connectTimeoutMs);
    // Handshake on the open connection and check of the server's certificate.
    void StartTLS();
    // In place of StartTLS after a failed handshake: whether the server answers a handshake that
    // offers only TLS 1.0 and 1.1 with one of them. Nothing is sent after its hello; closes.
    bool ServerOffersOnlyOutdatedTLS();
    void Close();

    bool Connected() const { return FSocket >= 0; }
    bool TLSActive() const { return FTLS != nullptr; }
    // "TLSv1.2", "TLSv1.3"; empty without TLS.
    std::string TLSVersion() const;
    // The local address of the connection in text form ("127.0.0.1", "::1").
    const std::string& LocalAddress() const { return FLocalAddress; }
    const std::string& Host() const { return FHost; }

    // One line without its line break (CR LF or LF); raises ENetError when the peer closes first.
    std::string ReadLn();
    void Write(std::string_view bytes);

private:
    struct TTLSState;
    struct TDeadline {
        TClock::time_point At;
        std::string ExpiredText;
    };
    std::size_t ReadSome(char* buffer, std::size_t size);
    // Waits until the socket can be read (or written); raises when a time-out or deadline passes.
    void WaitForSocket(bool forWriting);
    [[noreturn]] void Fail(const std::string& what);

    int FSocket = -1;
    std::string FHost;
    std::string FLocalAddress;
    std::string FBuffer;
    std::size_t FScanned = 0;  // bytes of FBuffer known to hold no line break
    std::optional<TDeadline> FSessionDeadline;
    std::optional<TDeadline> FReplyDeadline;
    std::unique_ptr<TTLSState> FTLS;
};

}  // namespace kv::net
