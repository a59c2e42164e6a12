// Tests of the PDF signature dialogs: the settings and the choice of a certificate.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include <map>
#include <memory>
#include <vector>

#include "base/ui/test_application.h"
#include "certificates/certificate_store.h"
#include "oauth_net/oauth2/oauth2_secret_store.h"
#include "pdfsign/signature_password.h"
#include "pdfsign/ui/cert_select_dlg.h"
#include "pdfsign/ui/pdf_options_dlg.h"
#include "tests/support/environment.h"
#include "tests/support/signing_pki.h"
#include "tests/support/temp_dir.h"

namespace kv::pdfsign {
namespace {

using base::test::TestApplication;
using base::test::WhenModalShown;

// Key events run on an application of their own: the input devices a key event brings up are freed
// with it, not after it at exit. This comes first, before the shared test application exists.
TEST(PDFOptionsDlgKeys, DeleteEmptiesEitherChooser) {
    // Drives the settings dialog and the certificate chooser through their public widgets and
    // checks fields, record and messages. The first test makes its own QApplication; the fixture's
    // tests share one, together with a folder and a certificate authority made once for the suite.
    // Each fixture test gets a fresh dialog, a fresh secret store in a temporary folder and an
    // empty FErrors, which collects the messages that would otherwise open modal boxes. Most of
    // them put a record or texts into the dialog, act or close it, and compare what comes out.
    int argc = 1;
    char name[] = "kv_test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    TPDFOptionsDlg dialog;
    dialog.ShowError = [](const std::string&) {};
    for (QLineEdit* chooser : {dialog.SignatureCertificateEdit, dialog.SignaturePFXFileEdit}) {
        chooser->setText("CN=Irgendwer");
        // The edits are read-only and would not delete anything themselves; an empty text proves
        // that the dialog's event filter did it.
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(chooser, &del);
        EXPECT_EQ(chooser->text(), "");
    }
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // This edit has no filter. If the dialog cleared every edit on Delete, the text would be gone.
    dialog.SignatureReasonEdit->setText("bleibt");
    QApplication::sendEvent(dialog.SignatureReasonEdit, &del);
    EXPECT_EQ(dialog.SignatureReasonEdit->text(), "bleibt")
        << "Delete at the end of an ordinary edit removes nothing";
}

// One certificate authority for the program; a folder with two of its certificates and a
// password-protected PKCS#12 file.
class PDFSignatureDialogs : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Widgets need an application, and the fixture's FDialog is built after this function has
        // run.
        TestApplication();
        FFolder = new test::TTempDir;
        // The authority works in a subfolder of FFolder, so the folder is made first and, in
        // TearDownTestSuite, deleted last.
        FPKI = new test::TSigningPKI(FFolder->Path() / "ca");
        std::filesystem::create_directories(FFolder->Path() / "store");
        // The two files in the store folder have an empty password. datei.p12 below has "geheim",
        // so the tests can tell a right password from a wrong one.
        FPKI->PKCS12(FPKI->Issue("Erstes"), FFolder->Path() / "store" / "a.p12", "");
        FPKI->PKCS12(FPKI->Issue("Zweites"), FFolder->Path() / "store" / "b.p12", "");
        FPFX = FPKI->PKCS12(FPKI->Issue("Datei"), FFolder->Path() / "datei.p12", "geheim").string();
        // This file opens with its password "a", so the only complaint left is the expiry.
        FExpiredPFX =
            FPKI->PKCS12(FPKI->Issue("Alt", {.OCSPURL = "", .Expired = true, .Locality = "", .EMail = ""}),
                         FFolder->Path() / "alt.p12", "a")
                .string();
    }
    static void TearDownTestSuite() {
        delete FPKI;
        delete FFolder;
    }
    void SetUp() override {
        // A new file for each test: a password kept by one test cannot be found by the next.
        net::SetSecretStore(std::make_shared<net::TSecretFileStore>(FSecrets / "secrets.json"));
        FDialog.ShowError = [this](const std::string& text) { FErrors.push_back(text); };
    }
    // Takes the store away before FSecrets, where its file lies, is destroyed with the fixture.
    void TearDown() override { net::SetSecretStore(nullptr); }
    // Shows the dialog with the record and closes it with OK or Cancel.
    void ShowAndClose(const TPDFSigning& signing, bool ok) {
        // The record goes in before show(), because showEvent copies it into the controls.
        // accept() and reject() then run done(), which writes it back, so callers find the result
        // in FDialog.PDFSigning.
        FDialog.PDFSigning = signing;
        FDialog.show();
        ok ? FDialog.accept() : FDialog.reject();
    }

