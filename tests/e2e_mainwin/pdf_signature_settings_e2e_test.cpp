// PDF signatures in the real main window: the settings action reads the settings page's hidden
// field "#CompanyPDFSignature" from Chromium, lets the user edit the settings in the dialog, and
// writes the field back only when the dialog closes with OK; a document saved as PDF comes out
// signed as the seller's stored settings say.

#include "host/main_window/main_window.h"
#include "host/commands/pdf_signature_settings_action.h"
#include "host/commands/pdf_signature_step.h"
#include "host/commands/web_message_context.h"

#include "base/base64.h"
#include "base/message_box.h"
#include "base/registry_ini_file.h"
#include "base/shell_execute.h"
#include "base/ui/qt_event_loop.h"
#include "base/ui/test_application.h"
#include "oauth_net/oauth2/oauth2_secret_store.h"
#include "pdfsign/pdf_signing.h"
#include "pdfsign/signature_password.h"
#include "pdfsign/ui/pdf_options_dlg.h"
#include "tests/e2e_mainwin/qt_suite_screen.h"
#include "tests/e2e_mainwin/mainwin_fixture.h"
#include "tests/support/environment.h"
#include "tests/support/signed_pdf_check.h"
#include "tests/support/signing_pki.h"
#include "tests/support/sqlite_file.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>

#include <chrono>
#include <deque>
#include <thread>

namespace kv::host {
namespace {

using namespace std::chrono_literals;
using kv::test::Pump;

class PDFSignatureSettings : public kv::test::TScreenSuite {
protected:
    void SetUp() override {
        ASSERT_FALSE(FQt->Display().empty()) << "no virtual screen (its error output says why)";
        FEnvironment = kv::test::UseUserFoldersIn(FDir.Path());
        kv::base::SetDocumentOpener(kv::test::WriteOpenRecorder(FDir.Path(), FDir / "opened.txt").string());
        kv::net::SetSecretStore(std::make_shared<kv::net::TSecretFileStore>(FDir / "secrets.json"));
        kv::base::SetMsgBoxPresenter([this](const kv::base::TMsgBoxRequest& request) {
            FMessages.push_back(request.PlainText);
            return kv::base::idOK;
        });
        kv::test::CopyFixtureUI(FDir / "ui");
    }
    // Shows the main window (with the signing step kv plugs in) and waits for the dashboard.
    void Start() {
        TMainOptions options;
        options.UIRootFolder = (FDir / "ui").string() + "/";
        options.Dialogs = FSaveAnswers;
        FMain = std::make_unique<TMain>(options);
        FMain->SetPDFSignatureStep(std::make_shared<TPDFSignatureStep>(
            [this](const std::string& text) { FMessages.push_back(text); }));
        ASSERT_TRUE(FMain->FormShow());
        ASSERT_TRUE(kv::test::WaitForDashboard(*FMain)) << FMain->mainEdgeBrowser().LocationURL();
    }
    // Puts the settings page's hidden field, holding the stored setting, into the dashboard. The
    // window names itself as soon as the page's title is read, while the page's scripts may still
    // load and its body is not there yet: the field goes in once the page has loaded.
    void AddSettingsField() {
        ASSERT_TRUE(Pump([&] { return Script("document.readyState") == "complete"; }));
        ASSERT_EQ(Script("document.body.insertAdjacentHTML('beforeend', "
                         "'<input type=\"hidden\" name=\"CompanyPDFSignature\" id=\"CompanyPDFSignature\">'); 'ok'"),
                  "ok");
    }
    std::vector<std::string> Popups() {
        std::vector<std::string> texts;
        const std::string count = Script("String((window.kvPopups || []).length)");
        for (int i = 0; i < std::atoi(count.c_str()); ++i)
            texts.push_back(Script("window.kvPopups[" + std::to_string(i) +
                                   "].kind + ': ' + window.kvPopups[" + std::to_string(i) + "].text"));
        return texts;
    }
    void TearDown() override {
        FMain.reset();
        kv::base::SetMsgBoxPresenter(nullptr);
        kv::base::SetDocumentOpener("xdg-open");
        kv::net::SetSecretStore(nullptr);
        FEnvironment.reset();
    }
    std::string Script(const std::string& javaScript) {
        return FMain->mainEdgeBrowser().ExecuteScript(javaScript, true);
    }
    std::string Field() { return Script("$(\"#CompanyPDFSignature\").val();"); }
    // Answers the signature dialog once it shows.
    static void WhenOptionsShown(std::function<void(pdfsign::TPDFOptionsDlg&)> action) {
        kv::base::test::WhenModalShown<QDialog>(
            [action](QDialog& dialog) { action(dynamic_cast<pdfsign::TPDFOptionsDlg&>(dialog)); },
            [](QDialog& dialog) { return dynamic_cast<pdfsign::TPDFOptionsDlg*>(&dialog) != nullptr; });
    }
    void RunAction() {
        TWebMessageContext context;
        context.EdgeBrowser = &FMain->mainEdgeBrowser();
        context.Main = FMain.get();
        ChangePDFSignatureSettingsAction(*FMain, context);
    }

