/*
 * Runs one TCP connection at a time, in the clear or with TLS laid over it. Connect opens the
 * socket, StartTLS may follow at once or after a plain exchange, and from then on ReadSome and
 * Write go through TLS because FTLS is set. An FSocket below zero means there is no connection,
 * and FBuffer holds received bytes that ReadLn has not handed out yet. Read and write failures
 * close the connection and throw, so a new Connect must come before further use.
 */
#include "oauth_net/tls_io_handler.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstring>

#include "oauth_net/net_errors.h"

namespace kv::net {

namespace {

// Undefined gives 0, which OpenSSL takes as the lowest or highest version it supports, depending
// on which bound is set.
int OpenSSLVersionNumber(TIdOpenSSLVersion version) {
    switch (version) {
        case TIdOpenSSLVersion::SSLv3:
            return SSL3_VERSION;
        case TIdOpenSSLVersion::TLSv1:
            return TLS1_VERSION;
        case TIdOpenSSLVersion::TLSv1_1:
            return TLS1_1_VERSION;
        case TIdOpenSSLVersion::TLSv1_2:
            return TLS1_2_VERSION;
        case TIdOpenSSLVersion::TLSv1_3:
            return TLS1_3_VERSION;
        case TIdOpenSSLVersion::Undefined:
            break;
    }
    return 0;  // no bound
}

// Returns the oldest queued error and drops the rest, so that leftovers cannot show up in the text
// of a later failure. The result is empty when nothing was queued, and StartTLS then puts in its
// own wording.
std::string OpenSSLErrorText() {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return {};
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// Brings a fingerprint into the form CertificateSHA256 produces, so the two compare as plain
// strings: "AB:CD 12" becomes "abcd12".
std::string HexDigits(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += static_cast<char>(std::tolower(c));
    return digits;
}

// Each digest byte gives two lower-case digits, high half first: 0xA7 becomes "a7", and the 32
// bytes of SHA-256 become 64 characters.
std::string CertificateSHA256(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    X509_digest(certificate, EVP_sha256(), digest, &length);
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

bool IsIPAddress(const std::string& host) {
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// Splits the time into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs. Zero means
// waiting without limit.
void SetTimeout(int socket, int option, int milliseconds) {
    timeval time{milliseconds / 1000, (milliseconds % 1000) * 1000};
    setsockopt(socket, SOL_SOCKET, option, &time, sizeof time);
}

}  // namespace

// Owns both OpenSSL objects, so an exception in StartTLS releases them too. The socket is not part
// of it: SSL_set_fd leaves closing the descriptor to Close.
struct TMyIdSSLIOHandlerSocketOpenSSL::TTLSState {
    SSL_CTX* Context = nullptr;
    SSL* Connection = nullptr;
    ~TTLSState() {
        if (Connection) SSL_free(Connection);
        if (Context) SSL_CTX_free(Context);
    }
};

TMyIdSSLIOHandlerSocketOpenSSL::TMyIdSSLIOHandlerSocketOpenSSL() = default;
TMyIdSSLIOHandlerSocketOpenSSL::~TMyIdSSLIOHandlerSocketOpenSSL() {
    Close();
}

// Has to throw on every path: ReadSome ends in a call to it with no return value after it.
void TMyIdSSLIOHandlerSocketOpenSSL::Fail(const std::string& what) {
    Close();
    throw ENetError(what);
}

// Drops a connection that is still open, then tries the resolved addresses in order until one
// answers. The time-out counts per address, so three dead addresses at 10000 ms can take 30 s, the
// name look-up not included. The host is kept because StartTLS checks the certificate against it.
void TMyIdSSLIOHandlerSocketOpenSSL::Connect(const std::string& host, std::uint16_t port,
                                             int connectTimeoutMs) {
    Close();
    FHost = host;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    const std::string service = std::to_string(port);
    if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses); rc != 0)
        throw ENetError("Der Server " + host + " wurde nicht gefunden: " + gai_strerror(rc));

    std::string lastError = "keine Adresse";
    for (addrinfo* a = addresses; a && FSocket < 0; a = a->ai_next) {
        int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (s < 0) continue;
        int rc = connect(s, a->ai_addr, a->ai_addrlen);
        // The socket becomes writable when the attempt ends, whether it worked or not; only
        // SO_ERROR tells which. A poll result of 0 means the time ran out.
        if (rc < 0 && errno == EINPROGRESS) {
            pollfd p{s, POLLOUT, 0};
            rc = poll(&p, 1, connectTimeoutMs);
            int error = 0;
            socklen_t length = sizeof error;
            if (rc == 0)
                error = ETIMEDOUT;
            else if (rc > 0)
                getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length);
            else
                error = errno;
            rc = error == 0 ? 0 : -1;
            // Handed on through errno because the failure branch below reads its text from there.
            errno = error;
        }
        if (rc == 0) {
            // Back to blocking mode, because the time-outs set below only work there; otherwise
            // recv would return EAGAIN at once and ReadSome would take that for a time-out.
            fcntl(s, F_SETFL, fcntl(s, F_GETFL) & ~O_NONBLOCK);
            FSocket = s;
        } else {
            // The text is taken before the socket is closed, since close may change errno.
            lastError = std::strerror(errno);
            ::close(s);
        }
    }
    freeaddrinfo(addresses);
    if (FSocket < 0)
        throw ENetError("Verbindung zu " + host + ":" + service + " fehlgeschlagen: " + lastError);

