// S/MIME signing of a composed message with the sender's certificate.
#include "mail/smime_signing.h"

#include <openssl/bio.h>
#include <openssl/cms.h>

#include <optional>

#include "certificates/certificate_store.h"
#include "mail/line_breaks.h"

namespace kv::mail {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The message's header fields split into those that stay outside the signature (From, To,
// Subject, ...) and the content fields that belong to the signed part. MIME-Version goes, since
// the signed message writes its own.
struct TSplitMessage {
    std::string OuterHeaders;
    std::string SignedEntity;
};

std::optional<TSplitMessage> SplitMessage(const std::string& message) {
    const std::size_t headerEnd = message.find("\r\n\r\n");
    if (headerEnd == std::string::npos) return std::nullopt;
    TSplitMessage split;
    std::string contentHeaders;
    std::string_view headers(message.data(), headerEnd + 2);
    while (!headers.empty()) {
        std::size_t end = 0;
        do {  // one field with its continuation lines
            end = headers.find("\r\n", end) + 2;
        } while (end < headers.size() && (headers[end] == ' ' || headers[end] == '\t'));
        std::string_view field = headers.substr(0, end);
        if (StartsWithNoCase(field, "Content-"))
            contentHeaders += field;
        else if (!StartsWithNoCase(field, "MIME-Version:"))
            split.OuterHeaders += field;
        headers.remove_prefix(end);
    }
    if (contentHeaders.empty()) contentHeaders = "Content-Type: text/plain\r\n";
    split.SignedEntity = contentHeaders + message.substr(headerEnd + 2);
    return split;
}

std::string Repaired(std::string message) {
    // An encoded display name directly before "<address>" gets its blank back, in the headers only.
    const std::size_t headerEnd = message.find("\r\n\r\n");
    std::string headers = message.substr(0, headerEnd);
    for (std::size_t at = 0; (at = headers.find("?=<", at)) != std::string::npos; at += 4)
        headers.insert(at + 2, " ");
    return headers + (headerEnd == std::string::npos ? std::string() : message.substr(headerEnd));
}

struct TBioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using TBioPtr = std::unique_ptr<BIO, TBioFree>;

}  // namespace

TSMIMEClass::TSMIMEClass() : CertificateFolder(certificates::CertificateStoreFolder()) {}

bool TSMIMEClass::SignMessage(const base::TSMIMESettings& settings, const std::string& senderEMailAddress,
                              base::TMemoryStream& stream, int& errorCode,
                              const std::string& /*addBCcHeaderEMailAddresses: never in the sent bytes*/) {
    if (!settings.SignOutgoingMessages) return true;
    std::optional<TSplitMessage> split = SplitMessage(WithCRLF(stream.Bytes()));
    if (!split) return false;

    std::optional<certificates::TSigningIdentity> identity =
        settings.SMIMECertificate == base::TSMIMECertificate::smimePFXFile
            ? certificates::LoadPFXFile(settings.PFXFileName, settings.PFXPrivatePassword)
            : certificates::FindCertificateForEMailAddress(CertificateFolder, senderEMailAddress);
    if (!identity) {
        errorCode = settings.SMIMECertificate == base::TSMIMECertificate::smimePFXFile
                        ? SMIMEErrorPFXFile
                        : SMIMEErrorNoCertificate;
        return false;
    }

    const bool detached = settings.SendSMIMEMessageAsPlainText;
    // Binary: the bytes are signed as they are, already CR LF, so nothing changes them on the way.
    // Streamed: the signature is made while the content is written, in one pass.
    const unsigned int flags = CMS_BINARY | CMS_STREAM | (detached ? CMS_DETACHED : 0u);
    const std::string& entity = split->SignedEntity;
    CMS_ContentInfo* cms =
        CMS_sign(identity->Certificate.get(), identity->Key.get(), identity->Chain.get(), nullptr, flags);
    if (!cms) {
        errorCode = SMIMEErrorSigning;
        return false;
    }
    TBioPtr content(BIO_new_mem_buf(entity.data(), static_cast<int>(entity.size())));
    TBioPtr out(BIO_new(BIO_s_mem()));
    const bool written = SMIME_write_CMS(out.get(), cms, content.get(), flags | CMS_CRLFEOL) == 1;
    CMS_ContentInfo_free(cms);
    if (!written) {
        errorCode = SMIMEErrorGetSignedMessage;
        return false;
    }
    char* data = nullptr;
    const long length = BIO_get_mem_data(out.get(), &data);
    // The signed part is CR LF already; the signature's Base64 lines are made so too.
    stream.Bytes() =
        Repaired(split->OuterHeaders + WithCRLF(std::string_view(data, static_cast<std::size_t>(length))));
    stream.SetPosition(0);
    return true;
}

bool TSMIMEClass::CertForEMailAddressInstalled(const std::string& eMailAddress) {
    return certificates::FindCertificateForEMailAddress(CertificateFolder, eMailAddress).has_value();
}

bool TSMIMEClass::IsPFXFileLoadable(const std::string& fileName, const std::string& password) {
    return certificates::LoadPFXFile(fileName, password).has_value();
}

}  // namespace kv::mail
