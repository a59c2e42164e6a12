#pragma once

#include "host/action_areas.h"

namespace kv::host {

class TMain;

// Saves a document as an ordinary PDF ("CreatePDF: ") or, for an invoice, as a delivery note
// ("CreateDeliveryNote: "): asks for the file, prints the document's page in the off-screen PDF
// window, writes the file, opens it and marks the document as seen. The e-invoice variants and the
// XML files are left to the e-invoice area, which replaces this object.
class TDocumentPdfActions : public IDocumentOutputActions {
public:
    explicit TDocumentPdfActions(TMain& main) : FMain(main) {}

    void SavePDF(TWebMessageContext& context) override;
    void SaveXML(TWebMessageContext& context) override { TNotAvailableActions::Tell(context); }

private:
    TMain& FMain;
};

// The file path followed by the German note that it cannot be written.
std::string FileNotWritableText(const std::string& fileName);

}  // namespace kv::host
