// A small certificate authority for PDF signature tests.
#include "tests/support/signing_pki.h"

#include <fstream>
#include <stdexcept>

#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"

namespace kv::test {

namespace {

std::string Q(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// ca.cnf refers to ${ENV::KV_OCSP_URL}, and openssl refuses to load a configuration that names an
// unset variable, so each command gets a placeholder. Error output is dropped; the exception
// carries only the arguments.
void Openssl(const std::string& arguments) {
    if (RunTool("env", "KV_OCSP_URL=http://unused/ openssl " + arguments + " 2>/dev/null").ExitCode != 0)
        throw std::runtime_error("openssl " + arguments + " failed");
}

}  // namespace

TSigningPKI::TSigningPKI(std::filesystem::path folder) : FFolder(std::move(folder)) {
    std::filesystem::create_directories(FFolder / "issued");
    // openssl ca keeps its record in these files and does not create them itself, so they must
    // exist before the first certificate is issued. An empty index means nothing issued yet.
    WriteWholeFile(FFolder / "index.txt", "");
    WriteWholeFile(FFolder / "index.txt.attr", "unique_subject = no\n");
    // One configuration serves all commands: -extensions picks signer, signer_ocsp or tsa, and as
    // copy_extensions is none, extensions asked for in a request are ignored. [tsa_section] must
    // stay last, because TimeStampServerURL copies everything from there to the end.
    WriteWholeFile(
        FFolder / "ca.cnf",
        "[ca]\ndefault_ca = own\n[own]\ndir = " + FFolder.string() +
            "\ndatabase = $dir/index.txt\nnew_certs_dir = $dir/issued\nserial = $dir/serial\n"
            "default_md = sha256\npolicy = any\nunique_subject = no\ncopy_extensions = none\n"
            "[any]\ncountryName = optional\norganizationName = optional\nlocalityName = optional\n"
            "commonName = supplied\nemailAddress = optional\n"
            "[signer]\nbasicConstraints = CA:FALSE\nkeyUsage = critical,digitalSignature,nonRepudiation\n"
            "extendedKeyUsage = emailProtection\n"
            "[signer_ocsp]\nbasicConstraints = CA:FALSE\nkeyUsage = "
            "critical,digitalSignature,nonRepudiation\n"
            "extendedKeyUsage = emailProtection\nauthorityInfoAccess = OCSP;URI:${ENV::KV_OCSP_URL}\n"
            "[tsa]\nbasicConstraints = CA:FALSE\nkeyUsage = critical,digitalSignature\n"
            "extendedKeyUsage = critical,timeStamping\n"
            "[tsa_section]\ndefault_tsa = own_tsa\n[own_tsa]\ndir = " +
            FFolder.string() +
            "\nserial = $dir/tsaserial\nsigner_cert = $dir/tsa.crt\ncerts = $dir/ca.crt\n"
            "signer_key = $dir/tsa.key\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\n"
            "digests = sha256\naccuracy = secs:1\ness_cert_id_chain = no\ness_cert_id_alg = sha256\n");
    // The serial is hexadecimal and openssl ca raises it with each certificate: the time-stamp
    // certificate below takes 1000, the first one from Issue 1001.
    WriteWholeFile(FFolder / "serial", "1000\n");
    WriteWholeFile(FFolder / "tsaserial", "01\n");
    Openssl(
        "req -x509 -newkey rsa:2048 -nodes -days 30 -subj '/C=DE/O=Kalvora Test/CN=Kalvora Test CA' "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign -keyout " +
        Q(FFolder / "ca.key") + " -out " + Q(FFolder / "ca.crt"));
    // The time-stamp server's own certificate.
    Openssl("req -newkey rsa:2048 -nodes -subj '/CN=Kalvora Test TSA' -keyout " + Q(FFolder / "tsa.key") +
            " -out " + Q(FFolder / "tsa.csr"));
    // Needs the CA's key and certificate made above. The tsa section marks timeStamping as
    // critical, without which openssl ts refuses the certificate as its signer.
    Openssl("ca -batch -config " + Q(FFolder / "ca.cnf") + " -extensions tsa -days 30 -cert " +
            Q(FFolder / "ca.crt") + " -keyfile " + Q(FFolder / "ca.key") + " -in " + Q(FFolder / "tsa.csr") +
            " -out " + Q(FFolder / "tsa.crt"));
}

// The name serves as common name and as file name, so issuing the same name again replaces its key
// and certificate files, while the CA's index keeps both entries.
TSigningPKI::TIssued TSigningPKI::Issue(const std::string& name, const TIssueOptions& options) {
    TIssued issued{FFolder / (name + ".crt"), FFolder / (name + ".key"), name};
    const auto request = FFolder / (name + ".csr");
    // Empty options leave their part out: name "Signer" with locality "Berlin" gives
    // /C=DE/O=Kalvora Test/L=Berlin/CN=Signer. The subject is put between single quotes and split
    // at slashes, so the values must hold neither.
    const std::string subject = "/C=DE/O=Kalvora Test" +
                                (options.Locality.empty() ? "" : "/L=" + options.Locality) + "/CN=" + name +
                                (options.EMail.empty() ? "" : "/emailAddress=" + options.EMail);
    Openssl("req -utf8 -newkey rsa:2048 -nodes -subj '" + subject + "' -keyout " + Q(issued.KeyFile) +
            " -out " + Q(request));
    // -days counts from now and cannot give a certificate that has already expired, so that case
    // sets a fixed past period.
    std::string validity =
        options.Expired ? " -startdate 20200101000000Z -enddate 20210101000000Z" : " -days 30";
    std::string environment =
        "KV_OCSP_URL=" + Q(options.OCSPURL.empty() ? "http://unused/" : options.OCSPURL) + " ";
    // Calls RunTool itself because Openssl would set the placeholder address. The address reaches
    // the certificate only through the signer_ocsp section, so without one the plain signer
    // section is used.
    if (RunTool("env", environment + "openssl ca -batch -config " + Q(FFolder / "ca.cnf") + " -extensions " +
                           (options.OCSPURL.empty() ? "signer" : "signer_ocsp") + validity + " -cert " +
                           Q(FFolder / "ca.crt") + " -keyfile " + Q(FFolder / "ca.key") + " -in " +
                           Q(request) + " -out " + Q(issued.CertificateFile) + " 2>/dev/null")
            .ExitCode != 0)
        throw std::runtime_error("openssl ca could not issue " + name);
    return issued;
}

// Changes the certificate's entry in index.txt and leaves the certificate file as it is. Revoking
// the same certificate twice makes openssl fail, and so raises.
void TSigningPKI::Revoke(const TIssued& issued) {
    Openssl("ca -config " + Q(FFolder / "ca.cnf") + " -cert " + Q(FFolder / "ca.crt") + " -keyfile " +
            Q(FFolder / "ca.key") + " -revoke " + Q(issued.CertificateFile));
}

std::filesystem::path TSigningPKI::PKCS12(const TIssued& issued, const std::filesystem::path& file,
                                          const std::string& password) {
    // The password stands unquoted on the command line, so it must hold no characters special to
    // the shell.
    Openssl("pkcs12 -export -in " + Q(issued.CertificateFile) + " -inkey " + Q(issued.KeyFile) +
            " -certfile " + Q(CACertificate()) + " -out " + Q(file) + " -passout pass:" + password);
    return file;
}

std::string TSigningPKI::OCSPResponderURL() {
    // The peer's constructor returns only after its READY line, so the port is known below. Later
    // calls reuse the same process, which ends with this object.
    if (!FOCSP)
        FOCSP = std::make_unique<TPythonPeer>(
            SourcePath("tests/support/signing/ocsp_server.py").string(),
            std::vector<std::string>{(FFolder / "index.txt").string(), CACertificate().string(),
                                     (FFolder / "ca.key").string()});
    return "http://127.0.0.1:" + std::to_string(FOCSP->Port()) + "/";
}

std::string TSigningPKI::TimeStampServerURL() {
    if (!FTSA) {
        // openssl ts reads its section from the configuration's [tsa] key: a file of its own.
        std::ifstream in(FFolder / "ca.cnf");
        std::string config((std::istreambuf_iterator<char>(in)), {});
        // The marker has 13 characters, so 14 skips its newline too, and the copy opens with
        // "[tsa]" followed by "default_tsa = own_tsa". In ca.cnf the name [tsa] is already taken
        // by the certificate extensions.
        const auto at = config.find("[tsa_section]");
        WriteWholeFile(FFolder / "tsa.cnf", "[tsa]\n" + config.substr(at + 14));
        FTSA = std::make_unique<TPythonPeer>(SourcePath("tests/support/signing/tsa_server.py").string(),
                                             std::vector<std::string>{(FFolder / "tsa.cnf").string()});
    }
    return "http://127.0.0.1:" + std::to_string(FTSA->Port()) + "/";
}

}  // namespace kv::test
