// The rules of the two mail actions, "TestEMail" and "SendMail": what goes into each mail and its answer.
#include "host/commands/mail_action_rules.h"

#include <charconv>
#include <memory>
#include <vector>

#include "appdata/request_intake.h"
#include "appdata/script_quoting.h"
#include "appdata/text_replace.h"
#include "base/base64.h"
#include "base/stream.h"
#include "host/browser/ui_origin.h"
#include "mail/mail_send_class.h"

namespace kv::host {

namespace {

std::string BlockScript(const std::string& text) {
    return "$.blockUI({ fadeIn:700, centerY: true, css: { backgroundColor: \"#FFFFFF\", color: \"#007fff\"}, "
           "message: \"<h1><img src=\\\"images/loading.gif\\\" /> " +
           text + "</h1><p>&nbsp;</p>\" });";
}
const std::string UnblockScript = "$.unblockUI();";
std::string PopupScript(const std::string& text, const std::string& kind) {
    return "$.unblockUI();ShowMessagePopup(" + appdata::QuoteJavaScriptString(text, '"') + ", \"" + kind +
           "\");";
}

std::int64_t Int64Def(const std::string& text, std::int64_t fallback) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : fallback;
}

// The page's query as the request handler takes it apart (values cleaned as for any request). The
// mail page sends the bare query ("ID=1&To=..."); the handler reads only what follows a "?".
base::TStringList QueryParameters(const std::string& query) {
    std::string body;
    base::TStringList parameters;
    const std::string url = std::string(UIOrigin) + "/" + (query.find('?') == std::string::npos ? "?" : "") + query;
    appdata::ProcessRequest(body, url, "GET", nullptr, nullptr, parameters, true);
    return parameters;
}

}  // namespace

std::string DocumentTypeName(const std::string& documentType) {
    if (documentType == "Offer") return "Angebot";
    if (documentType == "CreditNote") return "Gutschrift";
    return "Rechnung";
}

void TestEMailAction(IMailActionHost& host, const std::string& accountJSON) {
    host.RunScript(BlockScript("Die Test-E-Mail wird versendet..."));
    try {
        mail::TMailSendClass mail;
        mail.AccountSettings.LoadFromJSON(accountJSON);
        std::string text;
        if (std::string reason; !host.SignInMailAccount(mail.AccountSettings, reason)) {
            host.RunScript(PopupScript(mail::MailErrorText(reason), "error"));
            host.MailResult(false, mail::MailErrorText(reason));
            return;
        }
        host.PrepareMailSend(mail);
        const bool sent = mail.SendTestMail(text);
        host.RunScript(PopupScript(text, sent ? "success" : "error"));
        host.MailResult(sent, text);
    } catch (const std::exception& failure) {
        // The overlay must not stay over the page when the test mail breaks off.
        const std::string text = std::string("Die Test-E-Mail ist fehlgeschlagen, Fehler: ") + failure.what();
        host.RunScript(PopupScript(text, "error"));
        host.MailResult(false, text);
        throw;
    }
}

