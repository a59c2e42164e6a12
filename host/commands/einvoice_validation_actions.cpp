// Checking and showing e-invoice files the user picks in the main window.
#include "host/commands/einvoice_validation_actions.h"

#include "host/commands/command_host.h"

namespace kv::host {

std::string TEInvoiceValidationActions::ChooseFile() {
    kv::base::TMyOpenDialog& dialog = FMain.EInvoiceFileDialog();
    // Clears the name left from the previous pick, as the three actions share this one dialog.
    dialog.SetFileName("");
    if (!FMain.ExecuteDialog(dialog)) return {};
    return dialog.FileName();
}

void TEInvoiceValidationActions::KositValidator(TWebMessageContext& context) {
    // The sending page's browser is passed so that the validator covers that page while the script
    // runs. The true shows a passing report too; the result is ignored because the pop-up is the
    // answer.
    if (const std::string file = ChooseFile(); !file.empty())
        FValidator.RunKositValidator(file, context.EdgeBrowser, true);
}

void TEInvoiceValidationActions::XsdValidator(TWebMessageContext& context) {
    if (const std::string file = ChooseFile(); !file.empty())
        FValidator.RunXsdValidator(file, context.EdgeBrowser, true);
}

void TEInvoiceValidationActions::VisualizePDFXML(TWebMessageContext& context) {
    // Takes no such flag: the readable page is shown whenever the script delivers one that is not
    // too large.
    if (const std::string file = ChooseFile(); !file.empty()) FValidator.VisualizeEInvoice(file, context.EdgeBrowser);
}

}  // namespace kv::host
