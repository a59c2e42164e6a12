// Time-stamp tokens asked of a time-stamp server (RFC 3161).
#include "pdfsign/timestamp_client.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ts.h>

#include <memory>

#include "pdfsign/cms_signature.h"
#include "pdfsign/der_request.h"
#include "pdfsign/openssl_objects.h"

namespace kv::pdfsign {

namespace {

// Gets a time-stamp token for some data over HTTP and checks the reply before handing the token
// out. The request object stays alive until the reply is in, because the check is built from its
// digest and nonce. Problems with transport, status, parsing or matching end in ETimeStampError,
// mostly through this helper, which names the server. OpenSSL objects sit in owning pointers,
// while encoded buffers are copied into strings and freed by hand.
[[noreturn]] void Fail(const std::string& url, const std::string& what) {
    throw ETimeStampError("Time-stamp server " + url + ": " + what);
}

// The caller owns the result, which is null when a step fails. The setters for algorithm, imprint
// and nonce copy their argument, so the local objects are still freed here.
TS_REQ* NewRequest(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    EVP_Digest(data.data(), data.size(), digest, &digestLength, EVP_sha256(), nullptr);
    TOwned<TS_REQ, TS_REQ_free> request(TS_REQ_new());
    TOwned<TS_MSG_IMPRINT, TS_MSG_IMPRINT_free> imprint(TS_MSG_IMPRINT_new());
    TOwned<X509_ALGOR, X509_ALGOR_free> algorithm(X509_ALGOR_new());
    TOwned<ASN1_INTEGER, ASN1_INTEGER_free> nonce(ASN1_INTEGER_new());
    unsigned char random[8];
    RAND_bytes(random, sizeof random);
    // Clearing the top bit keeps the DER integer within eight bytes, since a set one would need a
    // leading zero byte: 0xF3 becomes 0x73.
    random[0] &= 0x7F;
    TOwned<BIGNUM, BN_free> number(BN_bin2bn(random, sizeof random, nullptr));
    // The chain stops at the first failure, so no setter runs on an object that could not be
    // allocated. The final certificate flag asks the server to put its certificate into the token.
    if (!request || !imprint || !algorithm || !nonce || !number || !TS_REQ_set_version(request.get(), 1) ||
        !X509_ALGOR_set0(algorithm.get(), OBJ_nid2obj(NID_sha256), V_ASN1_NULL, nullptr) ||
        !TS_MSG_IMPRINT_set_algo(imprint.get(), algorithm.get()) ||
        !TS_MSG_IMPRINT_set_msg(imprint.get(), digest, static_cast<int>(digestLength)) ||
        !TS_REQ_set_msg_imprint(request.get(), imprint.get()) ||
        !BN_to_ASN1_INTEGER(number.get(), nonce.get()) || !TS_REQ_set_nonce(request.get(), nonce.get()) ||
        !TS_REQ_set_cert_req(request.get(), 1))
        return nullptr;
    return request.release();
}

}  // namespace

std::string RequestTimeStampToken(const std::string& url, const std::string& data) {
    TOwned<TS_REQ, TS_REQ_free> request(NewRequest(data));
    if (!request) Fail(url, "the request cannot be made (" + TakeOpenSSLError() + ")");
    unsigned char* der = nullptr;
    // With der null, OpenSSL allocates the buffer itself, hence the copy and OPENSSL_free below.
    const int length = i2d_TS_REQ(request.get(), &der);
    if (length <= 0) Fail(url, "the request cannot be made");
    const std::string body(reinterpret_cast<char*>(der), static_cast<size_t>(length));
    OPENSSL_free(der);
    net::THttpReply reply;
    try {
        reply = PostDerRequest(url, "application/timestamp-query", body, 15000, 60000,
                               net::TimeStampReplyBodyLimit);
    } catch (const net::EHttpBodyTooLarge& error) {
        // Passes on the error's own text, since "not reachable" would be misleading for a server
        // that did answer.
        throw ETimeStampError(error.what());
    } catch (const std::exception& error) {
        Fail(url, std::string("not reachable (") + error.what() + ")");
    }
    if (reply.StatusCode != 200) Fail(url, "answered " + reply.StatusLine);

    // d2i_TS_RESP advances the pointer it is given, so it gets a variable of its own.
    const auto* bytes = reinterpret_cast<const unsigned char*>(reply.Body.data());
    TOwned<TS_RESP, TS_RESP_free> response(
        d2i_TS_RESP(nullptr, &bytes, static_cast<long>(reply.Body.size())));
    if (!response) Fail(url, "the answer is no time-stamp reply");
    // Status, imprint and nonce must match the request; whom to trust is the verifier's matter.
    TOwned<TS_VERIFY_CTX, TS_VERIFY_CTX_free> check(TS_REQ_to_TS_VERIFY_CTX(request.get(), nullptr));
    if (!check || TS_RESP_verify_response(check.get(), response.get()) != 1)
        Fail(url, "the time stamp was refused or does not match (" + TakeOpenSSLError() + ")");
    // The token is borrowed from response and must not be freed here; it is encoded while response
    // is still alive.
    PKCS7* token = TS_RESP_get_token(response.get());
    unsigned char* tokenDer = nullptr;
    const int tokenLength = token ? i2d_PKCS7(token, &tokenDer) : 0;
    if (tokenLength <= 0) Fail(url, "the reply holds no token");
    std::string tokenBytes(reinterpret_cast<char*>(tokenDer), static_cast<size_t>(tokenLength));
    OPENSSL_free(tokenDer);
    return tokenBytes;
}

}  // namespace kv::pdfsign
