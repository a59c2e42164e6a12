#pragma once

#include "host/commands/action_areas.h"
#include "host/commands/einvoice_validator.h"

namespace kv::host {

class ICommandHost;

// "KositValidator", "XsdValidator" and "VisualizePDFXML": the user picks an e-invoice file in the
// main window's KositValidatorOpenDialog (nothing happens when cancelled), and its report or
// readable page is shown in a pop-up window, a passing report too.
class TEInvoiceValidationActions : public IValidationActions {
public:
    explicit TEInvoiceValidationActions(ICommandHost& main) : FMain(main), FValidator(main) {}

    void KositValidator(TWebMessageContext& context) override;
    void XsdValidator(TWebMessageContext& context) override;
    void VisualizePDFXML(TWebMessageContext& context) override;

private:
    // The chosen file, empty when the user cancelled.
    std::string ChooseFile();

    ICommandHost& FMain;
    TEInvoiceValidator FValidator;
};

}  // namespace kv::host
