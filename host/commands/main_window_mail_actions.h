#pragma once

// The main window's wiring of the mail actions; the rules they follow are mail_action_rules.h.

#include "host/commands/action_areas.h"
#include "host/einvoice/einvoice_creation.h"
#include "host/commands/mail_action_rules.h"

#include "mail/mail_send_class.h"
#include "mail/smtp_send.h"
#include "mail/oauth2_manager_token_source.h"
#include "mail/outlook/outlook_transport_adapter.h"

#include <string>

namespace kv::host {

class ICommandHost;

// The main window's mail actions: "TestEMail: " and "SendMail: " carried out with the main window's
// PDF window, the e-invoice script, the PDF signing step and the open project, and sent with the
// program's mail environment (TLS maximum and DNS servers to ignore from the program settings, the
// OAuth2 managers' tokens, the Outlook transport). The test mail of an OAuth2 account signs the
// account in first when no usable token is stored; a document mail never signs in.
class TMainMailActions : public IMailActions, private IMailActionHost {
public:
    // base: what a send starts from before the program's settings are filled in (tests point DNS,
    // ports and the trust store at their peers).
    explicit TMainMailActions(ICommandHost& main, mail::TMailSendEnvironment base = {});

    void TestEMail(TWebMessageContext& context) override;
    void SendMail(TWebMessageContext& context) override;

private:
    // The action runs with the message that started it; a mail command that arrives meanwhile is
    // dropped.
    class TCurrentMessage;
    void Run(TWebMessageContext& context, void (*action)(IMailActionHost&, const std::string&));
    TEInvoiceCreator EInvoiceCreator();

    // IMailActionHost
    void RunScript(const std::string& script) override;
    std::string PrintDocumentPDF(const std::string& id) override;
    std::string CreateEInvoiceXML(const std::string& profile, const std::string& id) override;
    std::string CreateEInvoicePDF(const std::string& profile, const std::string& id, const std::string& pdf) override;
    std::string XMLFromPDF(const std::string& pdf) override;
    std::string SignPDF(const std::string& pdf, const std::string& companyPDFSignature) override;
    std::string GetSellerSetting(const std::string& name) override;
    void SaveMailTemplate(const std::string& documentType, const std::string& documentState,
                          const std::string& documentTemplate) override;
    void SetDocumentAsXML(std::int64_t id, const std::string& xml) override;
    void SetDocumentSeen(std::int64_t id) override;
    std::string DocumentSource(std::int64_t id) override;
    bool SignInMailAccount(const base::TAccountSettings& account, std::string& errorText) override;
    void PrepareMailSend(mail::TMailSendClass& mail) override;

    ICommandHost& FMain;
    mail::TMailSendEnvironment FBase;
    mail::TOAuth2ManagerTokenSource FTokenSource;
    mail::TDeliveredRecipients FDelivered;
    mail::outlook::TOutlookTransport FOutlook;
    TMsgBoxEInvoiceMessages FEInvoiceMessages;
    TWebMessageContext* FContext = nullptr;
};

}  // namespace kv::host
