#pragma once

// The creation of e-invoice XML and hybrid PDFs; the layer is described in einvoice.h.

#include <chrono>
#include <functional>
#include <string>

#include "base/exceptions.h"
#include "host/einvoice/cgi_runner.h"

namespace kv::host {

// Raised when no e-invoice could be made; the message is the text the user is shown.
KV_DECLARE_EXCEPTION(EEInvoiceError, Exception);

// The one message the creation shows itself: the script's refusal (status and body), before it
// raises the same text. The main window shows it in the program's message box (caption "Kalvora",
// error, OK).
class IEInvoiceMessages {
public:
    virtual ~IEInvoiceMessages() = default;
    virtual void ShowError(const std::string& text) = 0;
};

// Shows the refusal in the program's message box.
class TMsgBoxEInvoiceMessages : public IEInvoiceMessages {
public:
    void ShowError(const std::string& text) override;
};

// What creation needs of the program: the open project, the UI folder with zugferdcreate.php, the
// PHP CGI program and where the refusal is shown.
struct TEInvoiceSetup {
    std::string ProjectFileName;
    std::string UIRootFolder;  // with or without trailing "/"
    std::string CGIProgram;    // PHPCGIPath(UIRootFolder) in the program
    IEInvoiceMessages* Messages = nullptr;
    std::chrono::milliseconds TimeLimit = CGIDefaultTimeLimit;
    // Runs the script's run (a job that ends on its own, at the latest at TimeLimit) and returns when
    // it has ended, raising what it raised. The window's save actions run it on a worker while the
    // main thread keeps processing messages, so the window keeps working meanwhile; empty runs it
    // right here, as the tools and the mail action do.
    std::function<void(const std::function<void()>&)> RunScript;
};

// The profiles zugferdcreate.php writes.
inline constexpr const char* ProfileEN16931 = "EN16931";
inline constexpr const char* ProfileXRechnung3 = "XRechnung3";

// E-invoices of a document made by the UI folder's zugferdcreate.php through the CGI runner.
// Both calls return the reply body's bytes unchanged, and raise on failure:
// - the script could not run: CGIException (see RunCGIProgram), or EEInvoiceError
//   "Aufruf gescheitert " + the reason when it wrote nothing;
// - a Status header without "200" (or none): the status value followed by the body is shown through
//   Messages, then raised as EEInvoiceError;
// - another Content-Type than text/xml (XML) or application/pdf (PDF): EEInvoiceError
//   "Get incorrect Content-Type " + the header value (with its leading blank).
class TEInvoiceCreator {
public:
    explicit TEInvoiceCreator(TEInvoiceSetup setup) : FSetup(std::move(setup)) {}

    // The invoice XML of document id in profile ("EN16931" or "XRechnung3").
    void CreateEInvoiceXML(std::string& xml, const std::string& profile, const std::string& id) const;
    // pdfBase64 (the document's printed PDF, Base64 without line breaks) as a hybrid PDF/A-3 with the
    // XML embedded.
    void CreateEInvoicePDF(std::string& pdf, const std::string& profile, const std::string& id,
                           const std::string& pdfBase64) const;

private:
    std::string Run(const std::string& profile, const std::string& id, const std::string* pdfBase64,
                    const char* contentType) const;

    TEInvoiceSetup FSetup;
};

}  // namespace kv::host
