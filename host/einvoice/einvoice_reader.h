#pragma once

#include <string>

#include "base/stream.h"

namespace kv::mail {
struct TMailMessage;
}

namespace kv::host {

// Reads e-invoices of the EN 16931 family (CII, hybrid ZUGFeRD / Factur-X / XRechnung PDFs).
// All operations are class-level; every outside file is parsed without network, DTDs or external
// entities, and a document with a DOCTYPE declaration counts as no invoice.
class TEInvoiceTest {
public:
    // The invoice XML embedded in a hybrid PDF, found through the Factur-X description of the XMP
    // metadata (its DocumentType and ConformanceLevel) and the embedded file's name
    // ("factur-x.xml", "xrechnung.xml", "ZUGFeRD-invoice.xml", compared without case); empty when there
    // is none. The file variant raises base::EFOpenError when the file cannot be read.
    static std::string GetXMLFromPDF(const std::string& pdfFileName);
    static std::string GetXMLFromPDFBytes(const std::string& pdf);

    // The XML without indentation and line breaks; empty in, empty out; a text that cannot be parsed
    // comes back unchanged.
    static std::string CompactXML(const std::string& xml);

    // Whether a file carries a CII invoice: ".pdf" through its embedded XML, ".xml" through its bytes
    // (UTF-8 when well-formed UTF-8, else Windows-1252); any other extension gives false.
    static bool TestForEInvoice(const std::string& fileName);
    // Whether a MIME message carries a CII invoice: its ".pdf" and ".xml" attachments (any letter
    // case) in the message's order, a PDF through its embedded XML, an XML file through its bytes
    // (read as for a file). The whole stream is the message, whatever its position. Raises
    // base::Exception "CkMime_LoadMime failed." when the data is no MIME message.
    static bool TestForEInvoice(base::TMemoryStream& MimeData);
    // The same for a MIME text, and for a mail as the program composes it.
    static bool TestForEInvoiceMimeText(const std::string& Msg);
    static bool TestForEInvoiceForIdMessage(const mail::TMailMessage& Msg);

    // Whether a text is well-formed XML that holds the six CII markers.
    static bool IsCIIInvoiceText(const std::string& text);
};

}  // namespace kv::host
