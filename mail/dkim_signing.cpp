// DKIM signing of a finished message with the private key of the sender's domain.
#include "mail/smime_signing.h"

#include <openssl/decoder.h>
#include <openssl/pem.h>

// The library's header is C and writes its Booleans as _Bool, which is bool in C++.
#define _Bool bool
#include <opendkim/dkim.h>
#undef _Bool

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "base/case_mapping.h"
#include "mail/line_breaks.h"

namespace kv::mail {

namespace {

using TKeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

std::optional<std::string> KeyBytes(const base::TDomainKeySettings& settings) {
    if (settings.DomainKeyPrivateKeySettings == base::TDomainKeyPrivateKeySettings::privateKeyText)
        return settings.PrivateKeyText;
    std::ifstream file(settings.PrivateKeyFile, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The RSA key of the settings, PEM or DER, encrypted with the optional password or plain. The
// password is always set, so an encrypted key without one fails instead of asking on a terminal.
TKeyPtr LoadDomainKey(const base::TDomainKeySettings& settings) {
    std::optional<std::string> bytes = KeyBytes(settings);
    if (!bytes || bytes->empty()) return {nullptr, EVP_PKEY_free};
    EVP_PKEY* key = nullptr;
    std::unique_ptr<OSSL_DECODER_CTX, decltype(&OSSL_DECODER_CTX_free)> decoder(
        OSSL_DECODER_CTX_new_for_pkey(&key, nullptr, nullptr, nullptr, EVP_PKEY_KEYPAIR, nullptr, nullptr),
        OSSL_DECODER_CTX_free);
    const std::string& password = settings.PrivateKeyPasswordOptionally;
    if (decoder &&
        OSSL_DECODER_CTX_set_passphrase(
            decoder.get(), reinterpret_cast<const unsigned char*>(password.c_str()), password.size()) == 1) {
        const auto* data = reinterpret_cast<const unsigned char*>(bytes->data());
        std::size_t length = bytes->size();
        OSSL_DECODER_from_data(decoder.get(), &data, &length);
    }
    TKeyPtr loaded(key, EVP_PKEY_free);
    if (loaded && !EVP_PKEY_is_a(loaded.get(), "RSA")) loaded.reset();
    return loaded;
}

std::optional<std::string> UnencryptedPEM(EVP_PKEY* key) {
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    if (!out || PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return std::nullopt;
    char* data = nullptr;
    const long length = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

// Selector and domain go into the signature field as they are: only DNS name characters, so
// neither can end the field or add a tag.
bool IsDNSName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '.' || c == '_';
    });
}

// The library's list of header fields to sign, with the extra one once. Header names are
// compared without letter case, as mail compares them; the library lists them in lower case.
std::vector<const char*> SignedHeaderNames(const std::string& lowerCaseExtra) {
    std::vector<const char*> names;
    bool listed = lowerCaseExtra.empty();
    for (const u_char** name = dkim_should_signhdrs; *name; ++name) {
        names.push_back(reinterpret_cast<const char*>(*name));
        listed = listed || base::LowerCaseText(names.back()) == lowerCaseExtra;
    }
    if (!listed) names.push_back(lowerCaseExtra.c_str());
    names.push_back(nullptr);
    return names;
}

// Header field names as the library reads them: letters, digits and '-' only.
bool IsPlainFieldName(const std::string& name) {
    return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

struct TLibraryClose {
    void operator()(DKIM_LIB* library) const { dkim_close(library); }
};
struct THandleFree {
    void operator()(DKIM* handle) const { dkim_free(handle); }
};

// The "DKIM-Signature: ..." field with its CR LF for the CR LF message; nothing when signing fails.
std::optional<std::string> SignatureField(const std::string& pem, const std::string& selector,
                                          const std::string& domain, const std::string& message,
                                          const std::string& additionalHeader) {
    const std::size_t headerEnd = message.find("\r\n\r\n");
    const std::string extra = base::LowerCaseText(additionalHeader);
    if (headerEnd == std::string::npos || !IsDNSName(selector) || !IsDNSName(domain) ||
        !IsPlainFieldName(extra))
        return std::nullopt;
    std::unique_ptr<DKIM_LIB, TLibraryClose> library(dkim_init(nullptr, nullptr));
    if (!library) return std::nullopt;
    DKIM_STAT status = DKIM_STAT_OK;
    std::unique_ptr<DKIM, THandleFree> handle(
        dkim_sign(library.get(), reinterpret_cast<const unsigned char*>("kv"), nullptr,
                  reinterpret_cast<dkim_sigkey_t>(const_cast<char*>(pem.c_str())),
                  reinterpret_cast<const unsigned char*>(selector.c_str()),
                  reinterpret_cast<const unsigned char*>(domain.c_str()), DKIM_CANON_RELAXED,
                  DKIM_CANON_RELAXED, DKIM_SIGN_RSASHA256, -1, &status));
    if (!handle || status != DKIM_STAT_OK) return std::nullopt;
    std::vector<const char*> names = SignedHeaderNames(extra);
    if (dkim_signhdrs(handle.get(), names.data()) != DKIM_STAT_OK) return std::nullopt;

    // One field at a time with its continuation lines, without the closing CR LF.
    std::size_t start = 0;
    while (start < headerEnd + 2) {
        std::size_t end = start;
        do end = message.find("\r\n", end) + 2;
        while (end < headerEnd + 2 && (message[end] == ' ' || message[end] == '\t'));
        std::string field = message.substr(start, end - 2 - start);
        if (dkim_header(handle.get(), reinterpret_cast<u_char*>(field.data()), field.size()) != DKIM_STAT_OK)
            return std::nullopt;
        start = end;
    }
    std::string body = message.substr(headerEnd + 4);
    if (dkim_eoh(handle.get()) != DKIM_STAT_OK ||
        dkim_body(handle.get(), reinterpret_cast<u_char*>(body.data()), body.size()) != DKIM_STAT_OK ||
        dkim_eom(handle.get(), nullptr) != DKIM_STAT_OK)
        return std::nullopt;
    const std::string name = "DKIM-Signature: ";
    u_char* value = nullptr;
    std::size_t length = 0;
    if (dkim_getsighdr_d(handle.get(), name.size(), &value, &length) != DKIM_STAT_OK) return std::nullopt;
    return name + WithCRLF(std::string_view(reinterpret_cast<char*>(value), length)) + "\r\n";
}

}  // namespace

bool TSMIMEClass::IsDKimPrivateKeyLoadable(const base::TDomainKeySettings& domainKeySettings) {
    return LoadDomainKey(domainKeySettings) != nullptr;
}

bool TSMIMEClass::AddDomainKeySignature(const base::TDomainKeySettings& domainKeySettings,
                                        const std::string& domain, base::TMemoryStream& stream,
                                        int& errorCode, const std::string& additionalHeaderForSigning) {
    TKeyPtr key = LoadDomainKey(domainKeySettings);
    std::optional<std::string> pem = key ? UnencryptedPEM(key.get()) : std::nullopt;
    if (!pem) {
        errorCode = DKIMErrorPrivateKey;
        return false;
    }
    const std::string message = WithCRLF(stream.Bytes());
    std::optional<std::string> field = SignatureField(*pem, domainKeySettings.DomainKeySelector, domain,
                                                      message, additionalHeaderForSigning);
    if (!field) {
        errorCode = DKIMErrorSigning;
        return false;
    }
    stream.Bytes() = *field + message;
    stream.SetPosition(0);
    return true;
}

}  // namespace kv::mail
