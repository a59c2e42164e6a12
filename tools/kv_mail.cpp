// kv-mail: sends one document of a project, or the test mail, by the program's own road - the mail
// action of the main window with the mail account stored in the project's seller settings - and
// prints the text the mail page would show.
//
//   kv-mail PROJECT.kv (DOCUMENT-ID | --test) [--to ADDRESS] [--ui DIR]
//
// A document goes to --to, else to the buyer's address, as the mail page fills it in, with the
// document's PDF attached and the page's subject and text. Exit codes: 0 sent, 1 refused or failed
// (the result text says why), 2 it could not run (wrong arguments, no project, no such document).

#include "appdata/document_source.h"
#include "base/base64.h"
#include "base/run_folders.h"
#include "base/url_encoding.h"
#include "host/einvoice/cgi_runner.h"
#include "host/einvoice/einvoice_creation.h"
#include "host/einvoice/einvoice_reader.h"
#include "host/commands/mail_action_rules.h"
#include "host/commands/pdf_signature_step.h"
#include "mail/mail_send_class.h"
#include "mail/oauth2_manager_token_source.h"
#include "mail/smtp_send.h"
#include "oauth_net/oauth2/oauth2_token_provider.h"
#include "tools/tool_project.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kv;

// Where the e-invoice script's refusals go: into the result, not into a message box.
class TCollectedEInvoiceMessages : public host::IEInvoiceMessages {
public:
    void ShowError(const std::string& text) override { Text += (Text.empty() ? "" : "\n") + text; }
    std::string Text;
};

// What the mail actions need of a main window, for one mail.
class TToolMailHost : public tools::TToolWindowOwner, public host::IMailActionHost {
public:
    TToolMailHost(std::string projectFile, const std::string& uiFolder)
        : TToolWindowOwner(std::move(projectFile), uiFolder), FUIFolder(uiFolder) {}

    bool Sent = false;
    std::string ResultText;

    // IMailActionHost
    void RunScript(const std::string&) override {}
    std::string PrintDocumentPDF(const std::string& id) override { return tools::PrintDocumentToPDF(*this, id); }
    std::string CreateEInvoiceXML(const std::string& profile, const std::string& id) override {
        std::string xml;
        Creator().CreateEInvoiceXML(xml, profile, id);
        return xml;
    }
    std::string CreateEInvoicePDF(const std::string& profile, const std::string& id, const std::string& pdf) override {
        std::string hybrid;
        Creator().CreateEInvoicePDF(hybrid, profile, id, base::Base64Encode(pdf));
        return hybrid;
    }
    std::string XMLFromPDF(const std::string& pdf) override { return host::TEInvoiceTest::GetXMLFromPDFBytes(pdf); }
    std::string SignPDF(const std::string& pdf, const std::string& companyPDFSignature) override {
        std::string signedPDF = pdf;
        FSignatureStep.SignPDFBytes(signedPDF, companyPDFSignature);
        return signedPDF;
    }
    std::string GetSellerSetting(const std::string& name) override { return FDbHandler.GetSellerSetting(name); }
    void SaveMailTemplate(const std::string&, const std::string&, const std::string&) override {}
    void SetDocumentAsXML(std::int64_t id, const std::string& xml) override { FDbHandler.SetDocumentAsXML(id, xml); }
    void SetDocumentSeen(std::int64_t id) override { FDbHandler.SetDocumentSeen(id); }
    std::string DocumentSource(std::int64_t id) override {
        return appdata::DocumentSource(FDbHandler, id, FUIFolder);
    }
    bool SignInMailAccount(const base::TAccountSettings& account, std::string& errorText) override {
        if (account.useOutlook || account.SMTPServer.empty() ||
            account.OutboxAuthVariant != base::TMailSendReceiveAuthVariants::msrAuthXOAUTH2)
            return true;
        return net::SignInOAuth2Account(account.OutboxOAuth2AppID, mail::XOAuth2UserName(account), errorText);
    }
    // No memory of delivered recipients: it would end with this one send.
    void PrepareMailSend(mail::TMailSendClass& mail) override { mail.Environment.OAuth2TokenSource = &FTokenSource; }
    void MailResult(bool sent, const std::string& text) override {
        Sent = sent;
        ResultText = text;
    }

private:
    host::TEInvoiceCreator Creator() {
        host::TEInvoiceSetup setup;
        setup.ProjectFileName = FProjectFile;
        setup.UIRootFolder = FUIFolder;
        setup.CGIProgram = host::PHPCGIPath(FUIFolder);
        setup.Messages = &FEInvoiceMessages;
        return host::TEInvoiceCreator(setup);
    }

