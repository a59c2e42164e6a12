#pragma once

#include "host/commands/action_areas.h"
#include "host/einvoice/einvoice_creation.h"
#include "host/commands/einvoice_validator.h"

#include "base/ui/file_dialogs.h"

#include <string>

namespace kv::host {

class ICommandHost;

// Saves one document as a file the user chooses in the main window's save dialogs:
// - SavePDF: an ordinary PDF ("CreatePDF: "), an invoice's delivery note ("CreateDeliveryNote: ")
//   or a hybrid e-invoice PDF ("CreatePDFZUGFeRD: " EN 16931, "CreatePDFXRechnung3: " XRechnung 3);
// - SaveXML: the e-invoice XML alone ("CreateXMLZUGFeRD: ", "CreateXRechnung3: ").
// The document's page is printed in the off-screen PDF window, e-invoices are made by
// zugferdcreate.php (einvoice_creation.h), every PDF is signed in place as the seller settings say,
// and e-invoices are checked with the KoSIT validator when the dialog's check box is ticked. The
// saved file opens in its desktop program and the document counts as seen; the e-invoice XML is
// stored with the document (for a hybrid PDF only when it was not found invalid). A file is written
// whole or not at all: what the rules refuse writes nothing.
class TDocumentOutputActions : public IDocumentOutputActions {
public:
    explicit TDocumentOutputActions(ICommandHost& main) : FMain(main), FValidator(main) {}

    void SavePDF(TWebMessageContext& context) override;
    void SaveXML(TWebMessageContext& context) override;

private:
    // The document's page printed to PDF (its delivery note when asked).
    std::string PrintDocument(const std::string& id, bool deliveryNote);
    TEInvoiceCreator Creator();
    void SignPDFFile(const std::string& fileName);
    // Checks the file with the KoSIT validator when the dialog's check box is ticked, and puts the
    // note of the outcome into context.xS (context.Validated: not found invalid).
    void ValidateIfAsked(TWebMessageContext& context, const kv::base::TMySaveDialog& dialog,
                         const std::string& fileName);
    // Asks for the target; false when cancelled or when an existing target cannot be written (told
    // in a message box).
    bool ChooseTarget(kv::base::TMySaveDialog& dialog, const std::string& proposal, const std::string& templ);
    // The failure's message in the page, marked as the document's output failure.
    void ReportFailure(TWebMessageContext& context, const std::string& id, const std::string& text);

    ICommandHost& FMain;
    TEInvoiceValidator FValidator;
    TMsgBoxEInvoiceMessages FMessages;
};

// The file path followed by the German note that it cannot be written.
std::string FileNotWritableText(const std::string& fileName);

// The validation notes of the success popup.
inline constexpr const char* SXMLValidated = "Die XML-Daten wurden erfolgreich validiert.";
inline constexpr const char* SXMLNotValid = "Die XML-Daten sind NICHT valide.";

}  // namespace kv::host
