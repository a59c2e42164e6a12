// The SMTP client: connection, TLS, login and the transfer of one message.
#include "mail/smtp_client.h"

#include <algorithm>
#include <chrono>

#include "base/base64.h"
#include "oauth_net/net/net_errors.h"

namespace kv::mail {

namespace {

// Leads one SMTP connection through its dialogue: greeting and EHLO, the switch to TLS, login,
// envelope, message and QUIT. Commands pass through WriteLine, which masks credentials in the
// protocol log, and answers through ReadReply, which keeps the latest one in FLastReply; SendCmd
// joins both and throws on an unexpected code. Connect has to come first, since it resets the
// state and fills FCapabilities, from which the STARTTLS and login steps choose. Send then runs
// Authenticate itself. Time limits apply at three levels: one silence, one reply, the whole
// session.
std::string Upper(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && Upper(text.substr(0, prefix.size())) == Upper(prefix);
}

std::string Trimmed(std::string_view text) {
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    // Text of nothing but blanks ends here, since the length worked out below needs a real
    // starting position.
    if (begin == std::string_view::npos) return {};
    return std::string(text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1));
}

constexpr int MaxChallenges = 10;  // no mechanism here needs more; a server that loops is cut off

}  // namespace

std::string TSMTPReply::Text() const {
    std::string text;
    for (const auto& line : Lines) text += (text.empty() ? "" : "\r\n") + line;
    return text;
}

void TSMTPClient::WriteLine(std::string_view line, bool secret) {
    if (OnProtocolLine) {
        if (!secret)
            OnProtocolLine(line, false);
        else if (StartsWithNoCase(line, "AUTH ")) {
            // The command and the mechanism name stay readable; what follows is the credential.
            std::size_t blank = line.find(' ', 5);
            // "AUTH PLAIN AGFu" is logged as "AUTH PLAIN ****". "AUTH LOGIN" has no blank after
            // position 5, so blank is npos, substr keeps the whole line and no stars are added.
            OnProtocolLine(
                std::string(line.substr(0, blank)) + (blank == std::string_view::npos ? "" : " ****"), false);
        } else
            OnProtocolLine("****", false);
    }
    IOHandler.Write(std::string(line) + "\r\n");
}

// Reads lines until one has no '-' in fourth place: "250-SIZE 1000" goes on, "250 AUTH PLAIN" ends
// the reply. The code of the last line counts. The returned reference points at FLastReply, so the
// next reply overwrites what the caller holds.
const TSMTPReply& TSMTPClient::ReadReply() {
    TSMTPReply reply;
    // ReadTimeoutMs limits a single silence only; a server sending a byte now and then would never
    // exceed it. The seconds in the text are rounded up, so 1500 ms reads as 2.
    IOHandler.SetReplyDeadline(
        net::TMyIdSSLIOHandlerSocketOpenSSL::TClock::now() + std::chrono::milliseconds(ReplyTimeoutMs),
        "Der Server " + Host + " hat nicht innerhalb von " + std::to_string((ReplyTimeoutMs + 999) / 1000) +
            " Sekunden vollständig geantwortet; die Verbindung wurde abgebrochen.");
    for (;;) {
        // Checked before each read, so a reply of exactly MaxReplyLines lines still passes. The
        // connection is closed because the unread rest would be taken for answers to later
        // commands.
        if (reply.Lines.size() >= MaxReplyLines) {
            IOHandler.Close();
            throw ESMTPError("Der Server " + Host + " sendet eine Antwort mit mehr als " +
                             std::to_string(MaxReplyLines) + " Zeilen; die Verbindung wurde abgebrochen.");
        }
        std::string line = IOHandler.ReadLn();
        if (OnProtocolLine) OnProtocolLine(line, true);
        // The length test comes first so that begin() + 3 stays inside the line; with three digits
        // assured, stoi below can neither fail nor overflow.
        if (line.size() < 3 ||
            !std::all_of(line.begin(), line.begin() + 3, [](unsigned char c) { return std::isdigit(c); }))
            throw ESMTPError("Ungültige Antwort des Servers " + Host + ": " + line);
        reply.Code = std::stoi(line.substr(0, 3));
        // A bare "250" adds an empty text. Each line thus leaves an entry, and SayHello relies on
        // a reply having at least one.
        reply.Lines.push_back(line.size() > 4 ? line.substr(4) : std::string());
        if (line.size() < 4 || line[3] != '-') break;
    }
    IOHandler.ClearReplyDeadline();
    // Stored only once complete: when reading throws, FLastReply still holds the reply before it.
    FLastReply = reply;
    return FLastReply;
}

