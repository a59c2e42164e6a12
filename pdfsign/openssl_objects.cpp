// OpenSSL objects held and freed by their own free functions.
#include "pdfsign/openssl_objects.h"

#include <openssl/crypto.h>

namespace kv::pdfsign {

std::string CertificateDer(X509* certificate) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    if (length <= 0) return {};
    std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(length));
    OPENSSL_free(der);
    return bytes;
}

}  // namespace kv::pdfsign
