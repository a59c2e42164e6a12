#pragma once

// The rules of the two mail actions, "TestEMail" and "SendMail"; their wiring to the main window is
// main_window_mail_actions.h.

#include <cstdint>
#include <string>

namespace kv::base {
struct TAccountSettings;
}
namespace kv::mail {
class TMailSendClass;
}

namespace kv::host {

// What the two mail actions need of the main window and the open project. The main window
// implements it with its PDF window, the e-invoice script runs, the PDF signing and its database;
// tests plug in fakes around a real mail server.
class IMailActionHost {
public:
    virtual ~IMailActionHost() = default;
    // Runs a script in the page that sent the message, without waiting for it.
    virtual void RunScript(const std::string& script) = 0;
    // The ordinary PDF of the document, printed by the off-screen PDF window.
    virtual std::string PrintDocumentPDF(const std::string& id) = 0;
    // The e-invoice XML, or the hybrid PDF made from pdf, of a profile ("EN16931", "XRechnung3").
    virtual std::string CreateEInvoiceXML(const std::string& profile, const std::string& id) = 0;
    virtual std::string CreateEInvoicePDF(const std::string& profile, const std::string& id,
                                          const std::string& pdf) = 0;
    // The invoice XML embedded in a hybrid PDF.
    virtual std::string XMLFromPDF(const std::string& pdf) = 0;
    // The PDF signed as the seller setting "CompanyPDFSignature" (its stored text) says; unchanged
    // when it asks for no signature. Raises with the reason when signing fails.
    virtual std::string SignPDF(const std::string& pdf, const std::string& companyPDFSignature) = 0;
    virtual std::string GetSellerSetting(const std::string& name) = 0;
    // Replaces the mail template of a document type and state.
    virtual void SaveMailTemplate(const std::string& documentType, const std::string& documentState,
                                  const std::string& documentTemplate) = 0;
    virtual void SetDocumentAsXML(std::int64_t id, const std::string& xml) = 0;
    virtual void SetDocumentSeen(std::int64_t id) = 0;
    // What the document's attachments are made from (appdata::DocumentSource: the document, the
    // seller record, the template): a repeat of a mail whose source changed since is another mail.
    virtual std::string DocumentSource(std::int64_t id) = 0;
    // Before the test mail: the first sign-in of an account that logs in with OAuth2, so that a
    // token exists; true at once for any other account. False with the reason: nothing is sent.
    virtual bool SignInMailAccount(const base::TAccountSettings& account, std::string& errorText) = 0;
    // Sets what a send needs of the program's settings: the highest TLS version, the DNS servers
    // to ignore, the OAuth2 token source, the Outlook transport, and the recipients that have a
    // mail already in this program run (the mail's DeliveryKey names its document; the host
    // adds its project).
    virtual void PrepareMailSend(mail::TMailSendClass& mail) = 0;
    // The result as the page shows it (the confirmation, or the error text); sent tells which.
    virtual void MailResult(bool /*sent*/, const std::string& /*text*/) {}
};

// "TestEMail: " — sends the test mail with the account (JSON of TAccountSettings) the page passes,
// after signing an OAuth2 account in, and answers with a popup.
void TestEMailAction(IMailActionHost& host, const std::string& accountJSON);

// "SendMail: " — sends one document (query text of the page's choices) with the selected PDF and
// e-invoice attachments; the page's MailSent receives the result, and only then is the document
// marked as seen. A failure shows the error popup; one while the attachments are made is raised
// again after it.
void SendMailAction(IMailActionHost& host, const std::string& query);

// The file name a document type's attachments start with.
std::string DocumentTypeName(const std::string& documentType);

}  // namespace kv::host
