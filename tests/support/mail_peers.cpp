// The test mail servers and how the messages they stored are read.
#include "tests/support/mail_peers.h"

#include <openssl/sha.h>

#include <filesystem>

namespace kv::test {

std::string PeerScript(const std::string& name) {
    return SourcePath("tests/peers/" + name).string();
}

// FSpool is declared before FPeer, so the folder exists before the server starts and outlives the
// TPythonPeer object.
TSMTPPeer::TSMTPPeer(const TOptions& options) {
    std::vector<std::string> arguments{"--host",       options.Host,
                                       "--port",       std::to_string(options.Port),
                                       "--tls",        options.TLS,
                                       "--max-tls",    options.MaxTLS,
                                       "--spool",      FSpool.Path().string(),
                                       "--mechanisms", options.Mechanisms};
    // Only the two file paths are taken from the certificate; the pointer is not kept after
    // construction.
    if (options.Certificate)
        arguments.insert(arguments.end(), {"--cert", options.Certificate->CertificateFile.string(), "--key",
                                           options.Certificate->KeyFile.string()});
    // An empty user drops the password too: the two are passed together or not at all.
    if (!options.User.empty())
        arguments.insert(arguments.end(), {"--user", options.User, "--password", options.Password});
    if (!options.Token.empty()) arguments.insert(arguments.end(), {"--token", options.Token});
    if (!options.TokenIssuer.empty()) arguments.insert(arguments.end(), {"--token-issuer", options.TokenIssuer});
    // The option is repeated for each recipient: two entries give "--refuse a --refuse b".
    for (const auto& refused : options.Refuse) arguments.insert(arguments.end(), {"--refuse", refused});
    FPeer = std::make_unique<TPythonPeer>(PeerScript("smtp_peer.py"), arguments);
}

std::vector<TReceivedMail> TSMTPPeer::Received() const {
    std::vector<TReceivedMail> mails;
    // Messages are numbered from 1 and the walk ends at the first missing .json, so 1.json and
    // 2.json give two mails in that order. The .json decides that a message counts; its .eml must
    // be there by then.
    for (int n = 1; std::filesystem::exists(FSpool / (std::to_string(n) + ".json")); ++n)
        mails.push_back({ReadWholeFile(FSpool / (std::to_string(n) + ".eml")),
                         nlohmann::json::parse(ReadWholeFile(FSpool / (std::to_string(n) + ".json")))});
    return mails;
}

int TSMTPPeer::Connections() const {
    if (!std::filesystem::exists(FSpool / "connections")) return 0;
    const std::string lines = ReadWholeFile(FSpool / "connections");
    // Each line break counts as one connection, so a last line without one is not counted yet.
    return static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
}

TDNSPeer::TDNSPeer(const std::string& zone, int port) {
    // The zone is written first because the server gets its path on the command line.
    WriteWholeFile(FFolder / "zone", zone);
    FPeer = std::make_unique<TPythonPeer>(
        PeerScript("dns_peer.py"),
        std::vector<std::string>{"--zone", (FFolder / "zone").string(), "--port", std::to_string(port)});
}

nlohmann::json ReadMailWithPython(const std::string& bytes, bool withData) {
    TTempDir folder;
    WriteWholeFile(folder / "mail.eml", bytes);
    std::vector<std::string> arguments{PeerScript("read_mail.py"), (folder / "mail.eml").string()};
    if (withData) arguments.push_back("--with-data");
    // Dropping the first argument moves the script's path to sys.argv[0], with its own arguments
    // after it, as in a direct start. The run name makes a "__main__" guard in the script hold.
    const std::string output = RunPython(
        "import runpy, sys; sys.argv = sys.argv[1:]; runpy.run_path(sys.argv[0], run_name='__main__')", arguments);
    // Output that is not JSON raises here.
    return nlohmann::json::parse(output);
}

std::string SHA256Hex(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest) {
        // The high half of the byte comes first: 0xa7 gives "a" (10), then "7". The 32 bytes of
        // the digest become 64 characters.
        text += hex[byte >> 4];
        text += hex[byte & 15];
    }
    return text;
}

}  // namespace kv::test
