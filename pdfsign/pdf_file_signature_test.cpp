// Tests of signing a PDF file in place with the seller's certificate.
#include "pdfsign/pdf_file_signature.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <memory>

#include "oauth_net/net/http_transfer.h"
#include "oauth_net/oauth2/oauth2_secret_store.h"
#include "pdfsign/signature_password.h"
#include "tests/support/signed_pdf_check.h"
#include "tests/support/python_peer.h"
#include "tests/support/signing_pki.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"

namespace kv::pdfsign {
namespace {

using test::ReadWholeFile;
using test::WriteWholeFile;

// One certificate authority for the whole program: making keys is the slow part.
class PDFileSignature : public testing::Test {
protected:
    // gtest runs this once before the first test, so the authority, its folder and the signer's
    // PKCS#12 file are shared, while FWork is a new folder for each test. The folder must exist
    // before the authority, which is built on its path. Tests may issue further certificates, but
    // FPFX has to stay as it is because later tests sign with it.
    static void SetUpTestSuite() {
        FPKIFolder = new test::TTempDir;
        FPKI = new test::TSigningPKI(FPKIFolder->Path());
        const auto signer = FPKI->Issue("Rechnungsstelle");
        FPFX = FPKI->PKCS12(signer, FPKIFolder->Path() / "signer.p12", "geheim").string();
    }
    // The reverse of the setup order: the authority was built on the folder's path, so it goes
    // first.
    static void TearDownTestSuite() {
        delete FPKI;
        delete FPKIFolder;
    }
    // Sets just the PKCS#12 file and its password. The caller gets its own copy and adds what its
    // test needs, such as a time-stamp server or lockAfterSigning, without touching other tests.
    TPDFSigning PFXSettings() const {
        TPDFSigning signing;
        signing.SignaturePFXFile = FPFX;
        signing.SignaturePassword = "geheim";
        return signing;
    }
    // The PDF's catalog as qpdf reads it.
    static QPDFObjectHandle Catalog(QPDF& pdf, const std::string& bytes) {
        // qpdf reads from the caller's memory without copying it and resolves objects when they
        // are asked for. The string must therefore outlive pdf and stay unchanged while handles
        // taken from it are in use.
        pdf.processMemoryFile("signed", bytes.data(), bytes.size());
        return pdf.getRoot();
    }
    // Checks the last signature alone, against the suite's own authority. For a file signed twice
    // it says nothing about the first signature; the test of two signatures counts pdfsig's
    // verdicts instead.
    bool Verifies(const std::string& signedPDF) {
        return test::OpensslVerifies(test::LastSignature(signedPDF), FPKI->CACertificate(), FWork.Path());
    }