    static inline test::TTempDir* FFolder = nullptr;
    static inline test::TSigningPKI* FPKI = nullptr;
    static inline std::string FPFX, FExpiredPFX;
    test::TTempDir FSecrets;
    TPDFOptionsDlg FDialog;
    std::vector<std::string> FErrors;
};

TEST_F(PDFSignatureDialogs, CertificateListSelectsTheRememberedIssuer) {
    TCertSelectDlg chooser(nullptr, (FFolder->Path() / "store").string());
    // With nothing selected the chooser returns an empty name.
    EXPECT_EQ(chooser.issuerDN(), "");
    chooser.TrySelectCertificate(test::TSigningPKI::IssuerDN);
    chooser.show();
    ASSERT_EQ(chooser.CertsLV->topLevelItemCount(), 2);
    // Both certificates come from the same authority, so the remembered issuer fits both rows; the
    // first one is selected.
    const QTreeWidgetItem* row = chooser.CertsLV->topLevelItem(0);
    EXPECT_EQ(row->text(0), "Erstes");
    EXPECT_EQ(row->text(1), "Kalvora Test CA");
    EXPECT_TRUE(row->text(2).contains(" to "));
    EXPECT_EQ(row->text(3), "E-mail Protection");
    EXPECT_TRUE(row->isSelected());
    EXPECT_TRUE(chooser.OKBtn->isEnabled());
    EXPECT_EQ(chooser.issuerDN(), test::TSigningPKI::IssuerDN);
    // What is expected here is the DN of the certificate's own subject, unlike issuerDN() above.
    EXPECT_EQ(chooser.cspName(), "CN=Erstes, O=Kalvora Test, C=DE");

    // A folder without certificates gives an empty list and no way to press OK.
    test::TTempDir empty;
    TCertSelectDlg none(nullptr, empty.Path().string());
    none.show();
    EXPECT_EQ(none.CertsLV->topLevelItemCount(), 0);
    EXPECT_FALSE(none.OKBtn->isEnabled());
}

TEST_F(PDFSignatureDialogs, OptionalFieldsOnlyWithACertificateSource) {
    // " ab " has only two bytes left after trimming and "abc" has three, one more than the limit.
    // Of the two paths only the one that exists counts.
    struct Case {
        const char* certificate;
        std::string pfx;
        bool enabled;
    } cases[] = {{"", "", false},
                 {" ab ", "", false},
                 {"abc", "", true},
                 {"", "/gibt/es/nicht.p12", false},
                 {"", FPFX, true}};
    FDialog.show();
    for (const auto& c : cases) {
        // No call of UpdateEnabling is needed: the changed texts trigger it. Both edits are set in
        // each round, so no case inherits from the one before.
        FDialog.SignatureCertificateEdit->setText(c.certificate);
        FDialog.SignaturePFXFileEdit->setText(QString::fromStdString(c.pfx));
        for (QWidget* control :
             std::initializer_list<QWidget*>{FDialog.SignaturePasswordEdit, FDialog.SignatureTSAEdit,
                                             FDialog.SignatureReasonEdit, FDialog.lockAfterSigningChkBox})
            EXPECT_EQ(control->isEnabled(), c.enabled) << c.certificate << c.pfx;
        // The buttons must work without a source, or none could ever be chosen.
        EXPECT_TRUE(FDialog.SignatureCertificateBtn->isEnabled());
        EXPECT_TRUE(FDialog.SignaturePFXFileBtn->isEnabled());
    }
    // Closing tries the last case's file without its password; the complaint goes to FErrors and
    // is not checked here.
    FDialog.reject();
}