// An unexpected code throws but leaves the connection open, so the caller may go on with another
// command. The secret flag affects the log only, not what is sent.
const TSMTPReply& TSMTPClient::SendCmd(std::string_view command, std::initializer_list<int> accepted,
                                       bool secret) {
    WriteLine(command, secret);
    const TSMTPReply& reply = ReadReply();
    if (std::find(accepted.begin(), accepted.end(), reply.Code) == accepted.end())
        throw EIdReplyRFCError(reply);
    return reply;
}

void TSMTPClient::Connect() {
    FCapabilities.clear();
    FLastReply = {};
    // A client used for a second connection would otherwise count as logged in, and Authenticate
    // would return before STARTTLS and the login.
    FAuthenticated = false;
    IOHandler.ReadTimeoutMs = ReadTimeoutMs;
    IOHandler.SetSessionDeadline(
        net::TMyIdSSLIOHandlerSocketOpenSSL::TClock::now() + std::chrono::milliseconds(SessionTimeoutMs),
        "Der Versand über den Server " + Host + " hat länger als " +
            std::to_string((SessionTimeoutMs + 999) / 1000) + " Sekunden gedauert und wurde abgebrochen.");
    try {
        IOHandler.Connect(Host, Port, ConnectTimeoutMs);
        // With implicit TLS the handshake precedes the server's greeting, so it has to run before
        // the first ReadReply.
        if (UseTLS == TIdUseTLS::utUseImplicitTLS) StartTLSExplained(true);
        if (ReadReply().Code != 220) throw EIdReplyRFCError(FLastReply);
        SayHello();
    } catch (...) {
        IOHandler.Close();
        throw;
    }
}

void TSMTPClient::SayHello() {
    FCapabilities.clear();
    // Sent without SendCmd because a refusal is no error here; it leads to HELO below.
    WriteLine("EHLO " + HeloName);
    if (ReadReply().Code == 250) {
        // The first line carries the server's name and greeting, not a capability. After HELO the
        // list stays empty, so neither STARTTLS nor a login mechanism will be found.
        FCapabilities.assign(FLastReply.Lines.begin() + 1, FLastReply.Lines.end());
        return;
    }
    SendCmd("HELO " + HeloName, {250});
}

// The keyword must be given in upper case, as the first comparison converts only the server's
// line. It has to fill the line or be followed by a blank, so a longer word with the same
// beginning doesn't match.
bool TSMTPClient::HasCapability(std::string_view keyword) const {
    return std::any_of(FCapabilities.begin(), FCapabilities.end(), [&](const std::string& line) {
        return Upper(line) == keyword || StartsWithNoCase(line, std::string(keyword) + " ");
    });
}

void TSMTPClient::StartTLSAsAsked() {
    if (IOHandler.TLSActive()) return;
    if (UseTLS != TIdUseTLS::utUseRequireTLS && UseTLS != TIdUseTLS::utUseExplicitTLS) return;
    if (!HasCapability("STARTTLS")) {
        // The mail goes on unencrypted in this mode, but a login would still be stopped by
        // RequireTLSForLogin.
        if (UseTLS == TIdUseTLS::utUseExplicitTLS) return;
        throw ESMTPError("Der Server " + Host + " bietet keine verschlüsselte Verbindung (STARTTLS) an.");
    }
    SendCmd("STARTTLS", {220});
    StartTLSExplained(false);
    // The capabilities heard before the handshake no longer count, and many servers announce AUTH
    // only once TLS is active.
    SayHello();
}

void TSMTPClient::StartTLSExplained(bool implicitTLS) {
    try {
        IOHandler.StartTLS();
    } catch (const net::ETLSHandshakeError&) {
        // A server of TLS 1.0 or 1.1 often just hangs up on a newer hello; a second connection
        // that offers only those versions tells whether that was the reason.
        if (ServerOffersOnlyOutdatedTLS(implicitTLS)) throw net::ENetError(net::OutdatedTLSText(Host));
        throw;
    }
}

