// The TLS settings of one connection and how the server's certificate is checked.
#include "oauth_net/net/tls_io_handler.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "oauth_net/net/net_error_texts.h"
#include "oauth_net/net/net_errors.h"

namespace kv::net {

namespace {

// Opens a TCP connection to a server, can switch it to TLS through OpenSSL, and moves lines and
// bytes over it. Connect leaves a non-blocking socket in FSocket; StartTLS runs the handshake and
// the certificate check on it and only then hands its OpenSSL objects to FTLS. From then on
// ReadSome and Write go through OpenSSL instead of recv and send. When a handshake, read or write
// cannot proceed, it waits in WaitForSocket, which applies the read time-out and the deadlines. A
// failed handshake closes the socket, so ServerOffersOnlyOutdatedTLS needs a new Connect first.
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
    // OpenSSL takes 0 as its lowest supported version when set as the minimum and as its highest
    // when set as the maximum, so one value serves both calls in StartTLS.
    return 0;  // no bound
}

// Takes the oldest queued error and drops the rest, because entries left in the thread's queue
// would mislead a later SSL_get_error. An empty queue gives an empty text.
std::string OpenSSLErrorText() {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return {};
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// Brings a fingerprint into the form CertificateSHA256 produces, so that the two compare as plain
// strings: "AB:CD 01" becomes "abcd01".
std::string HexDigits(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += static_cast<char>(std::tolower(c));
    return digits;
}

std::string CertificateSHA256(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    X509_digest(certificate, EVP_sha256(), digest, &length);
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // The high half of the byte comes first: 0xAF gives index 10, "a", then index 15, "f". A
        // SHA-256 digest of 32 bytes thus becomes 64 digits.
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

bool IsIPAddress(const std::string& host) {
    // Sized for an IPv6 address (16 bytes), which also holds the 4 bytes of an IPv4 one.
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// What the server's handshake said about its TLS version: the version of its ServerHello, and
// whether it refused ours with the protocol-version alert.
struct TPeerVersionSeen {
    int ServerHelloVersion = 0;
    bool ProtocolVersionAlert = false;
    // A version of 0 means that no ServerHello was seen. A TLS 1.3 server writes 1.2 into this
    // field, so it does not count as outdated; TLS 1.1 (0x0302) lies below 1.2 (0x0303) and does.
    bool HelloBelowTLS12() const { return ServerHelloVersion != 0 && ServerHelloVersion < TLS1_2_VERSION; }
};

// OpenSSL calls this for each protocol message. Outgoing ones are skipped, and a null arg means
// that the handshake is over and its record gone. An alert holds its level in byte 0 and its
// description in byte 1. A ServerHello has its type in byte 0, a length in bytes 1 to 3 and the
// version in bytes 4 and 5, so 3 and 2 give 0x0302.
void NotePeerVersion(int writeP, int, int contentType, const void* buf, size_t len, SSL*, void* arg) {
    if (writeP || !arg) return;
    auto* seen = static_cast<TPeerVersionSeen*>(arg);
    const auto* bytes = static_cast<const unsigned char*>(buf);
    if (contentType == SSL3_RT_ALERT && len >= 2 && bytes[1] == SSL_AD_PROTOCOL_VERSION)
        seen->ProtocolVersionAlert = true;
    else if (contentType == SSL3_RT_HANDSHAKE && len >= 6 && bytes[0] == SSL3_MT_SERVER_HELLO)
        seen->ServerHelloVersion = bytes[4] << 8 | bytes[5];
}

int SecondsText(std::chrono::milliseconds time) {
    // Rounds up, so that a short wait is not reported as 0 seconds: 1500 ms gives 2499 / 1000 = 2,
    // while 60000 ms stays 60.
    return static_cast<int>((time.count() + 999) / 1000);
}

}  // namespace

std::string OutdatedTLSText(const std::string& host) {
    return "TLS-Verbindung zu " + host +
           " fehlgeschlagen: Der Server bietet nur eine veraltete TLS-Version (TLS 1.0 oder 1.1) an; "
           "verschlüsselt wird erst ab TLS 1.2. Bitten Sie den Betreiber des Servers, TLS 1.2 einzuschalten.";
}

struct TMyIdSSLIOHandlerSocketOpenSSL::TTLSState {
    SSL_CTX* Context = nullptr;
    SSL* Connection = nullptr;
    // Also runs when StartTLS throws before the state has reached FTLS. SSL_set_fd leaves the
    // socket with the caller, so freeing the connection does not close it; Close does that.
    ~TTLSState() {
        if (Connection) SSL_free(Connection);
        if (Context) SSL_CTX_free(Context);
    }
};

TMyIdSSLIOHandlerSocketOpenSSL::TMyIdSSLIOHandlerSocketOpenSSL() = default;
TMyIdSSLIOHandlerSocketOpenSSL::~TMyIdSSLIOHandlerSocketOpenSSL() {
    Close();
}

// Callers build the text, including any errno in it, before the call, so closing the socket cannot
// change it. A deadline's text may be passed by reference because Close leaves the deadlines
// alone.
void TMyIdSSLIOHandlerSocketOpenSSL::Fail(const std::string& what) {
    Close();
    throw ENetError(what);
}

void TMyIdSSLIOHandlerSocketOpenSSL::Connect(const std::string& host, std::uint16_t port,
                                             int connectTimeoutMs) {
    // Leaves FSocket at -1, which the address loop below relies on to know that nothing is
    // connected yet.
    Close();
    FHost = host;
    // The zeroed hints leave the address family open, so both IPv4 and IPv6 addresses are tried;
    // the socket type keeps an address from being listed once per type.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    const std::string service = std::to_string(port);
    if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses); rc != 0)
        throw ENetError("Der Server " + host + " wurde nicht gefunden: " + ResolverErrorText(rc));

    std::string lastError = "keine Adresse";
    for (addrinfo* a = addresses; a && FSocket < 0; a = a->ai_next) {
        int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (s < 0) continue;
        int rc = connect(s, a->ai_addr, a->ai_addrlen);
        // A non-blocking connect usually reports EINPROGRESS. The socket turns writable when the
        // attempt ends, whether it succeeded or not, and SO_ERROR tells which. The time-out
        // applies to each address: with 10000 ms, two silent addresses take up to 20 seconds.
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
            // Puts the outcome into the same form as an immediate connect, rc plus errno, so the
            // branch below handles both.
            rc = error == 0 ? 0 : -1;
            errno = error;
        }
        if (rc == 0) {
            FSocket = s;  // stays non-blocking: every wait is a poll with its own limit
        } else {
            // errno has to be read before close, which may overwrite it.
            lastError = SocketErrorText(errno);
            ::close(s);
        }
    }
    // Freed ahead of the throw below, so the list is released on failure too.
    freeaddrinfo(addresses);
    if (FSocket < 0)
        throw ENetError("Verbindung zu " + host + ":" + service + " fehlgeschlagen: " + lastError);