TEST_F(PDFSignatureDialogs, TimeStampServerOnlyOverHttpOrHttps) {
    // One wrong scheme, one text without any scheme, and two addresses that must stay exactly as
    // typed, path and port included.
    struct Case {
        const char* typed;
        const char* kept;
    } cases[] = {{"ftp://tsa.example/", ""},
                 {"nur Text", ""},
                 {"https://tsa.example/tsr", "https://tsa.example/tsr"},
                 {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"}};
    for (const auto& c : cases) {
        FDialog.SignatureTSAEdit->setText(c.typed);
        // Called directly, so the test does not depend on moving the focus.
        FDialog.TSALeft();
        EXPECT_EQ(FDialog.SignatureTSAEdit->text(), c.kept) << c.typed;
    }
}

TEST_F(PDFSignatureDialogs, OneCertificateSourceExcludesTheOther) {
    FDialog.show();
    FDialog.SignaturePFXFileEdit->setText(QString::fromStdString(FPFX));
    // Sets the certificate and the signer's data in one go and must empty the file chosen just
    // before.
    FDialog.CertificateChosen({"CN=Kalvora Test CA, O=Kalvora Test, C=DE", "Köln", "verkauf@example.de"});
    EXPECT_EQ(FDialog.SignaturePFXFileEdit->text(), "");
    EXPECT_EQ(FDialog.SignatureLocationEdit->text(), "Köln");
    EXPECT_EQ(FDialog.SignatureContactInfoEdit->text(), "verkauf@example.de");
    // An empty name stands for a cancelled file dialog, so the certificate stays.
    FDialog.PFXFileChosen("");
    EXPECT_NE(FDialog.SignatureCertificateEdit->text(), "");
    // The other direction: a real file name empties the certificate.
    FDialog.PFXFileChosen(FPFX);
    EXPECT_EQ(FDialog.SignatureCertificateEdit->text(), "");
    FDialog.reject();
}

TEST_F(PDFSignatureDialogs, ClosingRebuildsTheRecordAndTriesTheCertificate) {
    TPDFSigning both;
    both.SignatureCertificate = test::TSigningPKI::IssuerDN;
    both.SignaturePFXFile = FPFX;
    both.SignatureReason = "Rechnung";
    both.SignatureTSA = "https://tsa.example/";
    both.lockAfterSigning = true;

    // Both sources (only through loaded settings): a password keeps the file.
    both.SignaturePassword = "geheim";
    // RebuildPDFSigning drops the certificate because a password is there, keeps the password
    // under a reference and then opens the file with it.
    ShowAndClose(both, true);
    EXPECT_EQ(FDialog.PDFSigning.SignatureCertificate, "");
    EXPECT_EQ(FDialog.PDFSigning.SignaturePFXFile, FPFX);
    EXPECT_EQ(FDialog.PDFSigning.SignatureReason, "Rechnung");
    EXPECT_EQ(FDialog.PDFSigning.SignatureTSA, "https://tsa.example/");
    EXPECT_TRUE(FDialog.PDFSigning.lockAfterSigning);
    // The record holds a reference and not "geheim" itself; resolving it gives the password back.
    EXPECT_TRUE(IsSignaturePasswordReference(FDialog.PDFSigning.SignaturePassword));
    EXPECT_EQ(ResolveSignaturePassword(FDialog.PDFSigning.SignaturePassword), "geheim");
    EXPECT_TRUE(FErrors.empty()) << FErrors.front();

    // ... no password keeps the store certificate, which the user's (empty) folder lacks.
    both.SignaturePassword = "";
    // The same record without a password takes the other branch. The one message comes from the
    // search for the issuer's DN.
    ShowAndClose(both, true);
    EXPECT_EQ(FDialog.PDFSigning.SignatureCertificate, test::TSigningPKI::IssuerDN);
    EXPECT_EQ(FDialog.PDFSigning.SignaturePFXFile, "");
    ASSERT_EQ(FErrors.size(), 1u);
    EXPECT_EQ(FErrors[0], std::string("Certificate not found DN: ") + test::TSigningPKI::IssuerDN);

    // Neither: the record stays cleared, optional texts and all.
    TPDFSigning none;
    // Without a source RebuildPDFSigning returns early, so this reason is lost and the record
    // equals a new one.
    none.SignatureReason = "verloren";
    ShowAndClose(none, true);
    EXPECT_EQ(FDialog.PDFSigning, TPDFSigning());

    // A wrong password and an expired certificate are told, and the record is taken all the same.
    FErrors.clear();
    TPDFSigning wrong;
    wrong.SignaturePFXFile = FPFX;
    wrong.SignaturePassword = "falsch";
    // The password is kept before the file is tried, so a wrong one costs a message but not the
    // file name in the record.
    ShowAndClose(wrong, true);
    ASSERT_EQ(FErrors.size(), 1u);
    // Finding the prefix at position 0 means that the message starts with it; the explanation
    // after it is left open.
    EXPECT_EQ(FErrors[0].rfind("Can't load PFX file with password ", 0), 0u);
    EXPECT_EQ(FDialog.PDFSigning.SignaturePFXFile, FPFX);
    TPDFSigning expired;
    expired.SignaturePFXFile = FExpiredPFX;
    expired.SignaturePassword = "a";
    // Closed with Cancel on purpose: the certificate is tried on this way out, too. The message is
    // the second one since the list was cleared.
    ShowAndClose(expired, false);
    ASSERT_EQ(FErrors.size(), 2u);
    EXPECT_EQ(FErrors[1], "Certificate is expired.");
}

TEST_F(PDFSignatureDialogs, CancelLeavesTheSecretStoreAlone) {
    TPDFSigning signing;
    signing.SignaturePFXFile = FPFX;
    // Puts "geheim" into the store first, so the record comes in with a reference as it would from
    // saved settings.
    signing.SignaturePassword = *KeepSignaturePassword("/projekte/firma.kv", FPFX, "geheim");
    FDialog.PDFSigning = signing;
    FDialog.show();
    EXPECT_EQ(FDialog.SignaturePasswordEdit->text(), "geheim") << "the password shows (masked) for editing";
    FDialog.SignaturePasswordEdit->setText("anders");
    FDialog.reject();
    // Cancel brings back the very reference that came in, and the next line shows that the secret
    // behind it was not overwritten by "anders".
    EXPECT_EQ(FDialog.PDFSigning.SignaturePassword, signing.SignaturePassword);
    EXPECT_EQ(ResolveSignaturePassword(signing.SignaturePassword), "geheim");
    ASSERT_EQ(FErrors.size(), 1u) << "the typed password is tried all the same";
}

// The signature names the signer: location and contact come from the chosen certificate's
// subject, never from the authority that issued it.
TEST_F(PDFSignatureDialogs, AChosenCertificateFillsInTheSignersOwnLocationAndMail) {
    test::TTempDir data;
    // The variable is set before the store folder is asked for, so the chooser lists only the
    // certificate made here and not those of the user running the test.
    test::TScopedEnvironment environment({{"XDG_DATA_HOME", data.Path().string()}});
    const std::filesystem::path store = certificates::CertificateStoreFolder();
    std::filesystem::create_directories(store);
    FPKI->PKCS12(
        FPKI->Issue(
            "Verkauf",
            {.OCSPURL = "", .Expired = false, .Locality = "Köln", .EMail = "verkauf@werkstatt.example"}),
        store / "verkauf.p12", "");
    FDialog.show();
    // Both start with a value that differs from the expected empty one, so the test fails if the
    // handler below never runs.
    std::string issuerL = "unread", issuerE = "unread";
    // Registered before the click, because the click runs the chooser modally and returns only
    // once it is closed. The second function picks out the certificate chooser among the dialogs.
    WhenModalShown<QDialog>(
        [&](QDialog& dialog) {
            auto& chooser = dynamic_cast<TCertSelectDlg&>(dialog);
            chooser.CertsLV->setCurrentItem(chooser.CertsLV->topLevelItem(0));
            // Read before OK is pressed: the chooser is a local object of ChooseCertificate and is
            // gone when the click on the button returns.
            issuerL = chooser.issuerL(), issuerE = chooser.issuerE();
            chooser.OKBtn->click();
        },
        [](QDialog& dialog) { return dynamic_cast<TCertSelectDlg*>(&dialog) != nullptr; });
    FDialog.SignatureCertificateBtn->click();
    EXPECT_EQ(FDialog.SignatureCertificateEdit->text().toStdString(), test::TSigningPKI::IssuerDN);
    EXPECT_EQ(FDialog.SignatureLocationEdit->text(), QString::fromUtf8("Köln"));
    EXPECT_EQ(FDialog.SignatureContactInfoEdit->text(), "verkauf@werkstatt.example");
    EXPECT_EQ(issuerL, "") << "the authority names no place of its own";
    EXPECT_EQ(issuerE, "");
    FDialog.reject();
}

// Two projects that sign with one PKCS#12 file keep a password each.
TEST_F(PDFSignatureDialogs, ThePasswordIsKeptForItsProjectAlone) {
    TPDFSigning signing;
    signing.SignaturePFXFile = FPFX;
    std::map<std::string, std::string> references;
    for (const auto& [project, password] : std::vector<std::pair<std::string, std::string>>{
             {"/projekte/sommer.kv", "geheim"}, {"/projekte/winter.kv", "anders"}}) {
        FDialog.ProjectFileName = project;
        // Each round starts from a record without a password, since the last closing left the
        // reference of the other project in it.
        FDialog.PDFSigning = signing;
        FDialog.show();
        FDialog.SignaturePasswordEdit->setText(QString::fromStdString(password));
        // "anders" does not open the file, but it is kept all the same, because keeping comes
        // before trying. That is enough to compare the references.
        FDialog.accept();
        ASSERT_TRUE(IsSignaturePasswordReference(FDialog.PDFSigning.SignaturePassword));
        references[project] = FDialog.PDFSigning.SignaturePassword;
    }
    EXPECT_NE(references["/projekte/sommer.kv"], references["/projekte/winter.kv"]);
    EXPECT_EQ(ResolveSignaturePassword(references["/projekte/sommer.kv"]), "geheim");
    EXPECT_EQ(ResolveSignaturePassword(references["/projekte/winter.kv"]), "anders");

    // Another certificate at the same path is another secret, too.
    const std::string replaced = (FFolder->Path() / "ersetzt.p12").string();
    std::filesystem::copy_file(FPFX, replaced, std::filesystem::copy_options::overwrite_existing);
    const auto before = *KeepSignaturePassword("/projekte/sommer.kv", replaced, "geheim");
    // Project and path stay the same and only the file's content changes, so the differing
    // reference must come from the certificate.
    FPKI->PKCS12(FPKI->Issue("Neu"), replaced, "neu");
    EXPECT_NE(*KeepSignaturePassword("/projekte/sommer.kv", replaced, "neu"), before);
    // The secret of the replaced certificate is still there under its old reference.
    EXPECT_EQ(ResolveSignaturePassword(before), "geheim");
}

TEST_F(PDFSignatureDialogs, CertificateButtonOpensTheChooser) {
    FDialog.show();
    FDialog.SignaturePFXFileEdit->setText(QString::fromStdString(FPFX));
    // Cancels the real chooser. ChooseCertificate then returns false and CertificateChosen is not
    // called.
    WhenModalShown<QDialog>([](QDialog& chooser) { chooser.reject(); });
    FDialog.SignatureCertificateBtn->click();
    EXPECT_EQ(FDialog.SignaturePFXFileEdit->text().toStdString(), FPFX) << "cancelled: nothing changes";
    // Replaces the real chooser for the next click; location and contact stay empty in this
    // choice.
    FDialog.ChooseCertificate = [](const std::string&, TPDFOptionsDlg::TCertificateChoice& chosen) {
        chosen.IssuerDN = "CN=Gewählt";
        return true;
    };
    FDialog.SignatureCertificateBtn->click();
    EXPECT_EQ(FDialog.SignatureCertificateEdit->text(), QString::fromUtf8("CN=Gewählt"));
    EXPECT_EQ(FDialog.SignaturePFXFileEdit->text(), "");
    FDialog.reject();
}

}  // namespace
}  // namespace kv::pdfsign
