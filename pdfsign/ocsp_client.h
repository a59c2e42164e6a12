#pragma once

#include <string>

#include "certificates/certificate_store.h"

namespace kv::pdfsign {

// The revocation answer for a signing certificate.
struct TRevocationData {
    std::string Responder;     // the OCSP address the certificate names; empty: it names none
    std::string OCSPResponse;  // DER of a successful answer for the certificate; empty: none fetched
    std::string IssuerDER;     // the issuer's certificate, when known
    bool Revoked = false;
    std::string Problem;  // why none was fetched (German sentences), empty when fetched or not named
};

// Asks the OCSP responder that the certificate names (authority information access) about it. The
// issuer is looked up in the identity's chain (the certificate itself when self-issued). Never
// raises: what went wrong is in Problem.
TRevocationData FetchRevocationData(const certificates::TSigningIdentity& identity);

}  // namespace kv::pdfsign