    SetTimeout(FSocket, SO_RCVTIMEO, ReadTimeoutMs);
    SetTimeout(FSocket, SO_SNDTIMEO, ReadTimeoutMs);
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    char text[INET6_ADDRSTRLEN] = "";
    if (getsockname(FSocket, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
        if (local.ss_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&local)->sin_addr, text, sizeof text);
        else
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr, text, sizeof text);
    }
    FLocalAddress = text;
}

// Works on a connected socket and keeps the new state in a local until the handshake and the
// certificate check have passed. FTLS therefore stays empty on failure, and Close only has the
// socket to close.
void TMyIdSSLIOHandlerSocketOpenSSL::StartTLS() {
    if (FSocket < 0) throw ENetError("Keine Verbindung zu " + FHost + ".");
    // Bytes that arrived before the handshake came unprotected; they must not pass for TLS data.
    FBuffer.clear();
    auto tls = std::make_unique<TTLSState>();
    tls->Context = SSL_CTX_new(TLS_client_method());
    if (!tls->Context) Fail("TLS kann nicht eingerichtet werden: " + OpenSSLErrorText());
    SSL_CTX* context = tls->Context;
    SSL_CTX_set_min_proto_version(context, OpenSSLVersionNumber(Options.TLSVersionMinimum));
    SSL_CTX_set_max_proto_version(context, OpenSSLVersionNumber(Options.TLSVersionMaximum));
    SSL_CTX_set_cipher_list(context, Options.CipherList.c_str());
    SSL_CTX_set_ciphersuites(context, Options.CipherSuites.c_str());
    if (Options.UseServerCipherPreferences) SSL_CTX_set_options(context, SSL_OP_CIPHER_SERVER_PREFERENCE);

    // A pin without any hex digit counts as no pin and leads to the normal chain check.
    const std::string pinned = HexDigits(Options.TrustedCertificateSHA256);
    if (pinned.empty()) {
        if (Options.CAFile.empty())
            SSL_CTX_set_default_verify_paths(context);
        else
            SSL_CTX_load_verify_locations(context, Options.CAFile.c_str(), nullptr);
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    } else {
        // The pinned certificate is compared after the handshake, in place of the chain check.
        SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    }

    tls->Connection = SSL_new(context);
    SSL* ssl = tls->Connection;
    SSL_set_fd(ssl, FSocket);
    // The server name extension carries host names only, so it is left out for a literal IP
    // address.
    if (!IsIPAddress(FHost)) SSL_set_tlsext_host_name(ssl, FHost.c_str());
    if (pinned.empty()) {
        // A valid chain alone would also accept another host's certificate, so the name has to
        // match too. A literal address is compared with the IP entries of the certificate instead
        // of its DNS names.
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
        if (IsIPAddress(FHost))
            X509_VERIFY_PARAM_set1_ip_asc(param, FHost.c_str());
        else
            SSL_set1_host(ssl, FHost.c_str());
    }

    if (SSL_connect(ssl) != 1) {
        // A verify result other than X509_V_OK means the certificate was refused, which gets its
        // own exception type; everything else is reported as a network error.
        long verify = SSL_get_verify_result(ssl);
        std::string reason = OpenSSLErrorText();
        Close();
        if (pinned.empty() && verify != X509_V_OK)
            throw ECertificateError("Das Zertifikat des Servers " + FHost +
                                    " ist nicht vertrauenswürdig: " + X509_verify_cert_error_string(verify));
        throw ENetError("TLS-Verbindung zu " + FHost +
                        " fehlgeschlagen: " + (reason.empty() ? std::string("Verbindung getrennt") : reason));
    }
    if (!pinned.empty()) {
        // This call returns a reference that must be freed. Without a certificate the actual value
        // stays empty and cannot equal the pin, which is not empty here.
        X509* certificate = SSL_get1_peer_certificate(ssl);
        const std::string actual = certificate ? CertificateSHA256(certificate) : std::string();
        X509_free(certificate);
        if (actual != pinned) {
            Close();
            throw ECertificateError("Das Zertifikat des Servers " + FHost +
                                    " stimmt nicht mit dem hinterlegten Fingerabdruck überein (SHA-256 " +
                                    actual + ").");
        }
    }
    FTLS = std::move(tls);
}