void SendMailAction(IMailActionHost& host, const std::string& query) {
    host.RunScript(BlockScript("Die E-Mail-Anhänge werden erstellt..."));
    try {
        const base::TStringList parameters = QueryParameters(query);
        auto flag = [&](const char* name) { return parameters.Values(name) == "true"; };
        const std::string id = parameters.Values("ID");
        const std::int64_t documentId = Int64Def(id, 0);

        if (flag("saveAsTemplate") && !parameters.Values("DocumentTemplate").empty())
            host.SaveMailTemplate(parameters.Values("DocumentType"), parameters.Values("DocumentState"),
                                  parameters.Values("DocumentTemplate"));

        std::string pdf, xmlEN16931, xmlXRechnung3, pdfEN16931, pdfXRechnung3;
        if (flag("pdf") || flag("pdfxmlEN16931") || flag("pdfxmlXRechnung3")) pdf = host.PrintDocumentPDF(id);
        if (flag("xmlEN16931")) {
            xmlEN16931 = host.CreateEInvoiceXML("EN16931", id);
            host.SetDocumentAsXML(documentId, xmlEN16931);
        }
        if (flag("xmlXRechnung3")) {
            xmlXRechnung3 = host.CreateEInvoiceXML("XRechnung3", id);
            host.SetDocumentAsXML(documentId, xmlXRechnung3);
        }
        if (flag("pdfxmlEN16931")) {
            pdfEN16931 = host.CreateEInvoicePDF("EN16931", id, pdf);
            host.SetDocumentAsXML(documentId, host.XMLFromPDF(pdfEN16931));
        }
        if (flag("pdfxmlXRechnung3")) {
            pdfXRechnung3 = host.CreateEInvoicePDF("XRechnung3", id, pdf);
            host.SetDocumentAsXML(documentId, host.XMLFromPDF(pdfXRechnung3));
        }
        // One script each time the cover changes hands, never an uncovered moment while the mail is
        // on its way: a key given then reaches "Senden" while the page cannot yet know this mail as
        // sent, and would start it again without asking.
        host.RunScript(UnblockScript + BlockScript("Die E-Mail wird zusammengestellt und versendet..."));

        const std::string signatureSettings = host.GetSellerSetting("CompanyPDFSignature");
        mail::TMailSendClass mail;
        mail.AccountSettings.LoadFromJSON(base::Base64Decode(host.GetSellerSetting("CompanyEMailSettings")));
        mail.DeliveryKey = "Dokument " + id;
        mail.AttachmentsSource = host.DocumentSource(documentId);
        host.PrepareMailSend(mail);

        // The request cleaning wrote the page's texts with HTML entities; the mail carries the
        // characters themselves: the number in the attachments' names as much as the address,
        // subject and text.
        const std::string typeName = DocumentTypeName(parameters.Values("DocumentType"));
        const std::string number = appdata::HTMLEntityDecode(parameters.Values("DocumentNumber"));
        std::vector<std::unique_ptr<base::TMemoryStream>> streams;
        mail::TAttachmentsArray attachments;
        auto attach = [&](const char* flagName, std::string bytes, std::string viewName, bool isPDF) {
            if (!flag(flagName)) return;
            if (isPDF) bytes = host.SignPDF(bytes, signatureSettings);
            streams.push_back(std::make_unique<base::TMemoryStream>(std::move(bytes)));
            attachments.push_back({streams.back().get(), std::move(viewName)});
        };
        attach("pdf", pdf, typeName + number + ".pdf", true);
        attach("pdfxmlEN16931", pdfEN16931, "ZUGFeRD" + typeName + number + ".pdf", true);
        attach("pdfxmlXRechnung3", pdfXRechnung3, "X" + typeName + number + ".pdf", true);
        attach("xmlEN16931", xmlEN16931, "factur-x.xml", false);
        attach("xmlXRechnung3", xmlXRechnung3, "xrechnung.xml", false);

        std::string text;
        if (mail.SendMail(appdata::HTMLEntityDecode(parameters.Values("To")),
                          appdata::HTMLEntityDecode(parameters.Values("Subject")),
                          appdata::HTMLEntityDecode(parameters.Values("Mailbody")), attachments, text)) {
            host.RunScript(UnblockScript + "MailSent(" + appdata::QuoteJavaScriptString(text, '"') + ")");
            host.SetDocumentSeen(documentId);
            host.MailResult(true, text);
        } else {
            host.RunScript(PopupScript(text, "error"));
            host.MailResult(false, text);
        }
    } catch (const std::exception& failure) {
        const std::string text = std::string("Die E-Mail-Erstellung ist fehlgeschlagen, Fehler:  ") + failure.what();
        host.RunScript(PopupScript(text, "error"));
        host.MailResult(false, text);
        throw;
    }
}

}  // namespace kv::host