    std::string FUIFolder;
    host::TPDFSignatureStep FSignatureStep;
    TCollectedEInvoiceMessages FEInvoiceMessages;
    mail::TOAuth2ManagerTokenSource FTokenSource;
};

int Usage() {
    std::cerr << "usage: kv-mail PROJECT.kv (DOCUMENT-ID | --test) [--to ADDRESS] [--ui DIR]\n";
    return 2;
}

int CannotRun(const std::string& message) {
    std::cerr << "kv-mail: " << message << "\n";
    return 2;
}

std::string Field(appdata::TDbHandler& db, const std::string& table, std::int64_t id, const std::string& name) {
    auto row = db.GetAllFromTable(table, id);
    return row && !row->Eof() ? row->FieldAsWideString(name) : std::string();
}

// The query the mail page posts for a document: its fields as the page fills them in, the PDF
// attached.
std::string DocumentQuery(appdata::TDbHandler& db, std::int64_t id, std::string to) {
    const std::string type = Field(db, "Documents", id, "DocumentType");
    const std::string number = Field(db, "Documents", id, "DocumentNumber");
    if (to.empty()) {
        const std::string buyer = Field(db, "Documents", id, "DocumentBuyersID");
        if (!buyer.empty() && buyer.find_first_not_of("0123456789") == std::string::npos) {
            to = Field(db, "Buyers", std::stoll(buyer), "BuyerEmailAdd");
            if (to.empty()) to = Field(db, "Buyers", std::stoll(buyer), "BuyerContactEmailAdd");
        }
    }
    if (to.empty()) throw std::invalid_argument("Der Käufer des Dokuments hat keine E-Mail-Adresse; geben Sie --to an.");
    const std::string company = db.GetSellerSetting("CompanyName");
    const std::string subject =
        host::DocumentTypeName(type) + " " + number + (company.empty() ? "" : " von " + company);
    const std::string body = "Sehr geehrte Damen und Herren,\n\nanbei erhalten Sie das Dokument.\n\nMit "
                             "freundlichen Grüßen\n\n" + company;
    auto field = [](const std::string& name, const std::string& value) {
        return name + "=" + base::URLEncodeText(value);
    };
    return field("ID", std::to_string(id)) + "&" + field("DocumentType", type) + "&" +
           field("DocumentState", Field(db, "Documents", id, "DocumentState")) + "&" + field("DocumentNumber", number) +
           "&" + field("To", to) + "&" + field("Subject", subject) + "&" + field("Mailbody", body) + "&pdf=true";
}

}  // namespace

int main(int argc, char** argv) {
    // Runs of the program or a tool that were killed left their temp folders (customer data) behind.
    kv::base::RunFolders::RemoveAbandoned();
    std::vector<std::string> positional;
    std::string uiFolder = KV_DEFAULT_UI_FOLDER;
    std::string to;
    bool testMail = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--ui" && i + 1 < argc)
            uiFolder = argv[++i];
        else if (arg == "--to" && i + 1 < argc)
            to = argv[++i];
        else if (arg == "--test")
            testMail = true;
        else if (arg.starts_with("--"))
            return Usage();
        else
            positional.push_back(arg);
    }
    if (positional.size() != (testMail ? 1u : 2u)) return Usage();
    if (!uiFolder.ends_with('/')) uiFolder += '/';
    const std::string project = std::filesystem::absolute(positional[0]).string();
    const std::string id = testMail ? std::string() : positional[1];
    if (!testMail)
        if (std::string refusal = tools::DocumentIdRefusal(id); !refusal.empty()) return CannotRun(refusal);
    if (std::string refusal = tools::ProjectRefusal(project); !refusal.empty()) return CannotRun(refusal);

    tools::TToolEventLoop loop(uiFolder);
    int result = 2;
    try {
        TToolMailHost host(project, uiFolder);
        host.OpenProjectDatabase();
        std::string query;
        if (!testMail) {
            host.RequireDocument(id);
            query = DocumentQuery(host.DbHandler(), std::stoll(id), to);
        }
        try {
            if (testMail) {
                nlohmann::json account =
                    nlohmann::json::parse(base::Base64Decode(host.GetSellerSetting("CompanyEMailSettings")), nullptr,
                                          false);
                if (!account.is_object()) account = nlohmann::json::object();
                // The test mail goes to the sender; --to stands in for the sender's address.
                if (!to.empty()) account["SenderEMailAddress"] = to;
                host::TestEMailAction(host, account.dump());
            } else {
                host::SendMailAction(host, query);
            }
        } catch (const std::exception&) {
            // the action has put its error into the result
        }
        std::cout << host.ResultText << "\n";
        result = host.Sent ? 0 : 1;
    } catch (const std::exception& error) {
        result = CannotRun(error.what());
    }
    return result;
}