bool TSMTPClient::ServerOffersOnlyOutdatedTLS(bool implicitTLS) {
    // A connection of its own, since the first one is spent after the failed handshake.
    net::TMyIdSSLIOHandlerSocketOpenSSL probe;
    probe.ReadTimeoutMs = ReadTimeoutMs;
    // The session limit set in Connect belongs to IOHandler and doesn't bind the probe. This text
    // isn't shown to the user, because the catch below turns the failure into false.
    probe.SetSessionDeadline(net::TMyIdSSLIOHandlerSocketOpenSSL::TClock::now() + std::chrono::seconds(30),
                             "Der Server " + Host + " antwortet nicht.");
    auto replyCode = [&probe] {
        std::string line;
        do line = probe.ReadLn();
        while (line.size() > 3 && line[3] == '-');
        return line.substr(0, 3);
    };
    try {
        probe.Connect(Host, Port, ConnectTimeoutMs);
        // With STARTTLS the plain dialogue has to be repeated up to the point where the handshake
        // begins.
        if (!implicitTLS) {
            if (replyCode() != "220") return false;
            probe.Write("EHLO " + HeloName + "\r\n");
            if (replyCode() != "250") return false;
            probe.Write("STARTTLS\r\n");
            if (replyCode() != "220") return false;
        }
        return probe.ServerOffersOnlyOutdatedTLS();
    } catch (const base::Exception&) {
        // Nothing was learned about the server, so the caller rethrows the original handshake
        // error.
        return false;
    }
}

std::vector<std::string> TSMTPClient::AnnouncedAuthMechanisms() const {
    std::vector<std::string> names;
    for (const auto& line : FCapabilities) {
        // Accepts "AUTH PLAIN LOGIN" and the older "AUTH=LOGIN". The size is tested before line[4]
        // is read.
        if (!StartsWithNoCase(line, "AUTH") || line.size() < 5 || (line[4] != ' ' && line[4] != '='))
            continue;
        std::string rest = line.substr(5);
        // For "PLAIN LOGIN" the first end is 5, PLAIN is taken and the search goes on at 6. Two
        // separators in a row give end == at and add no name.
        for (std::size_t at = 0; at < rest.size();) {
            std::size_t end = rest.find_first_of(" =", at);
            if (end == std::string::npos) end = rest.size();
            if (end > at) names.push_back(Upper(rest.substr(at, end - at)));
            at = end + 1;
        }
    }
    return names;
}

void TSMTPClient::RequireTLSForLogin() {
    if (!IOHandler.TLSActive())
        throw ELoginWithoutTLS(
            "Der Server " + Host +
            " bietet keine verschlüsselte Verbindung an. Benutzername und Passwort werden nicht "
            "unverschlüsselt gesendet; aktivieren Sie SSL/TLS in den E-Mail-Einstellungen.");
}

bool TSMTPClient::RunSASL(TSASLMechanism& mechanism) {
    std::optional<std::string> initial = mechanism.InitialResponse();
    std::string command = "AUTH " + mechanism.Name();
    // SMTP writes an empty initial response as "="; with nothing after the mechanism name the
    // server would take it that none was given and send a challenge.
    if (initial) command += " " + (initial->empty() ? std::string("=") : base::Base64Encode(*initial));
    WriteLine(command, true);
    ReadReply();
    // Code 334 asks for another response. When the rounds run out the code is still 334, so the
    // check below reports it as a failure.
    for (int round = 0; FLastReply.Code == 334 && round < MaxChallenges; ++round) {
        std::string challenge = base::Base64Decode(FLastReply.Lines.empty() ? "" : FLastReply.Lines.front());
        WriteLine(base::Base64Encode(mechanism.ChallengeResponse(challenge)), true);
        ReadReply();
    }
    if (FLastReply.Code != 235) throw EIdReplyRFCError(FLastReply);
    return true;
}

// The client's mechanisms in their order among those the server announces; the first success
// wins, and when all fail the first failure is reported (its reply tells the most).
void TSMTPClient::SASLLogin() {
    std::vector<std::string> announced = AnnouncedAuthMechanisms();
    std::optional<EIdReplyRFCError> firstFailure;
    bool tried = false;
    for (auto& mechanism : SASLMechanisms) {
        if (std::find(announced.begin(), announced.end(), Upper(mechanism->Name())) == announced.end())
            continue;
        // Asked only once a common mechanism is found; without one the caller gets
        // EIdSASLNotSupported even on an unencrypted connection.
        RequireTLSForLogin();
        tried = true;
        try {
            if (RunSASL(*mechanism)) {
                FAuthenticated = true;
                return;
            }
        } catch (const EIdReplyRFCError& failure) {
            // Only a refusal by the server leads on to the next mechanism. Network errors and
            // timeouts pass through, as the connection is of no more use.
            if (!firstFailure) firstFailure = failure;
        }
    }
    if (!tried) throw EIdSASLNotSupported(std::string(SASLNotSupportedText));
    // Set for certain at this point: RunSASL returns true or throws, so a mechanism that was tried
    // without success has left its failure here.
    throw *firstFailure;
}

void TSMTPClient::PlainAuthLogin() {
    RequireTLSForLogin();
    SendCmd("AUTH LOGIN", {334}, true);
    // A server may accept the user name alone with 235; the password is then not sent.
    if (SendCmd(base::Base64Encode(Username), {235, 334}, true).Code == 334)
        SendCmd(base::Base64Encode(Password), {235}, true);
    FAuthenticated = true;
}