    sockaddr_storage local{};
    socklen_t length = sizeof local;
    char text[INET6_ADDRSTRLEN] = "";
    if (getsockname(FSocket, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
        if (local.ss_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&local)->sin_addr, text, sizeof text);
        else
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr, text, sizeof text);
    }
    // Stays empty when getsockname fails; the connection is kept all the same.
    FLocalAddress = text;
}

void TMyIdSSLIOHandlerSocketOpenSSL::StartTLS() {
    if (FSocket < 0) throw ENetError("Keine Verbindung zu " + FHost + ".");
    // Bytes that arrived before the handshake came unprotected; they must not pass for TLS data.
    FBuffer.clear();
    FScanned = 0;
    // Held locally until everything has succeeded. If a step fails, Close finds no FTLS and sends
    // no TLS shutdown, and unwinding frees the objects.
    auto tls = std::make_unique<TTLSState>();
    tls->Context = SSL_CTX_new(TLS_client_method());
    if (!tls->Context) Fail("TLS kann nicht eingerichtet werden: " + OpenSSLErrorText());
    SSL_CTX* context = tls->Context;
    SSL_CTX_set_min_proto_version(context, OpenSSLVersionNumber(Options.TLSVersionMinimum));
    SSL_CTX_set_max_proto_version(context, OpenSSLVersionNumber(Options.TLSVersionMaximum));
    // This list covers TLS 1.2 and below; the TLS 1.3 suites have a setting of their own, made by
    // the next call.
    SSL_CTX_set_cipher_list(context, Options.CipherList.c_str());
    SSL_CTX_set_ciphersuites(context, Options.CipherSuites.c_str());
    if (Options.UseServerCipherPreferences) SSL_CTX_set_options(context, SSL_OP_CIPHER_SERVER_PREFERENCE);

    // Whether a pin exists decides three things: the trust anchors, the host name check, and the
    // comparison after the handshake.
    const std::string pinned = HexDigits(Options.TrustedCertificateSHA256);
    if (pinned.empty()) {
        if (Options.CAFile.empty())
            SSL_CTX_set_default_verify_paths(context);
        else
            SSL_CTX_load_verify_locations(context, Options.CAFile.c_str(), nullptr);
        // On a client this makes the handshake itself fail when the chain or the name does not
        // fit, so no application data is exchanged first.
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    } else {
        // The pinned certificate is compared after the handshake, in place of the chain check.
        SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    }

    tls->Connection = SSL_new(context);
    SSL* ssl = tls->Connection;
    SSL_set_fd(ssl, FSocket);
    // The server name extension carries host names only, not address literals.
    if (!IsIPAddress(FHost)) SSL_set_tlsext_host_name(ssl, FHost.c_str());
    if (pinned.empty()) {
        // An address is matched against the certificate's IP entries and a name against its DNS
        // entries. A mismatch then shows up as a verification error, just like a broken chain.
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
        if (IsIPAddress(FHost))
            X509_VERIFY_PARAM_set1_ip_asc(param, FHost.c_str());
        else
            SSL_set1_host(ssl, FHost.c_str());
    }

    TPeerVersionSeen peerVersion;
    SSL_set_msg_callback(ssl, NotePeerVersion);
    // OpenSSL keeps a pointer to this local object, so it has to be detached on every way out of
    // the handshake loop, the exception included.
    SSL_set_msg_callback_arg(ssl, &peerVersion);
    int handshake;
    // On a non-blocking socket SSL_connect stops whenever it needs the network and has to be
    // called again once the socket is ready. Other errors end the loop.
    while ((handshake = SSL_connect(ssl)) != 1) {
        const int error = SSL_get_error(ssl, handshake);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) break;
        try {
            WaitForSocket(error == SSL_ERROR_WANT_WRITE);
        } catch (...) {
            SSL_set_msg_callback_arg(ssl, nullptr);
            throw;
        }
    }
    SSL_set_msg_callback_arg(ssl, nullptr);
    if (handshake != 1) {
        long verify = SSL_get_verify_result(ssl);
        std::string reason = OpenSSLErrorText();
        Close();
        // The certificate is looked at first, since a refused one also appears as a failed
        // handshake. With a pin the chain result does not count: OpenSSL records it even when
        // verification is off.
        if (pinned.empty() && verify != X509_V_OK)
            throw ECertificateError("Das Zertifikat des Servers " + FHost +
                                    " ist nicht vertrauenswürdig: " + X509_verify_cert_error_string(verify));
        if (peerVersion.HelloBelowTLS12() || peerVersion.ProtocolVersionAlert)
            throw ENetError(OutdatedTLSText(FHost));
        throw ETLSHandshakeError("TLS-Verbindung zu " + FHost + " fehlgeschlagen: " +
                                 (reason.empty() ? std::string("Verbindung getrennt") : reason));
    }
    if (!pinned.empty()) {
        // This call returns a reference of our own, hence the X509_free, which accepts null.
        // Without a certificate the digest text is empty and cannot equal the pin, so the
        // connection is refused.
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
    // From here on TLSActive is true, reads and writes are encrypted, and Close sends the TLS
    // shutdown.
    FTLS = std::move(tls);
}

