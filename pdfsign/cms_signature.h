#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "certificates/certificate_store.h"

namespace kv::pdfsign {

struct ECMSSignatureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Returns the DER time-stamp token (RFC 3161) for the signature value it is given.
using TTimeStamper = std::function<std::string(const std::string& signatureValue)>;

// A detached CMS SignedData over content: SHA-256, signed attributes content type, message digest,
// signing time and ESS signing-certificate-v2; the signer's certificate and chain included; when
// timeStamper is set, its token as the unsigned time-stamp attribute. DER. Raises
// ECMSSignatureError with OpenSSL's reason, and passes the time stamper's exceptions on.
std::string CreateDetachedCMS(const std::string& content, const certificates::TSigningIdentity& signer,
                              const TTimeStamper& timeStamper);

// OpenSSL's last error text, emptied from its queue ("" when there is none).
std::string TakeOpenSSLError();

}  // namespace kv::pdfsign
