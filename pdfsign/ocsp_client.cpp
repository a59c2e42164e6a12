// The revocation answer for a signing certificate, asked of its OCSP responder.
#include "pdfsign/ocsp_client.h"

#include <openssl/err.h>
#include <openssl/ocsp.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <memory>

#include "pdfsign/cms_signature.h"
#include "pdfsign/der_request.h"
#include "pdfsign/openssl_objects.h"

namespace kv::pdfsign {

namespace {

// Asks the OCSP responder named in a certificate for its status and keeps the raw answer only
// after checking it. FetchRevocationData finds the responder and, through FindIssuer, the issuer,
// without which no request can be formed. It then posts the request and tests the HTTP status, the
// OCSP status, the nonce, the certificate's entry and the signature in turn. A step that fails
// writes its reason to Problem and returns early with OCSPResponse empty.
void FreeStack(STACK_OF(X509) * stack) {
    sk_X509_free(stack);
}

// Searches the chain first and falls back to the certificate itself if it is self-issued; null
// when neither fits. The pointer is borrowed from the identity and must not be freed.
X509* FindIssuer(const certificates::TSigningIdentity& identity) {
    X509* certificate = identity.Certificate.get();
    for (int i = 0; identity.Chain && i < sk_X509_num(identity.Chain.get()); ++i)
        if (X509_check_issued(sk_X509_value(identity.Chain.get(), i), certificate) == X509_V_OK)
            return sk_X509_value(identity.Chain.get(), i);
    return X509_check_issued(certificate, certificate) == X509_V_OK ? certificate : nullptr;
}

}  // namespace

TRevocationData FetchRevocationData(const certificates::TSigningIdentity& identity) {
    TRevocationData result;
    X509* certificate = identity.Certificate.get();
    STACK_OF(OPENSSL_STRING)* responders = X509_get1_ocsp(certificate);
    if (responders && sk_OPENSSL_STRING_num(responders) > 0)
        result.Responder = sk_OPENSSL_STRING_value(responders, 0);
    // Responder holds its own copy of the first address by now, so the list can go.
    X509_email_free(responders);
    if (result.Responder.empty()) return result;

    X509* issuer = FindIssuer(identity);
    if (!issuer) {
        result.Problem = "Das Zertifikat seines Ausstellers liegt nicht vor.";
        return result;
    }
    result.IssuerDER = CertificateDer(issuer);
    ERR_clear_error();
    TOwned<OCSP_REQUEST, OCSP_REQUEST_free> request(OCSP_REQUEST_new());
    OCSP_CERTID* id = OCSP_cert_to_id(nullptr, certificate, issuer);
    // add0 hands id over to the request, which frees it; id stays usable below because the request
    // lives until the end. The null nonce with length -1 asks OpenSSL for a random one.
    if (!request || !id || !OCSP_request_add0_id(request.get(), id) ||
        !OCSP_request_add1_nonce(request.get(), nullptr, -1)) {
        result.Problem = "Die Anfrage ließ sich nicht bilden (" + TakeOpenSSLError() + ").";
        return result;
    }
    unsigned char* der = nullptr;
    const int length = i2d_OCSP_REQUEST(request.get(), &der);
    // A failed encoding gives a negative length, which would turn into a huge size_t without the
    // clamp to 0.
    const std::string body(reinterpret_cast<char*>(der), static_cast<size_t>(std::max(length, 0)));
    OPENSSL_free(der);
    net::THttpReply reply;
    try {
        reply = PostDerRequest(result.Responder, "application/ocsp-request", body, 10000, 30000,
                               net::OCSPReplyBodyLimit);
    } catch (const std::exception& error) {
        // The transfer's own German sentence: unreachable, timed out, or an answer too large.
        result.Problem = error.what();
        return result;
    }
    if (reply.StatusCode != 200) {
        result.Problem = "Der Dienst antwortete mit „" + reply.StatusLine + "“.";
        return result;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(reply.Body.data());
    TOwned<OCSP_RESPONSE, OCSP_RESPONSE_free> response(
        d2i_OCSP_RESPONSE(nullptr, &bytes, static_cast<long>(reply.Body.size())));
    if (!response || OCSP_response_status(response.get()) != OCSP_RESPONSE_STATUS_SUCCESSFUL) {
        result.Problem = "Der Dienst gab keine erfolgreiche Antwort.";
        return result;
    }
    TOwned<OCSP_BASICRESP, OCSP_BASICRESP_free> basic(OCSP_response_get1_basic(response.get()));
    int status = -1, reason = 0;
    ASN1_GENERALIZEDTIME *revokedAt = nullptr, *thisUpdate = nullptr, *nextUpdate = nullptr;
    // OCSP_check_nonce gives 0 only if both sides carry a nonce and they differ; a responder that
    // sends none back is accepted.
    if (!basic || OCSP_check_nonce(request.get(), basic.get()) == 0 ||
        !OCSP_resp_find_status(basic.get(), id, &status, &reason, &revokedAt, &thisUpdate, &nextUpdate)) {
        result.Problem = "Die Antwort betrifft nicht dieses Zertifikat.";
        ERR_clear_error();
        return result;
    }
    // The answer must carry a valid signature of its responder (whose trust the verifier judges).
    TOwned<STACK_OF(X509), FreeStack> known(sk_X509_new_null());
    // The push takes no reference, which is why FreeStack frees the stack alone and leaves the
    // issuer to the identity.
    sk_X509_push(known.get(), issuer);
    if (OCSP_basic_verify(basic.get(), known.get(), nullptr, OCSP_NOVERIFY) != 1) {
        result.Problem = "Die Signatur der Antwort ist ungültig (" + TakeOpenSSLError() + ").";
        return result;
    }
    result.Revoked = status == V_OCSP_CERTSTATUS_REVOKED;
    // Set only after the checks above have passed, so a non-empty OCSPResponse stands for an
    // answer that matched the certificate.
    result.OCSPResponse = reply.Body;
    return result;
}

}  // namespace kv::pdfsign