bool TMyIdSSLIOHandlerSocketOpenSSL::ServerOffersOnlyOutdatedTLS() {
    if (FSocket < 0) return false;
    FBuffer.clear();
    FScanned = 0;
    auto tls = std::make_unique<TTLSState>();
    tls->Context = SSL_CTX_new(TLS_client_method());
    if (!tls->Context) return false;
    SSL_CTX_set_min_proto_version(tls->Context, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(tls->Context, TLS1_1_VERSION);
    // OpenSSL 3 does not permit TLS 1.0 and 1.1 at its higher security levels; level 0 lets the
    // probe offer them.
    SSL_CTX_set_cipher_list(tls->Context, "DEFAULT:@SECLEVEL=0");
    SSL_CTX_set_verify(tls->Context, SSL_VERIFY_NONE, nullptr);
    tls->Connection = SSL_new(tls->Context);
    SSL* ssl = tls->Connection;
    SSL_set_fd(ssl, FSocket);
    if (!IsIPAddress(FHost)) SSL_set_tlsext_host_name(ssl, FHost.c_str());
    TPeerVersionSeen peerVersion;
    SSL_set_msg_callback(ssl, NotePeerVersion);
    SSL_set_msg_callback_arg(ssl, &peerVersion);
    int handshake;
    try {
        // A ServerHello below 1.2 already answers the question, so the loop need not finish the
        // handshake.
        while ((handshake = SSL_connect(ssl)) != 1 && !peerVersion.HelloBelowTLS12()) {
            const int error = SSL_get_error(ssl, handshake);
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) break;
            WaitForSocket(error == SSL_ERROR_WANT_WRITE);
        }
    } catch (const ENetError&) {
        // A time-out or deadline counts as an unfinished handshake, not as an error for the
        // caller. An old ServerHello noted before it still gives true.
        handshake = 0;
    }
    SSL_set_msg_callback_arg(ssl, nullptr);
    // Errors of the probe left in the queue would disturb the next connection on this thread.
    ERR_clear_error();
    tls.reset();  // no shutdown: nothing more goes to this server
    Close();
    return peerVersion.HelloBelowTLS12() || handshake == 1;
}

