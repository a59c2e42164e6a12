// Signing a PDF file in place with the seller's certificate.
#include "pdfsign/pdf_file_signature.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "pdfsign/cms_signature.h"
#include "pdfsign/ocsp_client.h"
#include "pdfsign/openssl_objects.h"
#include "pdfsign/pdf_signature_update.h"
#include "pdfsign/signature_password.h"
#include "pdfsign/timestamp_client.h"

namespace kv::pdfsign {

namespace {

// Signs a PDF held in a file or in memory. Both SignPDF overloads get the certificate and key from
// SigningIdentity, refuse an expired certificate and let SignedPDF build the complete signed
// document, and only then is the input replaced, a file through ReplaceFile. SignedPDF gathers
// revocation data, reserves room for the signature, signs the bytes around it and tries again with
// more room if the signature does not fit. Failures are reported through Raise, which pairs an
// error code with its fixed text.
constexpr const char* SInMemory = "(PDF in memory)";

// Puts the fixed text of the code before the detail: SigErrorLoadPDF with "a.pdf" gives "Can't
// load PDF a.pdf". A code without an entry in the table is thrown with the detail alone.
[[noreturn]] void Raise(std::int32_t code, const std::string& detail) {
    static const std::pair<std::int32_t, const char*> texts[] = {
        {SigErrorPFXFile, "Can't load pdf file with password "},
        {SigErrorCertificateNotFound, "Can't find certificate for "},
        {SigErrorLoadPDF, "Can't load PDF "},
        {SigErrorSetCertificate, "Can't set certificate to PDF file. "},
        {SigErrorSave, "Can't save signed PDF file. "},
        {SigErrorExpired, "Certificate is expired."},
    };
    for (const auto& [known, text] : texts)
        if (known == code) throw TPDFileSignatureException(code, text + detail);
    throw TPDFileSignatureException(code, detail);
}

// Shares the OpenSSL objects by raising their reference counts instead of duplicating them, so the
// copy outlives the list entry it came from. Each reset takes over the reference just added;
// without the up_ref the object would be freed twice.
TSigningIdentity CopyOf(const TSigningIdentity& identity) {
    TSigningIdentity copy;
    if (identity.Certificate) {
        X509_up_ref(identity.Certificate.get());
        copy.Certificate.reset(identity.Certificate.get());
    }
    if (identity.Key) {
        EVP_PKEY_up_ref(identity.Key.get());
        copy.Key.reset(identity.Key.get());
    }
    if (identity.Chain) copy.Chain.reset(X509_chain_up_ref(identity.Chain.get()));
    return copy;
}

// The time is in UTC, so the offset is written as a constant zero. The text has 23 characters and
// fits the buffer with its terminator.
std::string PDFDateNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "D:%Y%m%d%H%M%S+00'00'", &utc);
    return text;
}

bool ReadWholeFile(const std::string& fileName, std::string& bytes) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

// Replaces the file by bytes: a temp file beside it, synced, renamed over it; the file's mode kept.
void ReplaceFile(const std::string& fileName, const std::string& bytes) {
    namespace fs = std::filesystem;
    // Made absolute so that a bare file name also has a parent folder, needed for the temp file
    // and for the sync at the end.
    const fs::path target = fs::absolute(fileName);
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp writes the chosen name into pattern, which from here on names the real temp file. It
    // lies in the target's folder because rename cannot cross file systems.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) Raise(SigErrorSave, "The folder of " + fileName + " cannot be written.");
    struct stat original {};
    // mkstemp creates the file readable by its owner only; without this step other users would
    // lose the access they had.
    if (stat(target.c_str(), &original) == 0) fchmod(fd, original.st_mode & 07777);
    size_t written = 0;
    // write may take fewer bytes than offered, so the loop goes on from where it stopped; an error
    // shows afterwards as written being short.
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    // The data must be on disk before the rename, or a crash could leave the new name on
    // incomplete content.
    const bool complete = written == bytes.size() && fsync(fd) == 0;
    close(fd);
    if (!complete || std::rename(pattern.c_str(), target.c_str()) != 0) {
        unlink(pattern.c_str());
        Raise(SigErrorSave, "The file " + fileName + " cannot be written.");
    }
    // Syncing the folder makes the rename itself durable. A failure is ignored here, since the
    // file has already been replaced.
    const int folder = open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
}

}  // namespace

