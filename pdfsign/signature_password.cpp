// The PKCS#12 password kept in the secret store, referenced from the settings.
#include "pdfsign/signature_password.h"

#include <openssl/evp.h>

#include <fstream>
#include <iterator>

#include "oauth_net/oauth2/oauth2_secret_store.h"

namespace kv::pdfsign {

namespace {

// Trades a PKCS#12 password for a prefixed name in the secret store and turns such a name back
// into the password. The store knows the name without the prefix, so storing adds it to the result
// and resolving cuts it off again.
constexpr std::string_view SReferencePrefix = "kv-secret:";

// SHA-256 of the file's bytes in hex; empty when it cannot be read.
std::string FileDigest(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return {};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr)) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    // Two digits per byte, high half first: 0xA7 gives "a7", and the 32 bytes of SHA-256 give 64
    // characters.
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

}  // namespace

std::optional<std::string> KeepSignaturePassword(const std::string& projectFile, const std::string& pfxFile,
                                                 const std::string& password) {
    // An empty string, unlike nullopt, tells the caller that nothing failed.
    if (password.empty()) return std::string();
    // The digest is taken once, here. Resolving uses the recorded name as it stands, so a later
    // change to the file does not break an existing reference.
    const std::string name =
        "pdf-signature-password:" + projectFile + "|" + pfxFile + "|" + FileDigest(pfxFile);
    if (!net::SecretStore().Store(name, password)) return std::nullopt;
    return std::string(SReferencePrefix) + name;
}

bool IsSignaturePasswordReference(const std::string& settingsValue) {
    return settingsValue.starts_with(SReferencePrefix);
}

std::string ResolveSignaturePassword(const std::string& settingsValue) {
    if (!IsSignaturePasswordReference(settingsValue)) return settingsValue;
    return net::SecretStore().Lookup(settingsValue.substr(SReferencePrefix.size())).value_or("");
}

}  // namespace kv::pdfsign
