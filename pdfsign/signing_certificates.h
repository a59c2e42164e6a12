#pragma once

#include <openssl/x509.h>

#include <optional>
#include <string>
#include <vector>

#include "certificates/certificate_store.h"

namespace kv::pdfsign {

using certificates::TSigningIdentity;
using certificates::TStoreCertificate;

// A distinguished name as the certificate dialogs show it and the settings store it: the most
// specific part first, "NAME=value" joined by ", " (CN, OU, O, L, ST, C, E for the e-mail address,
// OpenSSL's short name otherwise); a value holding ",", "+", "=", a quote or outer blanks is quoted.
std::string DistinguishedName(const X509_NAME* name);
std::string IssuerDN(const X509* certificate);
std::string SubjectDN(const X509* certificate);
// One part's value of a name ("CN", "L", "E", ...); empty when the name has none.
std::string NamePart(const X509_NAME* name, int nid);

bool IsExpired(const X509* certificate);
// Has a private key and it belongs to the certificate.
bool HasMatchingKey(const TSigningIdentity& identity);

// The certificates of the user's certificate folder (certificates/certificate_store.h), in file-name
// order.
std::vector<TStoreCertificate> LoadStoreCertificates();

// Of the certificates whose issuer DN equals issuerDN exactly: the first that is unexpired and has
// its key, else the first unexpired one, else the first. Nothing when no issuer DN matches.
std::optional<size_t> ChooseByIssuer(const std::vector<TStoreCertificate>& certificates,
                                     const std::string& issuerDN);

// Extended key usages of a certificate as readable names joined by ", " ("" when it names none).
std::string ExtendedKeyUsage(const X509* certificate);
// "dd.mm.yyyy" of a certificate time.
std::string GermanDate(const ASN1_TIME* time);

}  // namespace kv::pdfsign