    kv::test::TTempDir FDir;
    std::unique_ptr<kv::test::TScopedEnvironment> FEnvironment;
    std::unique_ptr<TMain> FMain;
    std::shared_ptr<kv::test::TScriptedDialogs> FSaveAnswers = std::make_shared<kv::test::TScriptedDialogs>();
    std::vector<std::string> FMessages;
};

TEST_F(PDFSignatureSettings, DialogEditsThePagesFieldAndCancelLeavesIt) {
    Start();
    AddSettingsField();
    kv::test::TSigningPKI pki(FDir / "ca");
    const std::string pfx = pki.PKCS12(pki.Issue("Verkauf"), FDir / "verkauf.p12", "geheim").string();

    // Another project keeps its own password for the same file; this project's OK leaves it alone.
    const std::string otherProject = (FDir / "anderes.kv").string();
    const std::string otherReference = *pdfsign::KeepSignaturePassword(otherProject, pfx, "anders");

    // An empty field opens an empty record; OK writes the edited settings into the field.
    bool shownEmpty = false;
    WhenOptionsShown([&](pdfsign::TPDFOptionsDlg& dialog) {
        shownEmpty =
            dialog.PDFSigning == pdfsign::TPDFSigning() && dialog.SignaturePFXFileEdit->text().isEmpty();
        dialog.PFXFileChosen(pfx);
        dialog.SignaturePasswordEdit->setText("geheim");
        dialog.SignatureReasonEdit->setText("Rechnung \"März\"");
        dialog.accept();
    });
    RunAction();
    EXPECT_TRUE(shownEmpty);
    // The action's answer reaches the page as a script of its own, which may run after the action.
    ASSERT_TRUE(Pump([&] { return !Field().empty(); })) << "OK writes the field";
    const std::string field = Field();
    pdfsign::TPDFSigning stored;
    stored.LoadFromJSON(kv::base::Base64Decode(field));
    EXPECT_EQ(stored.SignaturePFXFile, pfx);
    EXPECT_EQ(stored.SignatureReason, "Rechnung \"März\"");
    EXPECT_TRUE(pdfsign::IsSignaturePasswordReference(stored.SignaturePassword));
    EXPECT_EQ(kv::base::Base64Decode(field).find("geheim"), std::string::npos);
    EXPECT_EQ(pdfsign::ResolveSignaturePassword(stored.SignaturePassword), "geheim");
    EXPECT_EQ(pdfsign::ResolveSignaturePassword(otherReference), "anders");
    EXPECT_TRUE(FMessages.empty());

    // The stored field comes back into the dialog; Cancel leaves the page's field as it was.
    bool shownStored = false;
    WhenOptionsShown([&](pdfsign::TPDFOptionsDlg& dialog) {
        shownStored = dialog.PDFSigning == stored && dialog.SignaturePasswordEdit->text() == "geheim";
        dialog.SignatureReasonEdit->setText("anders");
        dialog.reject();
    });
    RunAction();
    EXPECT_TRUE(shownStored);
    EXPECT_EQ(Field(), field);
}

// The action runs after the page's message, deferred: the page may have been left meanwhile. A page
// without the settings field gets no dialog (there is nothing to edit nor to write back into), and
// the action raises nothing.
TEST_F(PDFSignatureSettings, APageWithoutTheFieldGetsNoDialog) {
    Start();
    ASSERT_TRUE(Pump([&] { return Script("document.readyState") == "complete"; }));
    // Shared with the watch for the dialog, which looks on after the test.
    auto shown = std::make_shared<bool>(false), watching = std::make_shared<bool>(true);
    kv::base::test::WhenModalShown<QDialog>(
        [shown](QDialog& dialog) {
            *shown = true;
            dialog.reject();
        },
        [watching](QDialog& dialog) {
            return *watching && dynamic_cast<pdfsign::TPDFOptionsDlg*>(&dialog) != nullptr;
        });
    EXPECT_NO_THROW(RunAction());
    *watching = false;
    EXPECT_FALSE(*shown);
    EXPECT_EQ(Script("String(document.getElementById('CompanyPDFSignature'))"), "null");
    EXPECT_TRUE(FMessages.empty());
}

TEST_F(PDFSignatureSettings, ASavedDocumentIsSignedAsTheSellerSettingsSay) {
    kv::test::TSigningPKI pki(FDir / "ca");
    const auto project = FDir / "firma.kv";
    pdfsign::TPDFSigning signing;
    signing.SignaturePFXFile = pki.PKCS12(pki.Issue("Verkauf"), FDir / "verkauf.p12", "geheim").string();
    signing.SignaturePassword =
        *pdfsign::KeepSignaturePassword(project.string(), signing.SignaturePFXFile, "geheim");
    signing.SignatureTSA = pki.TimeStampServerURL();
    signing.SignatureReason = "Rechnung";
    signing.lockAfterSigning = true;
    kv::test::MakeProjectWithInvoice(project);
    const std::string stored = kv::base::Base64Encode(signing.SaveToJSON());
    kv::test::ExecSql(project.string(),
                      "INSERT INTO SellerSettings (CompanyPDFSignature) SELECT '' WHERE NOT EXISTS "
                      "(SELECT 1 FROM SellerSettings); UPDATE SellerSettings SET CompanyPDFSignature='" +
                          stored + "';");
    kv::test::RememberRecentProject(project.string());
    Start();
    ASSERT_EQ(FMain->ProjectFileName(), project.string());

    const auto pdf = FDir / "RechnungRE-1001.pdf";
    FSaveAnswers->Answers.push_back({pdf.string()});
    // Posted as the page's click does, without waiting for a script result around the action.
    FMain->mainEdgeBrowser().ExecuteScriptNoRes(
        "window.chrome.webview.postMessage('CreatePDF: 1;Invoice;RE-1001');");
    ASSERT_TRUE(Pump([&] { return !Popups().empty(); }));
    EXPECT_EQ(Popups().back(), "success: PDF-Datei erfolgreich erstellt.");
    const std::string pdfsig = kv::test::Pdfsig(pdf);
    EXPECT_NE(pdfsig.find("Signature is Valid."), std::string::npos) << pdfsig;
    EXPECT_NE(pdfsig.find("Signer Certificate Common Name: Verkauf"), std::string::npos) << pdfsig;
    EXPECT_EQ(kv::test::QpdfCheck(pdf), 0);
    const auto signature = kv::test::LastSignature(kv::test::ReadWholeFile(pdf));
    EXPECT_TRUE(kv::test::OpensslVerifies(signature, pki.CACertificate(), FDir.Path()));
    EXPECT_NE(kv::test::PrintCMS(signature, FDir.Path()).find("id-smime-aa-timeStampToken"),
              std::string::npos);
    EXPECT_NE(kv::test::ReadWholeFile(pdf).find("/DocMDP"), std::string::npos);
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
    // The signed file is opened (by a program started without waiting for it).
    EXPECT_TRUE(Pump([&] { return std::filesystem::exists(FDir / "opened.txt"); }));
    EXPECT_TRUE(Pump([&] { return kv::test::ReadWholeFile(FDir / "opened.txt") == pdf.string() + "\n"; }));
}

}  // namespace
}  // namespace kv::host
