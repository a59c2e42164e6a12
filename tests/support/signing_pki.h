#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/python_peer.h"

namespace kv::test {

// A small certificate authority made by openssl in a folder of the test, for PDF signatures: it
// issues signing certificates (optionally naming an OCSP responder, optionally expired), answers
// OCSP requests through `openssl ocsp` and time-stamp requests through `openssl ts`, both started
// on loopback on first use.
class TSigningPKI {
public:
    explicit TSigningPKI(std::filesystem::path folder);

    struct TIssued {
        std::filesystem::path CertificateFile;  // PEM
        std::filesystem::path KeyFile;          // PEM
        std::string SubjectCN;
    };
    struct TIssueOptions {
        std::string OCSPURL;  // authority information access; empty: none
        bool Expired = false;
        // The signer's locality (L) and e-mail (E) in the subject; empty: none.
        std::string Locality, EMail;
    };
    TIssued Issue(const std::string& name, const TIssueOptions& options);
    TIssued Issue(const std::string& name) { return Issue(name, TIssueOptions()); }
    // Marks the certificate revoked in the CA's index, which the OCSP responder answers from.
    void Revoke(const TIssued& issued);
    // PKCS#12 of an issued certificate with its key and the CA certificate, with that password.
    std::filesystem::path PKCS12(const TIssued& issued, const std::filesystem::path& file,
                                 const std::string& password);

    std::filesystem::path CACertificate() const { return FFolder / "ca.crt"; }
    // The CA's subject (= the issuer of what it issues) as the signer's settings name it.
    static constexpr const char* IssuerDN = "CN=Kalvora Test CA, O=Kalvora Test, C=DE";

    // "http://127.0.0.1:PORT/" of the responders, started on first use.
    std::string OCSPResponderURL();
    std::string TimeStampServerURL();

private:
    std::filesystem::path FFolder;
    int FSerial = 0x1000;
    std::unique_ptr<TPythonPeer> FOCSP, FTSA;
};

}  // namespace kv::test
