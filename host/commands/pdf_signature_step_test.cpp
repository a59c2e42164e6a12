// Tests of signing the PDFs the program hands out by the seller's PDF signature setting.
#include "host/commands/pdf_signature_step.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include <memory>
#include <vector>

#include "base/base64.h"
#include "base/ui/test_application.h"
#include "host/commands/pdf_signature_settings_action.h"
#include "oauth_net/oauth2/oauth2_secret_store.h"
#include "pdfsign/pdfsign.h"
#include "pdfsign/signature_password.h"
#include "pdfsign/ui/pdf_options_dlg.h"
#include "tests/support/signed_pdf_check.h"
#include "tests/support/signing_pki.h"
#include "tests/support/temp_dir.h"

namespace kv::host {
namespace {

using test::ReadWholeFile;
using test::WriteWholeFile;

// Signs small PDFs with certificates issued for the test run and checks the results with the
// Pdfsig and QpdfCheck helpers. The certificate authority and its two PKCS#12 files are made once
// for the suite, while each test gets its own work folder, secret store and signing step. That
// step's notices are collected in FNotices instead of opening message boxes. The last test takes
// the setting through the options dialog and signs with what the dialog stored.
class PDFSignatureStep : public testing::Test {
protected:
    static void SetUpTestSuite() {
        FFolder = new test::TTempDir;
        FPKI = new test::TSigningPKI(FFolder->Path() / "ca");
        FPFX = FPKI->PKCS12(FPKI->Issue("Verkauf"), FFolder->Path() / "verkauf.p12", "geheim").string();
        // This certificate names an OCSP responder on the local machine at port 9, where the tests
        // expect nothing to listen, so its revocation data cannot be fetched.
        FUnreachablePFX =
            FPKI->PKCS12(
                    FPKI->Issue(
                        "Ohne Antwort",
                        {.OCSPURL = "http://127.0.0.1:9/", .Expired = false, .Locality = "", .EMail = ""}),
                    FFolder->Path() / "ohne.p12", "geheim")
                .string();
    }
    static void TearDownTestSuite() {
        // The authority goes before the folder that holds its files.
        delete FPKI;
        delete FFolder;
    }
    void SetUp() override {
        // Keeps secrets in a file of this test's own folder, so no test sees those of another.
        net::SetSecretStore(std::make_shared<net::TSecretFileStore>(FWork / "secrets.json"));
    }
    // Runs before the fixture's members are destroyed, so the store is dropped while its folder
    // still exists.
    void TearDown() override { net::SetSecretStore(nullptr); }
    static std::string Setting(const std::string& pfx, const std::string& password) {
        pdfsign::TPDFSigning signing;
        signing.SignaturePFXFile = pfx;
        signing.SignaturePassword = password;
        return base::Base64Encode(signing.SaveToJSON());
    }
    // Both checks must pass: a valid signature and a file structure that qpdf accepts with exit
    // code 0. Each call overwrites the same check file.
    bool ValidlySigned(const std::string& pdf) {
        WriteWholeFile(FWork / "check.pdf", pdf);
        return test::Pdfsig(FWork / "check.pdf").find("Signature is Valid.") != std::string::npos &&
               test::QpdfCheck(FWork / "check.pdf") == 0;
    }