std::string TMyIdSSLIOHandlerSocketOpenSSL::TLSVersion() const {
    return FTLS ? SSL_get_version(FTLS->Connection) : std::string();
}

// May be called repeatedly. FHost and the deadlines survive, so later messages still name the
// host, and a reused object keeps its deadlines until they are replaced or cleared.
void TMyIdSSLIOHandlerSocketOpenSSL::Close() {
    if (FTLS) {
        // The shutdown message needs the open socket, so it goes out before the close below; the
        // peer's answer is not awaited.
        SSL_shutdown(FTLS->Connection);
        FTLS.reset();
    }
    if (FSocket >= 0) ::close(FSocket);
    FSocket = -1;
    FBuffer.clear();
    FScanned = 0;
}

void TMyIdSSLIOHandlerSocketOpenSSL::SetSessionDeadline(TClock::time_point at, std::string expiredText) {
    FSessionDeadline = TDeadline{at, std::move(expiredText)};
}

void TMyIdSSLIOHandlerSocketOpenSSL::SetReplyDeadline(TClock::time_point at, std::string expiredText) {
    FReplyDeadline = TDeadline{at, std::move(expiredText)};
}

// The shortest of the read time-out and the set deadlines wins. With 60000 ms, a reply deadline in
// 5000 and a session deadline in 20000, the wait is 5000 ms and the reply's text is used.
void TMyIdSSLIOHandlerSocketOpenSSL::WaitForSocket(bool forWriting) {
    using std::chrono::milliseconds;
    const auto now = TClock::now();
    milliseconds wait{ReadTimeoutMs};
    const TDeadline* limit = nullptr;  // the deadline that ends this wait, if one does
    for (const auto* deadline : {&FReplyDeadline, &FSessionDeadline}) {
        if (!*deadline) continue;
        const auto left = std::chrono::duration_cast<milliseconds>((*deadline)->At - now);
        if (left <= wait) {
            // A deadline already passed gives a negative rest. It becomes 0, because poll takes a
            // negative time as no limit; a socket that is ready at that moment still passes.
            wait = std::max(left, milliseconds{0});
            limit = &**deadline;
        }
    }
    pollfd p{FSocket, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
    int rc;
    do {
        rc = ::poll(&p, 1, static_cast<int>(wait.count()));
    } while (rc < 0 && errno == EINTR);
    // Also reached when the socket reports an error or hang-up; the caller's next read or write
    // then meets the failure.
    if (rc > 0) return;
    if (rc < 0) Fail("Die Verbindung zu " + FHost + " ist gestört: " + SocketErrorText(errno));
    if (limit) Fail(limit->ExpiredText);
    Fail("Zeitüberschreitung beim " + std::string(forWriting ? "Schreiben an " : "Lesen von ") + FHost +
         ": keine Daten seit " + std::to_string(SecondsText(wait)) + " Sekunden.");
}

// Returns at least one byte or throws. Reading comes before waiting because OpenSSL may hold
// decrypted bytes that poll on the socket would not show.
std::size_t TMyIdSSLIOHandlerSocketOpenSSL::ReadSome(char* buffer, std::size_t size) {
    for (;;) {
        if (FSocket < 0) throw ENetError("Keine Verbindung zu " + FHost + ".");
        bool wantWrite = false;
        if (FTLS) {
            int n = SSL_read(FTLS->Connection, buffer, static_cast<int>(size));
            if (n > 0) return static_cast<std::size_t>(n);
            int error = SSL_get_error(FTLS->Connection, n);
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
                Fail("Die Verbindung zu " + FHost + " wurde getrennt.");
            ERR_clear_error();
            // TLS may have to send protocol data before it can read on, so the wait follows what
            // OpenSSL asks for.
            wantWrite = error == SSL_ERROR_WANT_WRITE;
        } else {
            ssize_t n = ::recv(FSocket, buffer, size, 0);
            if (n > 0) return static_cast<std::size_t>(n);
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                Fail("Die Verbindung zu " + FHost + " wurde getrennt.");
        }
        WaitForSocket(wantWrite);
    }
}

// A chunk can hold several lines; what follows the first line break stays in FBuffer for the next
// call.
std::string TMyIdSSLIOHandlerSocketOpenSSL::ReadLn() {
    std::size_t end;
    // Only the bytes that came since the last look are searched for the line break.
    while ((end = FBuffer.find('\n', FScanned)) == std::string::npos) {
        FScanned = FBuffer.size();
        // Checked before each further read, so with a limit of 8192 and chunks of 4096 the buffer
        // never exceeds 12288 bytes.
        if (FBuffer.size() > MaxLineBytes)
            Fail("Der Server " + FHost + " sendet eine Zeile von mehr als " + std::to_string(MaxLineBytes) +
                 " Bytes; die Verbindung wurde abgebrochen.");
        char chunk[4096];
        std::size_t n = ReadSome(chunk, sizeof chunk);
        FBuffer.append(chunk, n);
    }
    // The check in the loop misses a line that both outgrows the limit and ends within one chunk,
    // such as a line break at position 9000. A CR before the break counts towards the length.
    if (end > MaxLineBytes)
        Fail("Der Server " + FHost + " sendet eine Zeile von mehr als " + std::to_string(MaxLineBytes) +
             " Bytes; die Verbindung wurde abgebrochen.");
    std::string line = FBuffer.substr(0, end);
    FBuffer.erase(0, end + 1);
    // The rest has moved to the front and may already hold a complete line, so the search starts
    // over.
    FScanned = 0;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Sends everything or throws. After a blocked SSL_write OpenSSL expects the same data again; this
// holds because bytes is shortened only after a success.
void TMyIdSSLIOHandlerSocketOpenSSL::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        if (FSocket < 0) throw ENetError("Keine Verbindung zu " + FHost + ".");
        long n;
        bool wantRead = false;
        if (FTLS) {
            // The length must fit an int, so 3000000 bytes are offered as 1048576, 1048576 and
            // 902848.
            n = SSL_write(FTLS->Connection, bytes.data(),
                          static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)));
            if (n <= 0) {
                int error = SSL_get_error(FTLS->Connection, static_cast<int>(n));
                if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
                    Fail("Schreiben an " + FHost + " fehlgeschlagen.");
                ERR_clear_error();
                wantRead = error == SSL_ERROR_WANT_READ;
            }
        } else {
            // MSG_NOSIGNAL turns a connection closed by the peer into an error code instead of a
            // SIGPIPE that would end the process.
            n = ::send(FSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                Fail("Schreiben an " + FHost + " fehlgeschlagen.");
        }
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        WaitForSocket(!wantRead);
    }
}

}  // namespace kv::net