TPDFileSignatureClass::TPDFileSignatureClass(std::string certificateFolder)
    : FCertificateFolder(std::move(certificateFolder)) {}

bool TPDFileSignatureClass::DoSignPDF(const std::string& existingFileName, const TPDFSigning& PDFSigning,
                                      TSigningReport* report) {
    if (!PDFSigning.IsSigningPossible()) return true;
    TPDFileSignatureClass signer;
    return signer.SignPDF(existingFileName, PDFSigning, report);
}

bool TPDFileSignatureClass::DoSignPDF(std::string& existingStream, const TPDFSigning& PDFSigning,
                                      TSigningReport* report) {
    if (!PDFSigning.IsSigningPossible()) return true;
    TPDFileSignatureClass signer;
    return signer.SignPDF(existingStream, PDFSigning, report);
}

// Replaces the whole list, so pointers returned earlier by FindCertificate no longer hold.
void TPDFileSignatureClass::LoadCerts() {
    CertsList = certificates::LoadStoreCertificates(FCertificateFolder);
}

// Loads the folder on first use; while the list stays empty, each call reads it again. The result
// points into CertsList, or is null when no certificate is chosen.
const TStoreCertificate* TPDFileSignatureClass::FindCertificate(const std::string& DN) {
    if (CertsList.empty()) LoadCerts();
    const auto chosen = ChooseByIssuer(CertsList, DN);
    return chosen ? &CertsList[*chosen] : nullptr;
}

std::optional<TSigningIdentity> TPDFileSignatureClass::GetCertFromDN(const std::string& certDNName) {
    TPDFileSignatureClass signer;
    const TStoreCertificate* found = signer.FindCertificate(certDNName);
    if (!found) return std::nullopt;
    // signer and its list end with this call, so the caller needs references of its own.
    return CopyOf(found->Identity);
}

TSigningIdentity TPDFileSignatureClass::SigningIdentity(const TPDFSigning& PDFSigning) {
    if (!PDFSigning.SignaturePFXFile.empty()) {
        // With an error code, is_regular_file returns false instead of throwing, so an unreachable
        // path also ends in Raise.
        std::error_code error;
        if (!std::filesystem::is_regular_file(PDFSigning.SignaturePFXFile, error))
            Raise(SigErrorPFXFile, "The file " + PDFSigning.SignaturePFXFile + " does not exist.");
        auto identity = certificates::LoadPFXFile(PDFSigning.SignaturePFXFile,
                                          ResolveSignaturePassword(PDFSigning.SignaturePassword));
        if (!identity)
            Raise(SigErrorPFXFile, "The password is wrong or the file " + PDFSigning.SignaturePFXFile +
                                       " holds no certificate with its private key.");
        return std::move(*identity);
    }
    const TStoreCertificate* found = FindCertificate(PDFSigning.SignatureCertificate);
    if (!found) Raise(SigErrorCertificateNotFound, PDFSigning.SignatureCertificate);
    return CopyOf(found->Identity);
}

bool TPDFileSignatureClass::SignPDF(const std::string& existingFileName, const TPDFSigning& PDFSigning,
                                    TSigningReport* report) {
    if (!PDFSigning.IsSigningPossible()) return true;
    TSigningIdentity identity = SigningIdentity(PDFSigning);
    if (IsExpired(identity.Certificate.get())) Raise(SigErrorExpired, "");
    std::string original;
    if (!ReadWholeFile(existingFileName, original)) Raise(SigErrorLoadPDF, existingFileName);
    // The signed document is complete before ReplaceFile starts, so an exception from SignedPDF
    // leaves the file untouched.
    ReplaceFile(existingFileName, SignedPDF(original, existingFileName, identity, PDFSigning, report));
    return true;
}

bool TPDFileSignatureClass::SignPDF(std::string& existingStream, const TPDFSigning& PDFSigning,
                                    TSigningReport* report) {
    if (!PDFSigning.IsSigningPossible()) return true;
    TSigningIdentity identity = SigningIdentity(PDFSigning);
    if (IsExpired(identity.Certificate.get())) Raise(SigErrorExpired, "");
    // SignedPDF only reads the stream and returns a new string; if it throws, the assignment does
    // not happen.
    existingStream = SignedPDF(existingStream, SInMemory, identity, PDFSigning, report);
    return true;
}

