// Reading e-invoices of the EN 16931 family from CII files and hybrid PDFs.
#include "host/einvoice/einvoice_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>

#include "base/ansi_code_page.h"
#include "base/exceptions.h"
#include "base/string_list.h"
#include "base/utf8.h"
#include "mail/mime_attachments.h"
#include "mail/mime_message.h"
#include "platform/pdfxml/pdf_file.h"
#include "platform/pdfxml/xml_tree.h"

namespace kv::host {
namespace {

using platform::TXmlElement;

// Decides whether a PDF, an XML file or a mail carries a CII invoice, and takes the invoice XML
// out of a hybrid PDF. The file and mail tests reduce their input to text and end in
// IsCIIInvoiceText: PDF bytes go through GetXMLFromPDFBytes, XML bytes through XMLFileText. The
// PDF path reads the XMP metadata first and opens an embedded file only when the document type and
// level are accepted. An empty string means "nothing found" on the way, and IsCIIInvoiceText
// answers it with false. No state is kept between calls.
constexpr const char* kFacturXNamespaceMarker = "=\"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#\"";
constexpr std::array<const char*, 4> kInvoiceFileNames{"ZUGFeRD-invoice.xml", "zugferd-invoice.xml",
                                                       "factur-x.xml", "xrechnung.xml"};
constexpr std::array<const char*, 7> kConformanceLevels{"BASIC",    "COMFORT", "EN 16931", "EXTENDED",
                                                        "BASIC WL", "MINIMUM", "XRECHNUNG"};
// These are searched for as plain, case-sensitive substrings, so a document that binds other
// prefixes than rsm and ram does not match. "CrossIndustryInvoice:100" is met in the namespace
// URI, and the ID marker needs the value directly after its tag.
constexpr std::array<const char*, 6> kCIIMarkers{
    "rsm:CrossIndustryInvoice",   "CrossIndustryInvoice:100",
    "<ram:ID>urn:cen.eu:en16931", "rsm:ExchangedDocument",
    "<ram:InvoiceCurrencyCode",   "<ram:SpecifiedTradeSettlementHeaderMonetarySummation"};

std::string UpperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

template <std::size_t N>
bool AnyIgnoringCase(const std::array<const char*, N>& names, const std::string& text) {
    return std::any_of(names.begin(), names.end(),
                       [&](const char* name) { return base::SameTextIgnoreCase(name, text); });
}

// The Factur-X description of the XMP: the first rdf:Description from the first one on whose XML
// text holds the namespace marker.
TXmlElement FacturXDescription(const platform::TXmlTree& xmp) {
    TXmlElement description = xmp.Root().FindChild("rdf:RDF").FindChild("rdf:Description");
    // The marker includes the equals sign and the double quotes, so it matches a declaration in
    // the element's XML text, also one that stands on a child element.
    while (!description.IsNull() && description.Xml().find(kFacturXNamespaceMarker) == std::string::npos)
        description = description.NextSibling("rdf:Description");
    return description;
}

// A Factur-X property: an attribute of the description, else the content of its child element.
std::string FacturXProperty(const TXmlElement& description, const std::string& prefix,
                            const std::string& name) {
    std::string value;
    if (description.Attribute(prefix + ":" + name, value)) return value;
    description.ChildContent(prefix + ":" + name, value);
    return value;
}

// Takes the first attribute that declares a prefix: "xmlns:zf" loses its six leading characters
// and gives "zf". The fallback "fx" serves descriptions whose namespace is declared on the child
// elements only.
std::string PrefixOf(const TXmlElement& description) {
    for (int i = 0; i < description.AttributeCount(); ++i) {
        std::string name = description.AttributeName(i);
        if (name.rfind("xmlns:", 0) == 0) return name.substr(6);
    }
    return "fx";
}

std::string ReadFileBytes(const std::string& fileName) {
    std::ifstream file(fileName, std::ios::binary);
    if (!file) throw base::EFOpenError("Cannot open file \"" + fileName + "\"");
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string LowerExtension(const std::string& fileName) {
    // find_last_of takes a set of characters, so it stops at the last dot or slash. For
    // "/tmp/a.xml/rechnung" that is the slash, and the folder's dot is not mistaken for an
    // extension.
    std::size_t dot = fileName.find_last_of("./");
    if (dot == std::string::npos || fileName[dot] != '.') return {};
    std::string extension = fileName.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return extension;
}

}  // namespace

std::string TEInvoiceTest::GetXMLFromPDF(const std::string& pdfFileName) {
    return GetXMLFromPDFBytes(ReadFileBytes(pdfFileName));
}

std::string TEInvoiceTest::GetXMLFromPDFBytes(const std::string& pdf) {
    platform::TPdfFile file;
    if (!file.LoadFromBytes(pdf) || file.EmbeddedFileCount() < 1) return {};
    platform::TXmlTree xmp;
    if (!xmp.Load(file.Metadata())) return {};
    TXmlElement description = FacturXDescription(xmp);
    if (description.IsNull()) return {};
    // The prefix has to be known first, because both property names are built from it.
    const std::string prefix = PrefixOf(description);
    const std::string level = FacturXProperty(description, prefix, "ConformanceLevel");
    const std::string type = UpperCase(FacturXProperty(description, prefix, "DocumentType"));
    // The type is compared in upper case, so "CreditNote" passes. The level must equal a whole
    // entry: "en 16931" passes, "EN16931" without the blank does not.
    if ((type != "INVOICE" && type != "CREDITNOTE") || !AnyIgnoringCase(kConformanceLevels, level)) return {};
    for (int i = 0; i < file.EmbeddedFileCount(); ++i) {
        if (!AnyIgnoringCase(kInvoiceFileNames, file.EmbeddedFileName(i))) continue;
        std::string xml;
        // A recognised file whose data cannot be read is passed over, and the search goes on with
        // the next embedded file.
        if (file.EmbeddedFileData(i, xml)) return xml;
    }
    return {};
}

std::string TEInvoiceTest::CompactXML(const std::string& xml) {
    if (xml.empty()) return {};
    platform::TXmlTree tree;
    if (!tree.Load(xml)) return xml;
    std::string compact = tree.CompactXml();
    // Only CR LF pairs go; a lone LF inside a text stays. The search restarts at the beginning
    // each time, so a pair formed by an erasure goes too: "\r\r\n\n" becomes "\r\n", then nothing.
    for (std::size_t at; (at = compact.find("\r\n")) != std::string::npos;) compact.erase(at, 2);
    return compact;
}

bool TEInvoiceTest::IsCIIInvoiceText(const std::string& text) {
    if (text.empty()) return false;
    platform::TXmlTree tree;
    // The tree only proves that the text is well-formed; the markers are then looked for in the
    // text itself.
    if (!tree.Load(text, false)) return false;
    return std::all_of(kCIIMarkers.begin(), kCIIMarkers.end(),
                       [&](const char* marker) { return text.find(marker) != std::string::npos; });
}

namespace {

// An XML file's bytes as text: UTF-8 when they are well-formed UTF-8, else Windows-1252.
std::string XMLFileText(std::string bytes) {
    // The bytes decide, not the encoding named in the XML declaration. A lone 0xFC, as in a
    // Windows-1252 "Müller", is not valid UTF-8 and leads to the conversion.
    return base::IsWellFormedUTF8(bytes) ? bytes : base::AnsiToUTF8(bytes);
}

}  // namespace

bool TEInvoiceTest::TestForEInvoice(const std::string& fileName) {
    const std::string extension = LowerExtension(fileName);
    std::string text;
    if (extension == ".pdf") {
        text = GetXMLFromPDF(fileName);
    } else if (extension == ".xml") {
        text = XMLFileText(ReadFileBytes(fileName));
    } else {
        // Leaves before the file is opened, so a missing file with another extension gives false
        // and no exception.
        return false;
    }
    return IsCIIInvoiceText(text);
}

bool TEInvoiceTest::TestForEInvoice(base::TMemoryStream& MimeData) {
    const mail::TEMailAttachmentsParser parser(MimeData.Bytes());
    for (const auto& attachment : parser.GetAttachments({".pdf", ".xml"})) {
        // The filter lets through two extensions only, so whatever is not a PDF here is an XML
        // file.
        const bool pdf = LowerExtension(attachment.FileName) == ".pdf";
        if (IsCIIInvoiceText(pdf ? GetXMLFromPDFBytes(attachment.Content) : XMLFileText(attachment.Content)))
            return true;
    }
    return false;
}

bool TEInvoiceTest::TestForEInvoiceMimeText(const std::string& Msg) {
    // The stream overload takes a non-const reference, so it needs a named object.
    base::TMemoryStream data(Msg);
    return TestForEInvoice(data);
}

bool TEInvoiceTest::TestForEInvoiceForIdMessage(const mail::TMailMessage& Msg) {
    return TestForEInvoiceMimeText(Msg.Compose());
}

}  // namespace kv::host
