#pragma once

#include <openssl/x509.h>

#include <memory>
#include <string>

namespace kv::pdfsign {

// An OpenSSL object freed by its own free function.
template <typename T, void (*Free)(T*)>
using TOwned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

// The certificate's DER encoding; empty when it cannot be encoded.
std::string CertificateDer(X509* certificate);

}  // namespace kv::pdfsign