bool TSMTPClient::Authenticate() {
    if (FAuthenticated) return true;
    // Comes before the choice of mechanism, because the EHLO after STARTTLS replaces the list to
    // choose from.
    StartTLSAsAsked();
    switch (AuthType) {
        case TIdSMTPAuthenticationType::satNone:
            FAuthenticated = true;
            break;
        case TIdSMTPAuthenticationType::satSASL:
            if (SASLMechanisms.empty()) AddDefaultSASLMechanisms(SASLMechanisms, Username, Password);
            SASLLogin();
            break;
        case TIdSMTPAuthenticationType::satDefault: {
            // FAuthenticated stays false here without an error, and Send goes on without a login.
            if (Username.empty() || !ValidateAuthLoginCapability) break;
            // Only the form with a blank leads to SASL. A server that announces just "AUTH=LOGIN"
            // is served by PlainAuthLogin below.
            const bool hasAuthLine =
                std::any_of(FCapabilities.begin(), FCapabilities.end(),
                            [](const std::string& line) { return StartsWithNoCase(line, "AUTH "); });
            if (hasAuthLine) {
                if (SASLMechanisms.empty())
                    AddDefaultSASLMechanisms(SASLMechanisms, Username, Password);
                else
                    for (auto& mechanism : SASLMechanisms)
                        if (mechanism->IsPasswordMechanism() && mechanism->UserPassProvider)
                            *mechanism->UserPassProvider = {Username, Password};
                try {
                    SASLLogin();
                } catch (const EIdSASLNotSupported&) {
                    // reported below with the server's capabilities
                }
                if (!FAuthenticated) {
                    std::string capabilities;
                    for (const auto& line : FCapabilities) capabilities += line + "\r\n";
                    throw EIdSASLNotSupported(std::string(SASLNotSupportedText) +
                                              "; CAPA: " + Trimmed(capabilities));
                }
            } else {
                auto announced = AnnouncedAuthMechanisms();
                if (std::find(announced.begin(), announced.end(), "LOGIN") != announced.end())
                    PlainAuthLogin();
            }
            break;
        }
    }
    return FAuthenticated;
}

std::string TSMTPClient::DotStuffed(std::string_view message) {
    std::string out;
    out.reserve(message.size() + message.size() / 50 + 8);
    bool lineStart = true;
    for (std::size_t i = 0; i < message.size(); ++i) {
        char c = message[i];
        if (c == '\r' || c == '\n') {
            // CR LF counts as one break, and a lone CR or LF becomes CR LF: "a\nb\rc" turns into
            // three lines.
            if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') ++i;
            out += "\r\n";
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.') out += '.';
        out += c;
        lineStart = false;
    }
    // The closing dot must stand on a line of its own. An empty message stays empty, since
    // lineStart begins as true.
    if (!lineStart) out += "\r\n";
    return out;
}

void TSMTPClient::Send(std::string_view message, const std::string& fromAddress,
                       const std::vector<std::string>& recipients) {
    // The result is ignored on purpose: false means that no login took place, while a failed one
    // throws.
    Authenticate();
    SendCmd("MAIL FROM:<" + fromAddress + ">", {250});
    for (const auto& recipient : recipients) {
        try {
            SendCmd("RCPT TO:<" + recipient + ">", {250, 251});
        } catch (const EIdReplyRFCError&) {
            throw ERecipientRefused(FLastReply, recipient);
        }
    }
    SendCmd("DATA", {354});
    if (OnProtocolLine) OnProtocolLine("(message, " + std::to_string(message.size()) + " bytes)", false);
    try {
        // Message and closing dot go out in one write. The two exception types here and below let
        // the caller tell whether sending again could deliver the message twice.
        IOHandler.Write(DotStuffed(message) + ".\r\n");
    } catch (const base::Exception& failure) {
        throw EMessageCutShort(failure.Message());
    }
    try {
        ReadReply();
    } catch (const base::Exception& failure) {
        throw EMessageEndUnanswered(failure.Message());
    }
    // An answer that was read and isn't 250 is a plain refusal, unlike the doubtful case above.
    if (FLastReply.Code != 250) throw EIdReplyRFCError(FLastReply);
}

void TSMTPClient::Disconnect() {
    if (!IOHandler.Connected()) return;
    try {
        WriteLine("QUIT");
        ReadReply();
    } catch (const base::Exception&) {
        // the server may already have gone
    }
    // Reached after a failed QUIT as well, so the socket is released either way.
    IOHandler.Close();
}

}  // namespace kv::mail
