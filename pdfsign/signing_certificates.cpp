// The signing certificates of the user's folder and their distinguished names.
#include "pdfsign/signing_certificates.h"

#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>

namespace kv::pdfsign {

namespace {

// Renders certificate names, usages and dates as text, and picks a signing certificate by its
// issuer. The DN text built here is also what the choice compares, so a change to its order,
// labels or quoting would stop DNs stored earlier from matching. Name values pass through one
// UTF-8 conversion, which gives empty text when OpenSSL cannot convert an entry.
std::string EntryValue(const X509_NAME_ENTRY* entry) {
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    if (length < 0) return {};
    std::string value(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
    OPENSSL_free(utf8);
    return value;
}

// Inner quotes are doubled: the value Test, "X" becomes "Test, ""X""".
std::string QuotedWhenNeeded(const std::string& value) {
    const bool needs = value.find_first_of(",+=\"") != std::string::npos ||
                       (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (!needs) return value;
    std::string quoted = "\"";
    for (char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace

std::string DistinguishedName(const X509_NAME* name) {
    std::string dn;
    // Runs backwards because names are usually encoded from the country down: C=DE, O=Test,
    // CN=Test CA comes out as "CN=Test CA, O=Test, C=DE".
    for (int i = X509_NAME_entry_count(name) - 1; i >= 0; --i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry));
        // These two labels differ from OpenSSL's short names, which are "emailAddress" and "ST".
        const char* label = nid == NID_pkcs9_emailAddress    ? "E"
                            : nid == NID_stateOrProvinceName ? "S"
                                                             : OBJ_nid2sn(nid);
        // A type OpenSSL does not know has no usable short name, so its dotted OID becomes the
        // label.
        if (nid == NID_undef) {
            char oid[80];
            OBJ_obj2txt(oid, sizeof oid, X509_NAME_ENTRY_get_object(entry), 1);
            dn += std::string(dn.empty() ? "" : ", ") + oid + "=" + QuotedWhenNeeded(EntryValue(entry));
            continue;
        }
        dn += std::string(dn.empty() ? "" : ", ") + label + "=" + QuotedWhenNeeded(EntryValue(entry));
    }
    return dn;
}

std::string IssuerDN(const X509* certificate) {
    return DistinguishedName(X509_get_issuer_name(certificate));
}
std::string SubjectDN(const X509* certificate) {
    return DistinguishedName(X509_get_subject_name(certificate));
}

// Starting at -1 includes entry 0. If a part occurs several times, the first in encoded order is
// returned, without the quoting a DN would add.
std::string NamePart(const X509_NAME* name, int nid) {
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    return index < 0 ? std::string() : EntryValue(X509_NAME_get_entry(name, index));
}

// X509_cmp_current_time returns 0 on error, so an unreadable end date counts as expired. The start
// of validity is not looked at.
bool IsExpired(const X509* certificate) {
    return X509_cmp_current_time(X509_get0_notAfter(certificate)) <= 0;
}

bool HasMatchingKey(const TSigningIdentity& identity) {
    return identity.Certificate && identity.Key &&
           X509_check_private_key(identity.Certificate.get(), identity.Key.get()) == 1;
}

std::vector<TStoreCertificate> LoadStoreCertificates() {
    return certificates::LoadStoreCertificates(certificates::CertificateStoreFolder());
}

std::optional<size_t> ChooseByIssuer(const std::vector<TStoreCertificate>& certificates,
                                     const std::string& issuerDN) {
    // One pass keeps two fallbacks. With matches at 0 (expired), 2 (unexpired, no key) and 5
    // (unexpired with key) the result is 5; without the last it is 2.
    std::optional<size_t> first, unexpired;
    for (size_t i = 0; i < certificates.size(); ++i) {
        const TSigningIdentity& identity = certificates[i].Identity;
        if (IssuerDN(identity.Certificate.get()) != issuerDN) continue;
        const bool valid = !IsExpired(identity.Certificate.get());
        if (valid && HasMatchingKey(identity)) return i;
        if (valid && !unexpired) unexpired = i;
        if (!first) first = i;
    }
    return unexpired ? unexpired : first;
}

std::string ExtendedKeyUsage(const X509* certificate) {
    // Null also when the extension cannot be decoded. Otherwise the list belongs to this function
    // and is freed below.
    auto* usages =
        static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(certificate, NID_ext_key_usage, nullptr, nullptr));
    if (!usages) return {};
    std::string text;
    for (int i = 0; i < sk_ASN1_OBJECT_num(usages); ++i) {
        char name[128];
        OBJ_obj2txt(name, sizeof name, sk_ASN1_OBJECT_value(usages, i), 0);
        text += std::string(text.empty() ? "" : ", ") + name;
    }
    EXTENDED_KEY_USAGE_free(usages);
    return text;
}

std::string GermanDate(const ASN1_TIME* time) {
    std::tm parts{};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1) return {};
    char text[40];
    // tm counts months from 0 and years from 1900: 13, 11 and 126 give "13.12.2026".
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", parts.tm_mday, parts.tm_mon + 1, parts.tm_year + 1900);
    return text;
}

}  // namespace kv::pdfsign
