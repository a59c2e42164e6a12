#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pdfsign/pdf_signing.h"
#include "pdfsign/signing_certificates.h"

namespace kv::pdfsign {

// Why signing failed: ErrorCode is one of the codes below, the message the fixed English text
// followed by the detail.
class TPDFileSignatureException : public std::runtime_error {
public:
    TPDFileSignatureException(std::int32_t code, const std::string& message)
        : std::runtime_error(message), ErrorCode(code) {}
    std::int32_t ErrorCode;
};

inline constexpr std::int32_t SigErrorPFXFile = 1;              // "Can't load pdf file with password "
inline constexpr std::int32_t SigErrorCertificateNotFound = 2;  // "Can't find certificate for "
inline constexpr std::int32_t SigErrorLoadPDF = 3;              // "Can't load PDF "
inline constexpr std::int32_t SigErrorSetCertificate = 4;       // "Can't set certificate to PDF file. "
inline constexpr std::int32_t SigErrorSave = 5;                 // "Can't save signed PDF file. "
inline constexpr std::int32_t SigErrorExpired = 65535;          // "Certificate is expired."

// What a signature went without, in German, for the user to read (empty when nothing is missing):
// the revocation data of a certificate whose OCSP responder could not be asked.
struct TSigningReport {
    std::vector<std::string> Notices;
};

// Signs PDFs as the settings say. The certificate is the PKCS#12 file when one is set, else the
// certificate of the user's certificate folder whose issuer DN equals SignatureCertificate
// (preferring one that is unexpired and has its key). An expired certificate is refused before the
// PDF is read. The signed PDF is the original bytes with an incremental update holding the
// signature. The input is replaced only after a complete signature; every failure raises
// TPDFileSignatureException and leaves it as it was.
class TPDFileSignatureClass {
public:
    explicit TPDFileSignatureClass(std::string certificateFolder = certificates::CertificateStoreFolder());

    // Without a certificate source: true, nothing changed. Else signs the file in place.
    static bool DoSignPDF(const std::string& existingFileName, const TPDFSigning& PDFSigning,
                          TSigningReport* report = nullptr);
    // The same for a PDF held in memory; on success pdf holds the signed document.
    static bool DoSignPDF(std::string& existingStream, const TPDFSigning& PDFSigning,
                          TSigningReport* report = nullptr);

    bool SignPDF(const std::string& existingFileName, const TPDFSigning& PDFSigning,
                 TSigningReport* report = nullptr);
    bool SignPDF(std::string& existingStream, const TPDFSigning& PDFSigning,
                 TSigningReport* report = nullptr);

    // The certificate of the user's folder whose issuer DN equals certDNName, as signing would
    // choose it; nothing when none has.
    static std::optional<TSigningIdentity> GetCertFromDN(const std::string& certDNName);

    // Reads the certificate folder into CertsList.
    void LoadCerts();
    std::vector<TStoreCertificate> CertsList;

private:
    const TStoreCertificate* FindCertificate(const std::string& DN);
    TSigningIdentity SigningIdentity(const TPDFSigning& PDFSigning);
    std::string SignedPDF(const std::string& original, const std::string& name,
                          const TSigningIdentity& identity, const TPDFSigning& PDFSigning,
                          TSigningReport* report);
    std::string FCertificateFolder;
};

}  // namespace kv::pdfsign
