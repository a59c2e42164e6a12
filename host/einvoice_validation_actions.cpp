/*
 * Lets the user pick a file and passes it to the validator together with the browser of the
 * message's context, for a check or a visualization. A cancelled dialog yields an empty name, on
 * which nothing is run.
 */
#include "host/einvoice_validation_actions.h"

#include "host/main_window.h"

namespace kv::host {

std::string TEInvoiceValidationActions::ChooseFile() {
    // The three actions share this dialog of the main window, so the name left from an earlier
    // choice is cleared first.
    FMain.KositValidatorOpenDialog.SetFileName("");
    if (!FMain.ExecuteDialog(FMain.KositValidatorOpenDialog)) return {};
    return FMain.KositValidatorOpenDialog.FileName();
}

void TEInvoiceValidationActions::KositValidator(TWebMessageContext& context) {
    if (const std::string file = ChooseFile(); !file.empty())
        FValidator.RunKositValidator(file, context.EdgeBrowser, true);
}

void TEInvoiceValidationActions::XsdValidator(TWebMessageContext& context) {
    if (const std::string file = ChooseFile(); !file.empty())
        FValidator.RunXsdValidator(file, context.EdgeBrowser, true);
}

void TEInvoiceValidationActions::VisualizePDFXML(TWebMessageContext& context) {
    if (const std::string file = ChooseFile(); !file.empty()) FValidator.VisualizeEInvoice(file, context.EdgeBrowser);
}

}  // namespace kv::host
