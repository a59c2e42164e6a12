#include "pdfsign/signature_password.h"

#include "oauth_net/oauth2_secret_store.h"

namespace kv::pdfsign {

namespace {
constexpr std::string_view SReferencePrefix = "kv-secret:";
}

std::optional<std::string> KeepSignaturePassword(const std::string& pfxFile, const std::string& password) {
    if (password.empty()) return std::string();
    const std::string name = "pdf-signature-password:" + pfxFile;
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