    static inline test::TTempDir* FPKIFolder = nullptr;
    static inline test::TSigningPKI* FPKI = nullptr;
    static inline std::string FPFX;
    test::TTempDir FWork;
};

TEST_F(PDFileSignature, SignsAFileInPlaceKeepingEveryOriginalByte) {
    // Written by hand, rewritten with cross-reference streams, printed by Chromium, with an attachment.
    const std::string originals[] = {
        test::OnePagePDF(), test::OnePagePDFWithXRefStream(FWork.Path()),
        test::ChromiumPrintedPDF(FWork.Path()),
        test::PDFWithAttachment(test::ChromiumPrintedPDF(FWork.Path()), FWork.Path())};
    for (const std::string& original : originals) {
        const auto file = FWork / "Rechnung.pdf";
        WriteWholeFile(file, original);
        TPDFSigning signing = PFXSettings();
        signing.SignatureReason = "Rechnung";
        signing.SignatureLocation = "Köln";
        // Here the string is a path, and the file on disk is signed. The in-memory tests pass a
        // non-const std::string variable instead, which is taken as the PDF's own bytes and
        // receives the signed ones.
        ASSERT_TRUE(TPDFileSignatureClass::DoSignPDF(file.string(), signing));

        const std::string signedPDF = ReadWholeFile(file);
        // Signing may only append, so the first original.size() bytes must equal the input. The
        // old cross-reference offsets and the byte range of any earlier signature stay right only
        // under this condition.
        EXPECT_EQ(signedPDF.substr(0, original.size()), original) << "incremental update";
        EXPECT_TRUE(Verifies(signedPDF));
        EXPECT_EQ(test::QpdfCheck(file), 0);
        const std::string pdfsig = test::Pdfsig(file);
        EXPECT_NE(pdfsig.find("Signature Validation: Signature is Valid."), std::string::npos) << pdfsig;
        EXPECT_NE(pdfsig.find("Signature Type: ETSI.CAdES.detached"), std::string::npos) << pdfsig;
        // pdfsig says this when the byte range reaches the end of the file, so bytes appended
        // after the range was computed would show up here.
        EXPECT_NE(pdfsig.find("Total document signed"), std::string::npos) << pdfsig;
        EXPECT_NE(pdfsig.find("Signer Certificate Common Name: Rechnungsstelle"), std::string::npos)
            << pdfsig;
        const std::string cms = test::PrintCMS(test::LastSignature(signedPDF), FWork.Path());
        EXPECT_NE(cms.find("id-smime-aa-signingCertificateV2"), std::string::npos);
        // No time-stamp server is set in these settings, so the token must be absent; the test
        // with a server looks for the same name and expects it.
        EXPECT_EQ(cms.find("id-smime-aa-timeStampToken"), std::string::npos);
        // A search of the raw bytes works because plain ASCII is written as a literal string in an
        // uncompressed object. "Köln" holds bytes outside ASCII, so PDFTextString encodes it and
        // "/Location (Köln)" could not be looked for in this way.
        EXPECT_NE(signedPDF.find("/Reason (Rechnung)"), std::string::npos);
        EXPECT_EQ(signedPDF.find("/DocMDP"), std::string::npos);
        // The loop variable is a reference, so comparing addresses picks out the fourth original,
        // the one with the attachment. If it were a copy, the addresses would never match and this
        // check would silently drop out.
        if (&original == &originals[3]) {
            const auto attachments = test::RunTool("qpdf", "--list-attachments '" + file.string() + "'");
            EXPECT_NE(attachments.Output.find("factur-x.xml"), std::string::npos) << attachments.Output;
        }
    }
}

TEST_F(PDFileSignature, ASecondSignatureKeepsTheFirstValid) {
    std::string pdf = test::OnePagePDF();
    ASSERT_TRUE(TPDFileSignatureClass::DoSignPDF(pdf, PFXSettings()));
    const std::string once = pdf;
    ASSERT_TRUE(TPDFileSignatureClass::DoSignPDF(pdf, PFXSettings()));
    // The first signature covers exactly the bytes of once, so it can stay valid only if the
    // second signing leaves them all in place and adds its own update behind them.
    EXPECT_EQ(pdf.substr(0, once.size()), once);
    WriteWholeFile(FWork / "twice.pdf", pdf);
    const std::string pdfsig = test::Pdfsig(FWork / "twice.pdf");
    EXPECT_NE(pdfsig.find("Signature #2"), std::string::npos) << pdfsig;
    size_t valid = 0;
    // Counts pdfsig's verdicts, one for each signature. Searching on from at + 1 steps past the
    // match just found; starting at at again would find the same one forever.
    for (size_t at = pdfsig.find("Signature is Valid."); at != std::string::npos;
         at = pdfsig.find("Signature is Valid.", at + 1))
        ++valid;
    EXPECT_EQ(valid, 2u) << pdfsig;
    EXPECT_EQ(test::QpdfCheck(FWork / "twice.pdf"), 0);
    QPDF read;
    // Each signing adds one entry to /Fields and carries the existing ones over. A count of 1
    // would mean that the second update had dropped the first field from the form.
    EXPECT_EQ(Catalog(read, pdf).getKey("/AcroForm").getKey("/Fields").getArrayNItems(), 2);
}

TEST_F(PDFileSignature, SignsInMemoryAndCertifiesWhenLocked) {
    const std::string original = test::OnePagePDF();
    std::string pdf = original;
    TPDFSigning signing = PFXSettings();
    signing.lockAfterSigning = true;
    ASSERT_TRUE(TPDFileSignatureClass::DoSignPDF(pdf, signing));
    EXPECT_EQ(pdf.substr(0, original.size()), original);
    EXPECT_TRUE(Verifies(pdf));
    WriteWholeFile(FWork / "memory.pdf", pdf);
    EXPECT_EQ(test::QpdfCheck(FWork / "memory.pdf"), 0);
    EXPECT_NE(test::Pdfsig(FWork / "memory.pdf").find("Signature is Valid."), std::string::npos);

    QPDF read;
    QPDFObjectHandle docMDP = Catalog(read, pdf).getKey("/Perms").getKey("/DocMDP");
    // An ASSERT, since the lines below take keys and array items from this dictionary. /Perms has
    // to lead to the signature dictionary itself, whose /Reference names the transform.
    ASSERT_TRUE(docMDP.isDictionary());
    QPDFObjectHandle reference = docMDP.getKey("/Reference").getArrayItem(0);
    EXPECT_EQ(reference.getKey("/TransformMethod").getName(), "/DocMDP");
    EXPECT_EQ(reference.getKey("/TransformParams").getKey("/P").getIntValue(), 1);
    EXPECT_EQ(read.getRoot().getKey("/AcroForm").getKey("/SigFlags").getIntValue(), 3);
}

TEST_F(PDFileSignature, TimeStampFromTheTimeStampServer) {
    const auto file = FWork / "stamped.pdf";
    WriteWholeFile(file, test::OnePagePDF());
    TPDFSigning signing = PFXSettings();
    signing.SignatureTSA = FPKI->TimeStampServerURL();
    ASSERT_TRUE(TPDFileSignatureClass::DoSignPDF(file.string(), signing));
    const std::string signedPDF = ReadWholeFile(file);
    EXPECT_TRUE(Verifies(signedPDF));
    // The token sits in the signature's CMS data and not in a PDF key, so it is looked for in the
    // printed CMS.
    EXPECT_NE(test::PrintCMS(test::LastSignature(signedPDF), FWork.Path()).find("id-smime-aa-timeStampToken"),
              std::string::npos);
    const std::string pdfsig = test::Pdfsig(file);
    EXPECT_NE(pdfsig.find("Signature is Valid."), std::string::npos) << pdfsig;

    // A server that cannot be reached fails the signature and leaves the file as it was.
    const std::string original = test::OnePagePDF();
    // The file was signed above, so it is reset to the unsigned PDF before the failing attempts
    // are compared with it.
    WriteWholeFile(file, original);
    // The test counts on nothing listening on this port, so that the connection is refused.
    signing.SignatureTSA = "http://127.0.0.1:9/";
    try {
        TPDFileSignatureClass::DoSignPDF(file.string(), signing);
        FAIL() << "signed without its time stamp";
    } catch (const TPDFileSignatureException& error) {
        EXPECT_EQ(error.ErrorCode, SigErrorSave);
        // rfind with position 0 tests for a prefix: it gives 0 only if the message starts with
        // this text. The rest of the message describes the connection error and is left open.
        EXPECT_EQ(std::string(error.what()).rfind("Can't save signed PDF file. Time-stamp server", 0), 0u)
            << error.what();
    }
    EXPECT_EQ(ReadWholeFile(file), original);

    // Nor does a server that sends more than any time-stamp reply holds: it is broken off.
    test::TPythonPeer flood(std::string(KV_SOURCE_DIR) + "/oauth_net/net/testdata/http_peer.py", {"--ready"});
    // One byte more than TimeStampReplyBodyLimit is the smallest body that must be refused, so an
    // off-by-one in the limit check would show here.
    signing.SignatureTSA = "http://127.0.0.1:" + std::to_string(flood.Port()) +
                           "/flood?bytes=" + std::to_string(net::TimeStampReplyBodyLimit + 1);
    try {
        TPDFileSignatureClass::DoSignPDF(file.string(), signing);
        FAIL() << "signed without its time stamp";
    } catch (const TPDFileSignatureException& error) {
        EXPECT_STREQ(error.what(), "Can't save signed PDF file. Die Antwort des Servers 127.0.0.1 ist größer als 1 MB; "
                                   "die Übertragung wurde abgebrochen.");
    }
    EXPECT_EQ(ReadWholeFile(file), original);
}

TEST_F(PDFileSignature, RevocationDataOfTheNamedResponderOrANotice) {
    const auto withResponder = FPKI->Issue(
        "Mit OCSP", {.OCSPURL = FPKI->OCSPResponderURL(), .Expired = false, .Locality = "", .EMail = ""});
    TPDFSigning signing;
    signing.SignaturePFXFile = FPKI->PKCS12(withResponder, FWork / "ocsp.p12", "x").string();
    signing.SignaturePassword = "x";
    std::string pdf = test::OnePagePDF();
    TSigningReport report;
    ASSERT_TRUE(TPDFileSignatureClass::DoSignPDF(pdf, signing, &report));
    // The streamed part is evaluated only when the check fails, and then Notices has an entry, so
    // front() is never called on an empty list.
    EXPECT_TRUE(report.Notices.empty()) << report.Notices.front();
    EXPECT_TRUE(Verifies(pdf));
    WriteWholeFile(FWork / "ocsp.pdf", pdf);
    EXPECT_EQ(test::QpdfCheck(FWork / "ocsp.pdf"), 0);
    EXPECT_NE(test::Pdfsig(FWork / "ocsp.pdf").find("Signature is Valid."), std::string::npos);
    QPDF read;
    QPDFObjectHandle store = Catalog(read, pdf).getKey("/DSS");
    // The count is asserted before item 0 is read. getStreamData then gives the stream's decoded
    // bytes, which are the DER response that openssl reads back from a file.
    ASSERT_EQ(store.getKey("/OCSPs").getArrayNItems(), 1);
    const auto answer = store.getKey("/OCSPs").getArrayItem(0).getStreamData();
    WriteWholeFile(FWork / "answer.der",
                   std::string(reinterpret_cast<const char*>(answer->getBuffer()), answer->getSize()));
    // With -noverify openssl prints the response without checking the responder's signature; only
    // the certificate status it carries matters here.
    const auto status = test::RunTool(
        "openssl", "ocsp -respin '" + (FWork / "answer.der").string() + "' -resp_text -noverify 2>/dev/null");
    EXPECT_NE(status.Output.find("Cert Status: good"), std::string::npos) << status.Output;
    EXPECT_EQ(store.getKey("/Certs").getArrayNItems(), 2);

    // A responder nobody answers for: signed all the same, and said so.
    const auto unreachable =
        FPKI->Issue("Ohne Antwort",
                    {.OCSPURL = "http://127.0.0.1:9/ocsp", .Expired = false, .Locality = "", .EMail = ""});
    signing.SignaturePFXFile = FPKI->PKCS12(unreachable, FWork / "unreachable.p12", "x").string();
    // This overwrites the memory that read still refers to, so neither read nor store may be used
    // from here on.
    pdf = test::OnePagePDF();
    // Clears the report, so that the single notice expected below can only come from this call.
    report = {};
    ASSERT_TRUE(TPDFileSignatureClass::DoSignPDF(pdf, signing, &report));
    EXPECT_TRUE(Verifies(pdf));
    ASSERT_EQ(report.Notices.size(), 1u);
    EXPECT_EQ(
        report.Notices[0],
        "Die PDF-Datei wurde ohne Sperrinformationen zum Zertifikat signiert: Der OCSP-Dienst "
        "http://127.0.0.1:9/ocsp, den das Zertifikat nennt, konnte nicht abgefragt werden. Verbindung zum "
        "Server 127.0.0.1 fehlgeschlagen: Verbindung abgelehnt (an diesem Port nimmt kein Server "
        "Verbindungen an).");
    // AppendSignatureUpdate writes a /DSS only when it is given certificates or OCSP responses. A
    // failed query must therefore leave no half-filled store behind, not even one with
    // certificates alone.
    EXPECT_EQ(pdf.find("/DSS"), std::string::npos);

    // A certificate its responder calls revoked signs nothing.
    const auto revoked = FPKI->Issue(
        "Widerrufen", {.OCSPURL = FPKI->OCSPResponderURL(), .Expired = false, .Locality = "", .EMail = ""});
    // Revoked after issuing but before signing, so the responder's answer at signing time is what
    // stops the signature.
    FPKI->Revoke(revoked);
    signing.SignaturePFXFile = FPKI->PKCS12(revoked, FWork / "revoked.p12", "x").string();
    pdf = test::OnePagePDF();
    try {
        TPDFileSignatureClass::DoSignPDF(pdf, signing);
        // ADD_FAILURE records the failure and goes on, whereas FAIL would return from the test and
        // skip the comparison of the PDF below.
        ADD_FAILURE() << "signed with a revoked certificate";
    } catch (const TPDFileSignatureException& error) {
        EXPECT_EQ(error.ErrorCode, SigErrorSetCertificate);
        EXPECT_STREQ(error.what(), "Can't set certificate to PDF file. The certificate has been revoked.");
    }
    EXPECT_EQ(pdf, test::OnePagePDF());
}

TEST_F(PDFileSignature, StoreCertificateChosenByIssuerPreferringValidWithKey) {
    const auto folder = FWork / "store";
    std::filesystem::create_directories(folder);
    const auto expired =
        FPKI->Issue("Abgelaufen", {.OCSPURL = "", .Expired = true, .Locality = "", .EMail = ""});
    const auto withoutKey = FPKI->Issue("Ohne Schluessel");
    const auto valid = FPKI->Issue("Gueltig");
    // All three certificates come from the same authority, so the issuer's name matches each of
    // them. The usable one has the file name that sorts last; taking the first match in name order
    // would pick the expired one.
    FPKI->PKCS12(expired, folder / "a-expired.p12", "");
    std::filesystem::copy_file(withoutKey.CertificateFile, folder / "b-without-key.crt");
    FPKI->PKCS12(valid, folder / "c-valid.p12", "");

    TPDFSigning signing;
    signing.SignatureCertificate = test::TSigningPKI::IssuerDN;
    std::string pdf = test::OnePagePDF();
    TPDFileSignatureClass signer(folder.string());
    ASSERT_TRUE(signer.SignPDF(pdf, signing));
    WriteWholeFile(FWork / "store.pdf", pdf);
    EXPECT_NE(test::Pdfsig(FWork / "store.pdf").find("Signer Certificate Common Name: Gueltig"),
              std::string::npos);

    // Each case is a store without a usable certificate. With an expired one and one without a key
    // together, the expected code is that of the missing key, so a certificate within its dates is
    // preferred to an expired one. The last case has a usable certificate but asks for another
    // issuer.
    struct Case {
        std::vector<std::string> files;
        std::string dn;
        std::int32_t code;
    } cases[] = {
        {{"a-expired.p12"}, test::TSigningPKI::IssuerDN, SigErrorExpired},
        {{"b-without-key.crt"}, test::TSigningPKI::IssuerDN, SigErrorSetCertificate},
        {{"a-expired.p12", "b-without-key.crt"}, test::TSigningPKI::IssuerDN, SigErrorSetCertificate},
        {{"c-valid.p12"}, "CN=Andere CA, O=Kalvora Test, C=DE", SigErrorCertificateNotFound},
    };
    for (const auto& c : cases) {
        // A new store for each case, so that no file of the previous case can be chosen.
        test::TTempDir store;
        for (const auto& name : c.files) std::filesystem::copy_file(folder / name, store / name);
        signing.SignatureCertificate = c.dn;
        std::string unsignedPDF = test::OnePagePDF();
        try {
            TPDFileSignatureClass(store.Path().string()).SignPDF(unsignedPDF, signing);
            ADD_FAILURE() << "signed with " << c.files.front();
        } catch (const TPDFileSignatureException& error) {
            EXPECT_EQ(error.ErrorCode, c.code) << c.files.front() << ": " << error.what();
        }
        EXPECT_EQ(unsignedPDF, test::OnePagePDF());
    }
}

TEST_F(PDFileSignature, FailuresGiveTheirCodesAndLeaveTheInput) {
    const auto file = FWork / "Rechnung.pdf";
    const auto expired = FPKI->Issue("Alt", {.OCSPURL = "", .Expired = true, .Locality = "", .EMail = ""});
    // message is only the beginning of the expected text, because some messages go on with details
    // from the library. An empty content means that no PDF is written for the case.
    struct Case {
        std::string pfx, password, pdfFile, content;
        std::int32_t code;
        std::string message;
    } cases[] = {
        {FPFX, "falsch", file.string(), test::OnePagePDF(), SigErrorPFXFile,
         "Can't load pdf file with password The password is wrong"},
        {(FWork / "fehlt.p12").string(), "geheim", file.string(), test::OnePagePDF(), SigErrorPFXFile,
         "Can't load pdf file with password The file " + (FWork / "fehlt.p12").string() + " does not exist."},
        {FPFX, "geheim", (FWork / "fehlt.pdf").string(), "", SigErrorLoadPDF,
         "Can't load PDF " + (FWork / "fehlt.pdf").string()},
        {FPFX, "geheim", file.string(), "kein PDF", SigErrorLoadPDF,
         "Can't load PDF " + file.string() + " ("},
        // The certificate's expiry is found before the PDF is read.
        {FPKI->PKCS12(expired, FWork / "alt.p12", "a").string(), "a", (FWork / "fehlt.pdf").string(), "",
         SigErrorExpired, "Certificate is expired."},
    };
    for (const auto& c : cases) {
        // Removes what the previous case left, so a case with empty content cannot find an old PDF
        // under this name.
        std::filesystem::remove(file);
        if (!c.content.empty()) WriteWholeFile(file, c.content);
        TPDFSigning signing;
        signing.SignaturePFXFile = c.pfx;
        signing.SignaturePassword = c.password;
        signing.SignatureCertificate = "CN=wird nicht gebraucht";  // the PKCS#12 file wins
        try {
            // c is const, so pdfFile is passed as a path. A non-const string is what the in-memory
            // tests pass as the PDF's bytes.
            TPDFileSignatureClass::DoSignPDF(c.pdfFile, signing);
            ADD_FAILURE() << c.message;
        } catch (const TPDFileSignatureException& error) {
            EXPECT_EQ(error.ErrorCode, c.code) << error.what();
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
        }
        if (!c.content.empty()) {
            EXPECT_EQ(ReadWholeFile(file), c.content);
        }
    }
    // Without a certificate source nothing is signed and nothing fails.
    WriteWholeFile(file, "kein PDF");
    // The content is no PDF, so success also shows that the file was not parsed: with a
    // certificate the same content gives SigErrorLoadPDF above.
    EXPECT_TRUE(TPDFileSignatureClass::DoSignPDF(file.string(), TPDFSigning()));
    EXPECT_EQ(ReadWholeFile(file), "kein PDF");
}

TEST_F(PDFileSignature, PasswordKeptInTheSecretStoreSignsByItsReference) {
    test::TTempDir secrets;
    // The store is set for the whole process and not for this test alone, which is why the last
    // line takes it back.
    net::SetSecretStore(std::make_shared<net::TSecretFileStore>(secrets / "secrets.json"));
    const auto reference = KeepSignaturePassword("/projekte/firma.kv", FPFX, "geheim");
    // Tests both that a reference came back and that it has the form of one; the lines below
    // dereference it without a further check.
    ASSERT_TRUE(reference && IsSignaturePasswordReference(*reference));
    EXPECT_EQ(reference->find("geheim"), std::string::npos);
    EXPECT_EQ(ResolveSignaturePassword(*reference), "geheim");
    // Text that is not a reference comes back unchanged, so settings may hold either a plain
    // password or a reference.
    EXPECT_EQ(ResolveSignaturePassword("klartext"), "klartext");
    TPDFSigning signing = PFXSettings();
    signing.SignaturePassword = *reference;
    std::string pdf = test::OnePagePDF();
    EXPECT_TRUE(TPDFileSignatureClass::DoSignPDF(pdf, signing));
    EXPECT_TRUE(Verifies(pdf));
    net::SetSecretStore(nullptr);
}

}  // namespace
}  // namespace kv::pdfsign
