// The main window's wiring of the mail actions: its PDF window, scripts, signing and open project.
#include "host/commands/main_window_mail_actions.h"

#include <cstdio>

#include "host/browser/await.h"
#include "host/einvoice/cgi_runner.h"
#include "host/einvoice/einvoice_reader.h"
#include "host/commands/command_host.h"
#include "host/windows/pdf_creator_window.h"
#include "host/browser/ui_origin.h"

#include "appdata/db_handler.h"
#include "appdata/document_source.h"
#include "base/base64.h"
#include "base/exceptions.h"
#include "base/name_value_lists.h"
#include "base/registry_settings.h"
#include "base/url_encoding.h"
#include "mail/outlook/outlook_not_installed.h"
#include "mail/smtp_send.h"
#include "oauth_net/oauth2/oauth2_token_provider.h"

namespace kv::host {

// Runs the test mail and document mail commands for the main window. Both commands enter through
// Run, which notes the page's message in FContext, and the action then calls back into the host
// methods here for PDFs, e-invoices, signing and database access. This scope guard sets FContext
// for the length of one action and puts the earlier pointer back on return and on exception; Run's
// check for a running action and RunScript both rely on that. PrepareMailSend lends a mail
// pointers to members of this object, so a prepared mail must not be sent once the object is gone.
class TMainMailActions::TCurrentMessage {
public:
    TCurrentMessage(TMainMailActions& owner, TWebMessageContext& context)
        : FOwner(owner), FOuter(owner.FContext) {
        // Only the address is kept, so the caller's context has to live until the destructor
        // restores the pointer.
        owner.FContext = &context;
    }
    ~TCurrentMessage() { FOwner.FContext = FOuter; }

private:
    TMainMailActions& FOwner;
    TWebMessageContext* FOuter;
};

TMainMailActions::TMainMailActions(ICommandHost& main, mail::TMailSendEnvironment base)
    : FMain(main),
      FBase(std::move(base)),
      FOutlook(std::make_shared<mail::outlook::TOutlookNotInstalledPlatform>()) {}

void TMainMailActions::TestEMail(TWebMessageContext& context) {
    Run(context, &TestEMailAction);
}

void TMainMailActions::SendMail(TWebMessageContext& context) {
    Run(context, &SendMailAction);
}

void TMainMailActions::Run(TWebMessageContext& context, void (*action)(IMailActionHost&, const std::string&)) {
    // The window keeps processing messages while a mail action runs: a second press of "Senden"
    // (or of the test mail's button) arrives then, and would send the mail once more.
    if (FContext) {
        std::fprintf(stderr, "kv: a mail action is running; the page's further mail command is dropped.\n");
        // Dropping is no error to the caller: nothing is thrown and the context stays unmarked.
        return;
    }
    // Stands outside the try block, so FContext is still set while the handler below runs and is
    // restored only when Run is left.
    TCurrentMessage current(*this, context);
    try {
        action(*this, context.vS);
    } catch (...) {
        // The action has shown its own error popup; the dispatcher adds none.
        context.ErrorReported = true;
        throw;
    }
}

// Outside a running action there is no page to answer, and the script is discarded silently.
void TMainMailActions::RunScript(const std::string& script) {
    if (FContext) FMain.ReplyScript(*FContext, script);
}

std::string TMainMailActions::PrintDocumentPDF(const std::string& id) {
    TPDFCreatorWnd* window = FMain.PDFCreatorWnd();
    if (!window) throw base::Exception("Das PDF-Fenster ist noch nicht bereit.");
    // The id is encoded so that a character such as "&" cannot start another parameter; id "17"
    // requests "/showdocument.php?ID=17&type=PDF" below UIOrigin.
    window->requestURL = std::string(UIOrigin) + "/showdocument.php?ID=" + base::URLEncodeText(id) + "&type=PDF";
    window->ShowModal();
    // The bytes are copied out as soon as ShowModal returns, so the window must have filled its
    // stream by then.
    std::string pdf = window->DestStream.Bytes();
    // The window is used again for the next document. Clearing before the emptiness check keeps
    // old bytes from passing as the PDF of a later page that failed to load.
    window->DestStream.Clear();
    if (pdf.empty()) throw base::Exception("Die Seite des Dokuments konnte nicht geladen werden.");
    return pdf;
}

// A new creator is set up for each call, so it works with the project and UI folder that are
// current at that moment.
TEInvoiceCreator TMainMailActions::EInvoiceCreator() {
    TEInvoiceSetup setup;
    setup.ProjectFileName = FMain.ProjectFileName();
    setup.UIRootFolder = FMain.StartUIRootFolder();
    setup.CGIProgram = PHPCGIPath(setup.UIRootFolder);
    setup.Messages = &FEInvoiceMessages;
    // The window keeps painting while the attachment's e-invoice is written, as while the mail goes out.
    setup.RunScript = RunProcessingMessages;
    return TEInvoiceCreator(setup);
}

std::string TMainMailActions::CreateEInvoiceXML(const std::string& profile, const std::string& id) {
    std::string xml;
    EInvoiceCreator().CreateEInvoiceXML(xml, profile, id);
    return xml;
}

std::string TMainMailActions::CreateEInvoicePDF(const std::string& profile, const std::string& id,
                                                const std::string& pdf) {
    std::string hybrid;
    // The creator takes the PDF as Base64 text, while callers of this method pass the raw bytes.
    EInvoiceCreator().CreateEInvoicePDF(hybrid, profile, id, base::Base64Encode(pdf));
    return hybrid;
}

std::string TMainMailActions::XMLFromPDF(const std::string& pdf) {
    return TEInvoiceTest::GetXMLFromPDFBytes(pdf);
}

std::string TMainMailActions::SignPDF(const std::string& pdf, const std::string& companyPDFSignature) {
    // The step signs its argument in place, so it gets a copy; if signing throws, the caller still
    // holds the unsigned PDF.
    std::string signedPDF = pdf;
    FMain.PDFSignatureStep().SignPDFBytes(signedPDF, companyPDFSignature);
    return signedPDF;
}

std::string TMainMailActions::GetSellerSetting(const std::string& name) {
    return FMain.DbHandler().GetSellerSetting(name);
}

void TMainMailActions::SaveMailTemplate(const std::string& documentType, const std::string& documentState,
                                        const std::string& documentTemplate) {
    appdata::TDbHandler& db = FMain.DbHandler();
    // The old row for this pair of type and state goes first, so saving replaces the template.
    // Columns and values are paired by position and must name the same pair as the row built
    // below.
    db.DeleteRecord("MailTemplates", {"DocumentType", "DocumentState"}, {documentType, documentState});
    base::TStringList row;
    base::SetStringsValue(row, "DocumentState", documentState);
    base::SetStringsValue(row, "DocumentType", documentType);
    base::SetStringsValue(row, "DocumentTemplate", documentTemplate);
    db.SaveSettings(row, "MailTemplates");
}

void TMainMailActions::SetDocumentAsXML(std::int64_t id, const std::string& xml) {
    FMain.DbHandler().SetDocumentAsXML(id, xml);
}

void TMainMailActions::SetDocumentSeen(std::int64_t id) {
    FMain.DbHandler().SetDocumentSeen(id);
}

std::string TMainMailActions::DocumentSource(std::int64_t id) {
    return appdata::DocumentSource(FMain.DbHandler(), id, FMain.StartUIRootFolder());
}

// True also means that no sign-in was needed; errorText is then left as it was.
bool TMainMailActions::SignInMailAccount(const base::TAccountSettings& account, std::string& errorText) {
    // Only a login at a configured server uses the account's OAuth2 app.
    if (account.useOutlook || account.SMTPServer.empty() ||
        account.OutboxAuthVariant != base::TMailSendReceiveAuthVariants::msrAuthXOAUTH2)
        return true;
    return net::SignInOAuth2Account(account.OutboxOAuth2AppID, mail::XOAuth2UserName(account), errorText);
}

void TMainMailActions::PrepareMailSend(mail::TMailSendClass& mail) {
    // Has to come first: it replaces the mail's whole environment, and the lines below overlay
    // single fields of it. Without registry settings the TLS maximum and the DNS entries stay
    // those of FBase.
    mail.Environment = FBase;
    if (base::TRegistrySettings* settings = FMain.RegistrySettings()) {
        mail.Environment.TLSVersionMaximum = settings->ProgramSettings.ExternalServersSupportedHighestTLSVersion;
        mail.Environment.IgnoreDNS = settings->IgnoreDNS;
    }
    mail.Environment.OAuth2TokenSource = &FTokenSource;
    mail.Environment.Outlook = &FOutlook;
    // This record is a member and lasts from one mail to the next, which is why the key is made
    // distinct by project below: key "17" in project "a.db" becomes "a.db", a line break and "17".
    // An empty key stays empty.
    mail.Environment.Delivered = &FDelivered;
    // The page is covered while the mail goes out; the window keeps painting meanwhile.
    mail.Environment.RunSend = [](const std::function<void()>& send) { RunProcessingMessages(send); };
    // A document is the same mail only within its project.
    if (!mail.DeliveryKey.empty()) mail.DeliveryKey = FMain.ProjectFileName() + "\n" + mail.DeliveryKey;
}

}  // namespace kv::host
