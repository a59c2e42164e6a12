#pragma once

#include <filesystem>
#include <string>

namespace kv::test {

// A self-signed certificate with its key, made by openssl in a folder of the test: valid for the
// host names and e-mail address given (subjectAltName), as PEM files and as a PKCS#12 file.
struct TTestCertificate {
    std::filesystem::path CertificateFile;  // PEM
    std::filesystem::path KeyFile;          // PEM, unencrypted
    std::filesystem::path PFXFile;          // PKCS#12 of both, with PFXPassword
    std::string PFXPassword;
    std::string SHA256;  // hex digits of the certificate's fingerprint, lower case

    // altNames in openssl's form: "DNS:localhost,IP:127.0.0.1,email:a@b.de"
    static TTestCertificate Make(const std::filesystem::path& folder, const std::string& name,
                                 const std::string& altNames, const std::string& pfxPassword = "geheim");
};

}  // namespace kv::test
