// The user's certificates with their private keys, for S/MIME and PDF signatures.
#include "certificates/certificate_store.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/folders.h"

namespace kv::certificates {

namespace {

std::string Lower(std::string text) {
    // tolower is undefined for negative values, which a plain char can have for bytes above 127,
    // hence the step through unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IssuedTo(X509* certificate, const std::string& address) {
    const std::string wanted = Lower(address);
    bool found = false;
    // OpenSSL gathers the addresses from the subject and the subject alternative names into a list
    // the caller must free. It is null when there are none, which the loop condition allows for.
    STACK_OF(OPENSSL_STRING)* emails = X509_get1_email(certificate);
    for (int i = 0; emails && i < sk_OPENSSL_STRING_num(emails) && !found; ++i)
        found = Lower(sk_OPENSSL_STRING_value(emails, i)) == wanted;
    X509_email_free(emails);
    return found;
}

bool ValidNow(X509* certificate) {
    // The comparison is negative for a time already past and positive for one still ahead: for a
    // certificate from January to December, June gives -1 and 1. An unreadable time gives 0 and so
    // fails either test.
    return X509_cmp_current_time(X509_get0_notBefore(certificate)) < 0 &&
           X509_cmp_current_time(X509_get0_notAfter(certificate)) > 0;
}

std::optional<TSigningIdentity> ParsePKCS12(const std::string& bytes, const std::string& password) {
    // The BIO reads straight from the string's memory without copying it, so bytes must outlive
    // it.
    BIO* in = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    PKCS12* pkcs12 = d2i_PKCS12_bio(in, nullptr);
    BIO_free(in);
    if (!pkcs12) return std::nullopt;
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* chain = nullptr;
    const bool parsed = PKCS12_parse(pkcs12, password.c_str(), &key, &certificate, &chain) == 1;
    PKCS12_free(pkcs12);
    // The three objects are handed over before the result is checked, so that a return on failure
    // also releases whatever was filled in.
    TSigningIdentity identity;
    identity.Certificate.reset(certificate);
    identity.Key.reset(key);
    identity.Chain.reset(chain);
    if (!parsed || !certificate || !key) return std::nullopt;
    return identity;
}

std::optional<TSigningIdentity> ParsePEM(const std::string& bytes) {
    TSigningIdentity identity;
    // Certificate and key are each read through a BIO of their own, starting at the first byte.
    // The two may therefore stand in either order in the file.
    BIO* in = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    identity.Certificate.reset(PEM_read_bio_X509(in, nullptr, nullptr, nullptr));
    BIO_free(in);
    in = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    // With no callback given, the last argument is taken as the passphrase; a null there would
    // make OpenSSL ask for one on the terminal.
    identity.Key.reset(PEM_read_bio_PrivateKey(in, nullptr, nullptr, const_cast<char*>("")));
    BIO_free(in);
    if (!identity.Certificate || !identity.Key) return std::nullopt;
    return identity;
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives an empty string, which the parsers turn into no identity.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A PEM text's first certificate, its key when it holds one, and its further certificates.
std::optional<TSigningIdentity> ParsePEMWithOptionalKey(const std::string& bytes) {
    // Unlike ParsePEM, this accepts a certificate without a key; Key is then null in the result.
    TSigningIdentity identity;
    BIO* in = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    identity.Certificate.reset(PEM_read_bio_X509(in, nullptr, nullptr, nullptr));
    if (identity.Certificate) {
        // The same BIO goes on behind the first certificate, so the chain holds just the ones
        // after it, in file order. The stack takes over each pushed certificate.
        identity.Chain.reset(sk_X509_new_null());
        while (X509* further = PEM_read_bio_X509(in, nullptr, nullptr, nullptr))
            sk_X509_push(identity.Chain.get(), further);
    }
    BIO_free(in);
    // The loop above ends through a failed read, which leaves an entry in OpenSSL's error queue.
    // It is cleared so that a later call does not find it and take it for its own.
    ERR_clear_error();
    if (!identity.Certificate) return std::nullopt;
    in = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    identity.Key.reset(PEM_read_bio_PrivateKey(in, nullptr, nullptr, const_cast<char*>("")));
    BIO_free(in);
    ERR_clear_error();
    return identity;
}

// PEM is tried first and binary DER second, so the content decides and not the extension. A DER
// file holds one certificate, so Key and Chain stay empty.
std::optional<TSigningIdentity> ParseCertificateFile(const std::string& bytes) {
    if (auto identity = ParsePEMWithOptionalKey(bytes)) return identity;
    // d2i_X509 moves the pointer it is given past what it read, hence a separate variable.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    TSigningIdentity identity;
    identity.Certificate.reset(d2i_X509(nullptr, &data, static_cast<long>(bytes.size())));
    ERR_clear_error();
    if (!identity.Certificate) return std::nullopt;
    return identity;
}

}  // namespace

std::string CertificateStoreFolder() {
    return base::IncludeTrailingPathDelimiter(base::ApplicationDataFolder()) + "kalvora/certificates";
}

std::optional<TSigningIdentity> FindCertificateForEMailAddress(const std::string& folder,
                                                               const std::string& address) {
    // With the error code, a folder that is missing or cannot be opened gives an empty loop
    // instead of an exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file()) continue;
        const std::string extension = Lower(entry.path().extension().string());
        std::optional<TSigningIdentity> identity;
        if (extension == ".p12" || extension == ".pfx")
            identity = ParsePKCS12(ReadFile(entry.path()), "");
        else if (extension == ".pem")
            identity = ParsePEM(ReadFile(entry.path()));
        // ParsePEM takes the first certificate and the first key without relating them, so the
        // last test makes sure they form a pair. The first file to pass wins, in the directory's
        // own order, which is not defined.
        if (identity && IssuedTo(identity->Certificate.get(), address) &&
            ValidNow(identity->Certificate.get()) &&
            X509_check_private_key(identity->Certificate.get(), identity->Key.get()) == 1)
            return identity;
    }
    return std::nullopt;
}

std::vector<TStoreCertificate> LoadStoreCertificates(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file()) files.push_back(entry.path());
    // Directory order is unspecified; sorting by path gives the same list for the same files.
    std::sort(files.begin(), files.end());
    std::vector<TStoreCertificate> certificates;
    for (const auto& file : files) {
        const std::string extension = Lower(file.extension().string());
        std::optional<TSigningIdentity> identity;
        if (extension == ".p12" || extension == ".pfx")
            identity = ParsePKCS12(ReadFile(file), "");
        else if (extension == ".pem" || extension == ".crt" || extension == ".cer" || extension == ".der")
            identity = ParseCertificateFile(ReadFile(file));
        // Neither validity dates nor a key are required here, so expired certificates are listed
        // too, and Key must be tested before use. Files that do not parse are left out.
        if (identity) certificates.push_back({file.string(), std::move(*identity)});
    }
    return certificates;
}

std::optional<TSigningIdentity> LoadPFXFile(const std::string& fileName, const std::string& password) {
    // With the error code, a path that cannot be examined gives nullopt and does not throw; a
    // folder is turned away as well.
    std::error_code error;
    if (!std::filesystem::is_regular_file(fileName, error)) return std::nullopt;
    return ParsePKCS12(ReadFile(fileName), password);
}

}  // namespace kv::certificates
