#pragma once

// The user's signing certificates: the certificate folder of the user's data folder and PKCS#12
// files, each read into a certificate with its private key and chain. It serves both signers,
// S/MIME mail (mail/) and PDF signatures (pdfsign/), from below them; it signs nothing itself.
//
// What it assumes of the layers below: base for the user's data folder, and OpenSSL 3 to read
// PKCS#12, PEM and DER. It keeps no state: every call reads the files anew, on the caller's thread.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv::certificates {

// A certificate with its private key and the further certificates of its chain.
struct TSigningIdentity {
    std::unique_ptr<X509, decltype(&X509_free)> Certificate{nullptr, X509_free};
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> Key{nullptr, EVP_PKEY_free};
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> Chain{
        nullptr, [](STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); }};
};

// The user's own certificates for signing mail: a folder of files that each hold one certificate
// with its private key, as PKCS#12 without password (.p12, .pfx) or as PEM (.pem). The default
// folder is "kalvora/certificates" in the user's data folder.
std::string CertificateStoreFolder();

// The certificate of the folder issued to the address (subjectAltName e-mail or the subject's
// emailAddress, letter case ignored) that is valid now and has its key; nothing when none is.
std::optional<TSigningIdentity> FindCertificateForEMailAddress(const std::string& folder,
                                                               const std::string& address);

// One certificate of the folder, with the file it came from. Key is empty for a certificate file
// without its private key (.crt, .cer, or a .pem without key).
struct TStoreCertificate {
    std::string FileName;
    TSigningIdentity Identity;
};

// Every certificate of the folder, in the order of the file names: .p12/.pfx without password,
// .pem (certificate, key when present, further certificates as chain), .crt/.cer/.der (PEM or DER).
// Files that cannot be read are passed over.
std::vector<TStoreCertificate> LoadStoreCertificates(const std::string& folder);

// The certificate and key of a PKCS#12 file; nothing when the file is missing or the password wrong.
std::optional<TSigningIdentity> LoadPFXFile(const std::string& fileName, const std::string& password);

}  // namespace kv::certificates
