// The CMS signature of a PDF's signed bytes with its signed attributes.
#include "pdfsign/cms_signature.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/ess.h>

#include <memory>

#include "pdfsign/openssl_objects.h"

namespace kv::pdfsign {

namespace {

// Builds a detached CMS signature in steps whose order matters: an open structure, the signer and
// the chain, the signed ESS attribute, the signature over the content, then the optional time
// stamp and the DER encoding. A failing OpenSSL step goes through Fail, which throws
// ECMSSignatureError with the text TakeOpenSSLError finds in OpenSSL's error queue.
// CreateDetachedCMS empties that queue first, so errors left by earlier calls do not end up in the
// message.
[[noreturn]] void Fail(const std::string& what) {
    const std::string reason = TakeOpenSSLError();
    throw ECMSSignatureError(reason.empty() ? what : what + ": " + reason);
}

// Binds the signature to this one certificate by its SHA-256 hash; the last argument 1 adds issuer
// and serial number. The null argument means that no chain certificates are listed.
std::string SigningCertificateV2(X509* certificate) {
    TOwned<ESS_SIGNING_CERT_V2, ESS_SIGNING_CERT_V2_free> ess(
        OSSL_ESS_signing_cert_v2_new_init(EVP_sha256(), certificate, nullptr, 1));
    if (!ess) Fail("signing-certificate-v2");
    unsigned char* der = nullptr;
    const int length = i2d_ESS_SIGNING_CERT_V2(ess.get(), &der);
    if (length <= 0) Fail("signing-certificate-v2");
    std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(length));
    OPENSSL_free(der);
    return bytes;
}

}  // namespace

std::string TakeOpenSSLError() {
    std::string text;
    while (unsigned long code = ERR_get_error()) {
        char line[256];
        ERR_error_string_n(code, line, sizeof line);
        text = line;  // the first queued error is the cause; later ones repeat it from above
        if (!text.empty()) {
            // Drops the rest of the queue, so that a later call does not report leftovers of this
            // failure.
            ERR_clear_error();
            break;
        }
    }
    return text;
}

std::string CreateDetachedCMS(const std::string& content, const certificates::TSigningIdentity& signer,
                              const TTimeStamper& timeStamper) {
    ERR_clear_error();
    constexpr unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP;
    // CMS_PARTIAL leaves the structure open; signing here would fix the signed attributes before
    // the ESS one is added.
    TOwned<CMS_ContentInfo, CMS_ContentInfo_free> cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
    if (!cms) Fail("CMS");
    CMS_SignerInfo* info =
        CMS_add1_signer(cms.get(), signer.Certificate.get(), signer.Key.get(), EVP_sha256(), flags);
    if (!info) Fail("The certificate cannot sign");
    for (int i = 0; signer.Chain && i < sk_X509_num(signer.Chain.get()); ++i) {
        X509* further = sk_X509_value(signer.Chain.get(), i);
        // CMS_add1_signer has already put in the signer's certificate, so a chain that lists it
        // again must not add it twice.
        if (X509_cmp(further, signer.Certificate.get()) != 0 && !CMS_add1_cert(cms.get(), further))
            Fail("CMS chain");
    }
    const std::string ess = SigningCertificateV2(signer.Certificate.get());
    if (!CMS_signed_add1_attr_by_NID(info, NID_id_smime_aa_signingCertificateV2, V_ASN1_SEQUENCE, ess.data(),
                                     static_cast<int>(ess.size())))
        Fail("signing-certificate-v2");
    TOwned<BIO, BIO_free_all> data(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
    // CMS_BINARY keeps the content from being converted as text, which would change its digest.
    if (!data || !CMS_final(cms.get(), data.get(), nullptr, CMS_DETACHED | CMS_BINARY))
        Fail("Signing failed");

    if (timeStamper) {
        // The token covers the signature value, which exists only after CMS_final. Being unsigned,
        // the attribute can still be added without breaking the signature.
        const ASN1_OCTET_STRING* value = CMS_SignerInfo_get0_signature(info);
        const std::string token = timeStamper(std::string(
            reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)), ASN1_STRING_length(value)));
        if (!CMS_unsigned_add1_attr_by_NID(info, NID_id_smime_aa_timeStampToken, V_ASN1_SEQUENCE,
                                           token.data(), static_cast<int>(token.size())))
            Fail("time-stamp token");
    }
    unsigned char* der = nullptr;
    const int length = i2d_CMS_ContentInfo(cms.get(), &der);
    if (length <= 0) Fail("CMS encoding");
    std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(length));
    OPENSSL_free(der);
    return bytes;
}

}  // namespace kv::pdfsign
