#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/exceptions.h"
#include "mail/sasl_mechanisms.h"
#include "oauth_net/net/tls_io_handler.h"

namespace kv::mail {

// When the connection is encrypted: never; at once (implicit TLS, port 465); by STARTTLS, which the
// server must offer; by STARTTLS when the server offers it.
enum class TIdUseTLS { utNoTLSSupport, utUseImplicitTLS, utUseRequireTLS, utUseExplicitTLS };
// No login; the password login that the server's capabilities allow; SASL only.
enum class TIdSMTPAuthenticationType { satNone, satDefault, satSASL };

struct TSMTPReply {
    int Code = 0;                    // 0 while no reply came
    std::vector<std::string> Lines;  // the texts after the code
    std::string Text() const;        // the lines joined by CR LF
};

using Exception = base::Exception;
KV_DECLARE_EXCEPTION(ESMTPError, Exception);
// A reply other than the expected ones; the message is the reply's text.
class EIdReplyRFCError : public ESMTPError {
public:
    explicit EIdReplyRFCError(const TSMTPReply& reply) : ESMTPError(reply.Text()), ReplyCode(reply.Code) {}
    const char* ClassName() const override { return "EIdReplyRFCError"; }
    int ReplyCode;
};
// The server refused one recipient of the envelope; nothing of the message went out.
class ERecipientRefused : public EIdReplyRFCError {
public:
    ERecipientRefused(const TSMTPReply& reply, std::string recipient)
        : EIdReplyRFCError(reply), Recipient(std::move(recipient)) {}
    const char* ClassName() const override { return "ERecipientRefused"; }
    std::string Recipient;
};
// No login mechanism in common with the server.
KV_DECLARE_EXCEPTION(EIdSASLNotSupported, ESMTPError);
// A login was due on a connection without TLS; nothing of it was sent.
KV_DECLARE_EXCEPTION(ELoginWithoutTLS, ESMTPError);
// The whole message and its end (the final ".") went out, but no reply to it came (silence, a
// closed connection, a garbled line): the server may have taken the message.
KV_DECLARE_EXCEPTION(EMessageEndUnanswered, ESMTPError);
// The connection failed while the message was being written, before its end went out: the server
// cannot have taken it.
KV_DECLARE_EXCEPTION(EMessageCutShort, ESMTPError);

inline constexpr std::string_view SASLNotSupportedText =
    "Doesn't support AUTH or the specified SASL handlers!!";

// An SMTP client for one connection at a time: greeting and EHLO (HELO when EHLO is refused) in
// Connect; STARTTLS and the login at the start of Send, then the envelope and the message, which
// is sent with line breaks made CR LF and dot-stuffed. A login is never sent without TLS.
class TSMTPClient {
public:
    std::string Host;
    std::uint16_t Port = 25;
    std::string HeloName;
    TIdUseTLS UseTLS = TIdUseTLS::utNoTLSSupport;
    TIdSMTPAuthenticationType AuthType = TIdSMTPAuthenticationType::satDefault;
    std::string Username;
    std::string Password;
    // Tried in this order among those the server announces; the first success wins.
    TSASLMechanisms SASLMechanisms;
    bool ValidateAuthLoginCapability = true;
    int ConnectTimeoutMs = 60000;
    int ReadTimeoutMs = 60000;  // the longest silence of the server
    int ReplyTimeoutMs = 120000;  // one whole reply, however the server paces its bytes
    int SessionTimeoutMs = 900000;  // everything from Connect on: the message and its replies
    std::size_t MaxReplyLines = 1000;  // lines of one reply; EHLO needs a few dozen at most
    net::TMyIdSSLIOHandlerSocketOpenSSL IOHandler;
    // The protocol lines, with every line of a login exchange the client sends masked.
    std::function<void(std::string_view line, bool fromServer)> OnProtocolLine;

    // Raises net::ENetError or EIdReplyRFCError; the client is then disconnected.
    void Connect();
    // STARTTLS as UseTLS asks, then the login as AuthType asks; true when logged in (also without
    // a command for satNone).
    bool Authenticate();
    void Send(std::string_view message, const std::string& fromAddress,
              const std::vector<std::string>& recipients);
    // QUIT and close; failures are ignored.
    void Disconnect();

    bool Connected() const { return IOHandler.Connected(); }
    // The EHLO reply's lines after the first, as the server wrote them.
    const std::vector<std::string>& Capabilities() const { return FCapabilities; }
    const TSMTPReply& LastReply() const { return FLastReply; }

    // The message as it goes between DATA and the closing dot.
    static std::string DotStuffed(std::string_view message);

private:
    void SayHello();
    void StartTLSAsAsked();
    // The handshake; a failure is explained when the server speaks only outdated TLS versions.
    void StartTLSExplained(bool implicitTLS);
    bool ServerOffersOnlyOutdatedTLS(bool implicitTLS);
    bool HasCapability(std::string_view keyword) const;
    std::vector<std::string> AnnouncedAuthMechanisms() const;
    void RequireTLSForLogin();
    void SASLLogin();
    bool RunSASL(TSASLMechanism& mechanism);
    void PlainAuthLogin();
    void WriteLine(std::string_view line, bool secret = false);
    const TSMTPReply& ReadReply();
    const TSMTPReply& SendCmd(std::string_view command, std::initializer_list<int> accepted,
                              bool secret = false);

    std::vector<std::string> FCapabilities;
    TSMTPReply FLastReply;
    bool FAuthenticated = false;
};

}  // namespace kv::mail