std::string TPDFileSignatureClass::SignedPDF(const std::string& original, const std::string& name,
                                             const TSigningIdentity& identity, const TPDFSigning& PDFSigning,
                                             TSigningReport* report) {
    TSignatureFields fields;
    fields.SigningTime = PDFDateNow();
    fields.Location = PDFSigning.SignatureLocation;
    fields.Reason = PDFSigning.SignatureReason;
    fields.ContactInfo = PDFSigning.SignatureContactInfo;
    fields.Certify = PDFSigning.lockAfterSigning;
    try {
        // A trial run whose result is dropped. It reports an unreadable PDF as SigErrorLoadPDF
        // before any server is asked; in the loop below the same exception would come out as
        // SigErrorSave.
        AppendSignatureUpdate(original, fields);
    } catch (const EPDFUnreadable& error) {
        Raise(SigErrorLoadPDF, name + " (" + error.what() + ")");
    }
    if (!HasMatchingKey(identity))
        Raise(SigErrorSetCertificate, "The certificate's private key is not at hand.");

    // Revocation data of the certificate's responder, when it names one and can be asked.
    const TRevocationData revocation = FetchRevocationData(identity);
    if (revocation.Revoked) Raise(SigErrorSetCertificate, "The certificate has been revoked.");
    // Three cases: a fetched answer is embedded with its certificates, a named responder without a
    // usable answer gives a notice while signing goes on, and a certificate that names no
    // responder gives neither.
    if (!revocation.OCSPResponse.empty()) {
        fields.Certificates.push_back(CertificateDer(identity.Certificate.get()));
        // For a self-issued certificate the issuer is the certificate itself, which must not be
        // embedded twice.
        if (!revocation.IssuerDER.empty() && revocation.IssuerDER != fields.Certificates.front())
            fields.Certificates.push_back(revocation.IssuerDER);
        fields.OCSPResponses.push_back(revocation.OCSPResponse);
    } else if (!revocation.Responder.empty()) {
        std::string reason = revocation.Problem;
        if (!reason.empty() && reason.back() != '.') reason += '.';
        const std::string notice =
            "Die PDF-Datei wurde ohne Sperrinformationen zum Zertifikat signiert: Der OCSP-Dienst " +
            revocation.Responder + ", den das Zertifikat nennt, konnte nicht abgefragt werden. " + reason;
        if (report) report->Notices.push_back(notice);
    }

    TTimeStamper stamper;
    // Without a TSA the function stays empty, and CreateDetachedCMS then leaves out the time
    // stamp.
    if (!PDFSigning.SignatureTSA.empty())
        stamper = [&](const std::string& value) {
            return RequestTimeStampToken(PDFSigning.SignatureTSA, value);
        };
    size_t certificates = 0;
    for (const auto& der : fields.Certificates) certificates += der.size();
    // An estimate in bytes: with two certificates of 1200 and 1300 bytes and a time stamp it is
    // 8192 + 2 * 2500 + 8192 = 21384; with neither it is 8192.
    fields.ContentsCapacity = 8192 + 2 * certificates + (stamper ? 8192 : 0);
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            // Each attempt starts from the original bytes, so a retry signs anew and asks for a
            // new time stamp.
            TSignatureUpdate update = AppendSignatureUpdate(original, fields);
            const std::string cms = CreateDetachedCMS(update.SignedBytes(), identity, stamper);
            if (update.PlaceSignature(cms)) return std::move(update.Bytes);
            // The real size is known now: a signature of 20000 bytes gets 24096 in the next
            // attempt.
            fields.ContentsCapacity = cms.size() + 4096;  // the time-stamp token may grow a little
        } catch (const TPDFileSignatureException&) {
            // Must come before the general handler, which would also catch this type and replace
            // its code by SigErrorSave.
            throw;
        } catch (const std::exception& error) {
            Raise(SigErrorSave, error.what());
        }
    }
    // Reached only if the signature was too large for its place in all three attempts.
    Raise(SigErrorSave, "The signature does not fit into its place.");
}

}  // namespace kv::pdfsign