std::string TMyIdSSLIOHandlerSocketOpenSSL::TLSVersion() const {
    return FTLS ? SSL_get_version(FTLS->Connection) : std::string();
}

// Can be called repeatedly and without a connection. The TLS shutdown goes first because its
// closing message still needs the open socket. FHost stays, as later error messages name it.
void TMyIdSSLIOHandlerSocketOpenSSL::Close() {
    if (FTLS) {
        SSL_shutdown(FTLS->Connection);
        FTLS.reset();
    }
    if (FSocket >= 0) ::close(FSocket);
    FSocket = -1;
    FBuffer.clear();
}

// Returns as soon as some bytes are there, possibly fewer than asked for. The end of the
// connection is thrown, not returned as 0. It reads past FBuffer, so bytes ReadLn has kept do not
// come out here.
std::size_t TMyIdSSLIOHandlerSocketOpenSSL::ReadSome(char* buffer, std::size_t size) {
    if (FSocket < 0) throw ENetError("Keine Verbindung zu " + FHost + ".");
    if (FTLS) {
        int n = SSL_read(FTLS->Connection, buffer, static_cast<int>(size));
        if (n > 0) return static_cast<std::size_t>(n);
        int error = SSL_get_error(FTLS->Connection, n);
        if (error == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK))
            Fail("Zeitüberschreitung beim Lesen von " + FHost + ".");
        Fail("Die Verbindung zu " + FHost + " wurde getrennt.");
    }
    ssize_t n = ::recv(FSocket, buffer, size, 0);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        Fail("Zeitüberschreitung beim Lesen von " + FHost + ".");
    Fail("Die Verbindung zu " + FHost + " wurde getrennt.");
}

// Cuts at the LF and drops one CR before it. If a chunk brings "250-a\r\n250 b\r\n", the first
// call returns "250-a" and the second takes "250 b" from FBuffer without reading. If the
// connection ends in mid-line, ReadSome throws and the partial line is lost.
std::string TMyIdSSLIOHandlerSocketOpenSSL::ReadLn() {
    std::size_t end;
    while ((end = FBuffer.find('\n')) == std::string::npos) {
        char chunk[4096];
        std::size_t n = ReadSome(chunk, sizeof chunk);
        FBuffer.append(chunk, n);
    }
    std::string line = FBuffer.substr(0, end);
    FBuffer.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Repeats until everything is sent, because one call may take only part of it. TLS pieces are
// limited to 1 MiB so that the length fits an int: 2.5 MiB needs at least three calls. On failure,
// earlier pieces may already have gone out.
void TMyIdSSLIOHandlerSocketOpenSSL::Write(std::string_view bytes) {
    if (FSocket < 0) throw ENetError("Keine Verbindung zu " + FHost + ".");
    while (!bytes.empty()) {
        long n;
        if (FTLS)
            n = SSL_write(FTLS->Connection, bytes.data(),
                          static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)));
        else
            n = ::send(FSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) Fail("Schreiben an " + FHost + " fehlgeschlagen.");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace kv::net
