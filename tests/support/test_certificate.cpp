// Self-signed certificates with their keys for the tests.
#include "tests/support/test_certificate.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "tests/support/tool_run.h"

namespace kv::test {

// Runs openssl three times: for the key and certificate, for the PKCS#12 file packed from both,
// and for the fingerprint. The order matters, as the later runs read the files the first one
// wrote. The object is returned only when all three runs succeeded.
TTestCertificate TTestCertificate::Make(const std::filesystem::path& folder, const std::string& name,
                                        const std::string& altNames, const std::string& pfxPassword) {
    TTestCertificate c;
    c.CertificateFile = folder / (name + ".crt");
    c.KeyFile = folder / (name + ".key");
    c.PFXFile = folder / (name + ".p12");
    c.PFXPassword = pfxPassword;
    auto q = [](const std::filesystem::path& p) { return "'" + p.string() + "'"; };
    TToolRun made = RunTool("openssl", "req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=" + name +
                                           "' -addext 'subjectAltName=" + altNames + "' -keyout " +
                                           q(c.KeyFile) + " -out " + q(c.CertificateFile));
    TToolRun packed =
        RunTool("openssl", "pkcs12 -export -in " + q(c.CertificateFile) + " -inkey " + q(c.KeyFile) +
                               " -out " + q(c.PFXFile) + " -passout pass:" + pfxPassword);
    TToolRun digest = RunTool("openssl", "x509 -noout -fingerprint -sha256 -in " + q(c.CertificateFile));
    // The later runs start even after a failed one; all exit codes are checked here, before the
    // fingerprint is parsed.
    if (made.ExitCode != 0 || packed.ExitCode != 0 || digest.ExitCode != 0)
        throw std::runtime_error("openssl could not make the test certificate");
    // The label before "=" holds hex digits itself (as in "sha256"), so it is cut off first;
    // "AB:0C" then becomes "ab0c".
    for (char ch : digest.Output.substr(digest.Output.find('=') + 1))
        if (std::isxdigit(static_cast<unsigned char>(ch))) c.SHA256 += static_cast<char>(std::tolower(ch));
    return c;
}

}  // namespace kv::test