    static inline test::TTempDir* FFolder = nullptr;
    static inline test::TSigningPKI* FPKI = nullptr;
    static inline std::string FPFX, FUnreachablePFX;
    test::TTempDir FWork;
    std::vector<std::string> FNotices;
    TPDFSignatureStep FStep{[this](const std::string& text) { FNotices.push_back(text); }};
};

TEST_F(PDFSignatureStep, SignsSavedFilesAndAttachmentsAsTheSettingSays) {
    const auto file = FWork / "Rechnung.pdf";
    WriteWholeFile(file, test::OnePagePDF());
    FStep.SignPDFFile(file.string(), Setting(FPFX, "geheim"));
    EXPECT_TRUE(ValidlySigned(ReadWholeFile(file)));

    // The mail actions hand over the decoded JSON.
    std::string attachment = test::OnePagePDF();
    pdfsign::TPDFSigning signing;
    signing.LoadFromJSON(base::Base64Decode(Setting(FPFX, "geheim")));
    // Passes plain JSON, while the file above was signed with the Base64 form, so both accepted
    // forms of the setting are covered.
    FStep.SignPDFBytes(attachment, signing.SaveToJSON());
    EXPECT_TRUE(ValidlySigned(attachment));
    EXPECT_TRUE(FNotices.empty());

    // No setting, or one without certificate source: unsigned, untouched.
    for (const std::string& setting :
         {std::string(), base::Base64Encode(pdfsign::TPDFSigning().SaveToJSON())}) {
        std::string pdf = test::OnePagePDF();
        FStep.SignPDFBytes(pdf, setting);
        // Compares the bytes, so even a rewrite without a signature would fail; this needs
        // OnePagePDF to return the same bytes on each call.
        EXPECT_EQ(pdf, test::OnePagePDF());
    }
}

TEST_F(PDFSignatureStep, TellsWhatTheSignatureWentWithoutAndRaisesOnFailure) {
    std::string pdf = test::OnePagePDF();
    FStep.SignPDFBytes(pdf, Setting(FUnreachablePFX, "geheim"));
    // An unreachable responder does not stop the signing: the signature is valid, and the lack is
    // told in exactly one notice.
    EXPECT_TRUE(ValidlySigned(pdf));
    // Ends the test on a wrong count, since the next check reads the first element.
    ASSERT_EQ(FNotices.size(), 1u);
    EXPECT_EQ(
        FNotices[0],
        "Die PDF-Datei wurde ohne Sperrinformationen zum Zertifikat signiert: Der OCSP-Dienst "
        "http://127.0.0.1:9/, den das Zertifikat nennt, konnte nicht abgefragt werden. Verbindung zum Server "
        "127.0.0.1 fehlgeschlagen: Verbindung abgelehnt (an diesem Port nimmt kein Server Verbindungen "
        "an).");

    pdf = test::OnePagePDF();
    try {
        FStep.SignPDFBytes(pdf, Setting(FPFX, "falsch"));
        // Reached only if no exception came; it fails the test and leaves it at once.
        FAIL() << "signed with a wrong password";
    } catch (const pdfsign::TPDFileSignatureException& error) {
        EXPECT_EQ(error.ErrorCode, pdfsign::SigErrorPFXFile);
    }
    // A failed signing must leave the caller's bytes as they were.
    EXPECT_EQ(pdf, test::OnePagePDF());
}

TEST_F(PDFSignatureStep, SettingsFieldRoundTripsThroughTheDialog) {
    // Qt needs an application object before the first widget is created.
    base::test::TestApplication();
    // An empty field opens the dialog with an empty record; OK writes the field anew.
    const auto field = EditPDFSignatureField("", [&](pdfsign::TPDFSigning& settings) {
        EXPECT_EQ(settings, pdfsign::TPDFSigning());
        pdfsign::TPDFOptionsDlg dialog;
        // An error from the dialog becomes a test failure instead of a message box that waits for
        // a click.
        dialog.ShowError = [](const std::string& text) { ADD_FAILURE() << text; };
        dialog.PDFSigning = settings;
        // Shown without exec, so no event loop waits for a user; the lines below fill in the
        // fields and accept the dialog directly.
        dialog.show();
        dialog.PFXFileChosen(FPFX);
        dialog.SignaturePasswordEdit->setText("geheim");
        dialog.SignatureReasonEdit->setText("Rechnung");
        dialog.accept();
        // The edited settings travel back through the reference, and returning true stands for OK.
        settings = dialog.PDFSigning;
        return true;
    });
    ASSERT_TRUE(field);
    const std::string json = base::Base64Decode(*field);
    EXPECT_EQ(json.find("geheim"), std::string::npos) << "no password in the clear: " << json;
    pdfsign::TPDFSigning stored;
    stored.LoadFromJSON(json);
    EXPECT_EQ(stored.SignaturePFXFile, FPFX);
    EXPECT_EQ(stored.SignatureReason, "Rechnung");
    // Loading and saving again must give the same text, so reopening the settings does not alter
    // the stored field.
    EXPECT_EQ(stored.SaveToJSON(), json);

    // The stored field signs, and loads into the dialog again as it was.
    std::string pdf = test::OnePagePDF();
    FStep.SignPDFBytes(pdf, *field);
    EXPECT_TRUE(ValidlySigned(pdf));
    const auto again = EditPDFSignatureField(*field, [&](pdfsign::TPDFSigning& settings) {
        EXPECT_EQ(settings, stored);
        // False stands for Cancel, which must yield no new field value even though the settings
        // loaded well.
        return false;
    });
    EXPECT_FALSE(again) << "cancelled: the page's field stays";
    // The text is valid Base64 but its content is not JSON, so loading raises before the dialog
    // function is called.
    EXPECT_THROW(
        EditPDFSignatureField(base::Base64Encode("kein JSON"), [](pdfsign::TPDFSigning&) { return true; }),
        std::runtime_error);
}

}  // namespace
}  // namespace kv::host
