// Tests of reading e-invoices of the EN 16931 family from CII files and hybrid PDFs.
#include "host/einvoice/einvoice_reader.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <utility>
#include <vector>

#include "appdata/base64.h"
#include "base/exceptions.h"
#include "mail/mime_attachments.h"
#include "mail/mime_message.h"
#include "tests/support/temp_dir.h"

namespace kv::host {
namespace {

// Checks TEInvoiceTest and the mail attachment parser against inputs built in memory: PDFs made
// with libqpdf and mails written as raw MIME text. kInvoice is the one complete invoice and
// travels as embedded file, file on disk and mail attachment. For a hybrid PDF, FxElements makes
// the description, Xmp wraps it into a packet and PdfWith joins packet and files. For a mail,
// Base64Lines or QuotedPrintable encodes a body and ReceivedMail sets the parts around it. The
// invoice mixes LF with one CR LF and holds a two-line note and an umlaut, so altered bytes show
// up.
const std::string kInvoice =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\"\n"
    "    "
    "xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\">\r\n"
    "  <rsm:ExchangedDocumentContext>\n    <ram:GuidelineSpecifiedDocumentContextParameter>\n"
    "      <ram:ID>urn:cen.eu:en16931:2017</ram:ID>\n    </ram:GuidelineSpecifiedDocumentContextParameter>\n"
    "  </rsm:ExchangedDocumentContext>\n  "
    "<rsm:ExchangedDocument><ram:ID>RE-1</ram:ID></rsm:ExchangedDocument>\n"
    "  <rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeSettlement>\n"
    "    <ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>\n"
    "    "
    "<ram:SpecifiedTradeSettlementHeaderMonetarySummation><ram:GrandTotalAmount>1.00</ram:GrandTotalAmount>"
    "</ram:SpecifiedTradeSettlementHeaderMonetarySummation>\n"
    "  </ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction>\n"
    "  <ram:Note>Zeile 1\nZeile 2 mit M\xC3\xBCller</ram:Note>\n"
    "</rsm:CrossIndustryInvoice>\n";

// Puts a PDF/A description without the Factur-X namespace in front, so the reader has to step on
// to the next sibling to find the one it needs. With an empty argument only that first description
// remains.
std::string Xmp(const std::string& description) {
    return "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
           "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
           "<rdf:Description rdf:about='' xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/' pdfaid:part='3' "
           "pdfaid:conformance='B'/>\n" +
           description + "\n</rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>";
}

// Writes the values as child elements and declares the prefix on the description, which is where
// PrefixOf looks for it. Type and level are inserted unchecked, so a test can pass values that
// must be refused.
std::string FxElements(const std::string& prefix, const std::string& type, const std::string& level) {
    return "<rdf:Description rdf:about='' xmlns:" + prefix +
           "='urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#'>"
           "<" +
           prefix + ":DocumentType>" + type + "</" + prefix + ":DocumentType><" + prefix +
           ":DocumentFileName>factur-x.xml</" + prefix + ":DocumentFileName><" + prefix +
           ":ConformanceLevel>" + level + "</" + prefix + ":ConformanceLevel></rdf:Description>";
}

// A small PDF with the given XMP metadata and embedded files, made with libqpdf.
std::string PdfWith(const std::string& xmp, const std::vector<std::pair<std::string, std::string>>& files) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle root = pdf.getRoot();
    // An empty packet leaves the catalog without a /Metadata entry, which is the "no metadata"
    // case.
    if (!xmp.empty()) {
        QPDFObjectHandle metadata = QPDFObjectHandle::newStream(&pdf, xmp);
        metadata.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
        metadata.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
        root.replaceKey("/Metadata", metadata);
    }
    QPDFEmbeddedFileDocumentHelper embedded(pdf);
    for (const auto& [name, data] : files) {
        auto stream = QPDFEFStreamObjectHelper::createEFStream(pdf, data);
        // The name serves both as the key in the embedded-files tree and as the file name in the
        // file specification.
        embedded.replaceEmbeddedFile(name, QPDFFileSpecObjectHelper::createFileSpec(pdf, name, stream));
    }
    QPDFWriter writer(pdf);
    // The memory target has to be set before write(), and the buffer can be fetched only after it.
    writer.setOutputMemory();
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    // The length is passed along because PDF data may contain zero bytes, at which a plain C
    // string would end.
    return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
}

TEST(EInvoiceTest, TheEmbeddedInvoiceIsFoundThroughTheFacturXDescription) {
    // No child elements here: both values must come from the attribute branch of FacturXProperty.
    const std::string attributes =
        "<rdf:Description rdf:about='' xmlns:fx='urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#' "
        "fx:DocumentType='INVOICE' fx:DocumentFileName='factur-x.xml' fx:Version='1.0' "
        "fx:ConformanceLevel='EN 16931'/>";
    // The namespace is declared on the children alone. The description still matches, since its
    // XML text includes them, but PrefixOf finds no xmlns attribute and has to fall back to "fx".
    const std::string noPrefix =
        "<rdf:Description rdf:about=''><fx:DocumentType "
        "xmlns:fx='urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#'>"
        "INVOICE</fx:DocumentType><fx:ConformanceLevel "
        "xmlns:fx='urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#'>"
        "EN 16931</fx:ConformanceLevel></rdf:Description>";
    const std::vector<std::pair<std::string, std::string>> invoice{{"factur-x.xml", kInvoice}};
    struct TCase {
        const char* What;
        std::string Pdf;
        bool Found;
    };
    // The refused cases mostly change one thing against an accepted one, such as the blank in the
    // level or the name of the embedded file, so a failure points at a single check.
    for (const TCase& c : std::vector<TCase>{
             {"values as attributes", PdfWith(Xmp(attributes), invoice), true},
             {"values as child elements", PdfWith(Xmp(FxElements("fx", "INVOICE", "EN 16931")), invoice),
              true},
             {"another prefix", PdfWith(Xmp(FxElements("zf", "INVOICE", "XRECHNUNG")), invoice), true},
             {"no xmlns attribute on the description: fx", PdfWith(Xmp(noPrefix), invoice), true},
             {"level in lower case", PdfWith(Xmp(FxElements("fx", "INVOICE", "en 16931")), invoice), true},
             {"credit note in mixed case", PdfWith(Xmp(FxElements("fx", "CreditNote", "BASIC WL")), invoice),
              true},
             {"capital file name",
              PdfWith(Xmp(FxElements("fx", "INVOICE", "EN 16931")), {{"FACTUR-X.XML", kInvoice}}), true},
             {"xrechnung.xml",
              PdfWith(Xmp(FxElements("fx", "INVOICE", "XRECHNUNG")), {{"xrechnung.xml", kInvoice}}), true},
             {"level without the blank", PdfWith(Xmp(FxElements("fx", "INVOICE", "EN16931")), invoice),
              false},
             {"unknown document type", PdfWith(Xmp(FxElements("fx", "ORDER", "EN 16931")), invoice), false},
             {"unrecognised file name",
              PdfWith(Xmp(FxElements("fx", "INVOICE", "EN 16931")), {{"invoice.xml", kInvoice}}), false},
             {"no embedded file", PdfWith(Xmp(FxElements("fx", "INVOICE", "EN 16931")), {}), false},
             {"no metadata", PdfWith("", invoice), false},
             {"no Factur-X description", PdfWith(Xmp(""), invoice), false},
             {"no PDF at all", "%PDF-1.7 nothing of a PDF", false},
         }) {
        // Comparing with the whole of kInvoice also proves that the embedded bytes come back
        // unchanged, its mixed line breaks included.
        EXPECT_EQ(TEInvoiceTest::GetXMLFromPDFBytes(c.Pdf), c.Found ? kInvoice : "") << c.What;
    }
}

TEST(EInvoiceTest, AMetadataPacketWithADoctypeIsNotRead) {
    // A DOCTYPE must stand before the root element, so the xpacket line is cut off and the new
    // prolog put in its place. The offset of "<x:xmpmeta" is taken from an empty packet, which is
    // valid because both packets begin with the same text. The description itself would be
    // accepted, so only the DOCTYPE can explain the empty result.
    const std::string xmp =
        "<?xml version='1.0'?><!DOCTYPE x:xmpmeta [<!ENTITY e SYSTEM 'file:///etc/passwd'>]>" +
        Xmp(FxElements("fx", "INVOICE", "EN 16931")).substr(Xmp("").find("<x:xmpmeta"));
    EXPECT_EQ(TEInvoiceTest::GetXMLFromPDFBytes(PdfWith(xmp, {{"factur-x.xml", kInvoice}})), "");
}

TEST(EInvoiceTest, CompactionDropsIndentationAndLineBreaksButKeepsTextAndGivesBadInputBack) {
    std::string compact = TEInvoiceTest::CompactXML(kInvoice);
    EXPECT_EQ(compact.find("\r\n"), std::string::npos);
    // A line break directly after a tag is layout and has to go, whereas the one between "Zeile 1"
    // and "Zeile 2" is content and must survive, as the check of the note below shows.
    EXPECT_EQ(compact.find(">\n"), std::string::npos) << compact;
    EXPECT_EQ(compact.find("  <"), std::string::npos);
    EXPECT_NE(compact.find("<ram:Note>Zeile 1\nZeile 2 mit M\xC3\xBCller</ram:Note>"), std::string::npos);
    // rfind with position 0 can match only at the very start, so this is a "starts with" test. It
    // also shows that nothing is left between the declaration and the root element.
    EXPECT_EQ(compact.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rsm:CrossIndustryInvoice", 0), 0u)
        << compact;
    EXPECT_EQ(TEInvoiceTest::CompactXML(""), "");
    // The tags do not match, so parsing fails and the input is handed back.
    EXPECT_EQ(TEInvoiceTest::CompactXML("<a><b></a>"), "<a><b></a>");
    const std::string entity = "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>\n<a>&x;</a>";
    // The text comes back with its DOCTYPE and the reference &x; as they were, so nothing was read
    // from the named file.
    EXPECT_EQ(TEInvoiceTest::CompactXML(entity), entity);
}

TEST(EInvoiceTest, FilesAreTestedByTheirExtension) {
    test::TTempDir dir;
    // The capitals here and in "hybrid.Pdf" show that the extension is compared without regard to
    // case.
    test::WriteWholeFile(dir / "invoice.XML", kInvoice);
    test::WriteWholeFile(dir / "hybrid.Pdf",
                         PdfWith(Xmp(FxElements("fx", "INVOICE", "EN 16931")), {{"factur-x.xml", kInvoice}}));
    // Same bytes as the accepted file; only the extension makes the difference.
    test::WriteWholeFile(dir / "invoice.txt", kInvoice);
    // Half of the text leaves the root element open, so it is no longer well-formed.
    test::WriteWholeFile(dir / "broken.xml", kInvoice.substr(0, kInvoice.size() / 2));
    std::string ansi = kInvoice;
    // The seven bytes are "Müller" with its two-byte ü in UTF-8; one byte, 0xFC, takes the place
    // of those two, which makes the file invalid as UTF-8.
    ansi.replace(ansi.find("M\xC3\xBCller"), 7, "M\xFCller");  // Windows-1252 bytes
    // Sixteen characters are exactly encoding="UTF-8" with its quotes. Without them the file makes
    // no claim about its encoding that its bytes would contradict.
    ansi.replace(ansi.find("encoding=\"UTF-8\""), 16, "");
    test::WriteWholeFile(dir / "ansi.xml", ansi);
    EXPECT_TRUE(TEInvoiceTest::TestForEInvoice((dir / "invoice.XML").string()));
    EXPECT_TRUE(TEInvoiceTest::TestForEInvoice((dir / "hybrid.Pdf").string()));
    EXPECT_TRUE(TEInvoiceTest::TestForEInvoice((dir / "ansi.xml").string()));
    EXPECT_FALSE(TEInvoiceTest::TestForEInvoice((dir / "invoice.txt").string()));
    EXPECT_FALSE(TEInvoiceTest::TestForEInvoice((dir / "broken.xml").string()));
    // Well-formed, but with one of the six markers only; all of them are required.
    EXPECT_FALSE(TEInvoiceTest::IsCIIInvoiceText("<a>rsm:CrossIndustryInvoice</a>"));
}

// A mail as another mail program writes it: a text with an HTML alternative, then the attachments;
// each attachment as (headers after Content-Type, body).
std::string ReceivedMail(const std::vector<std::pair<std::string, std::string>>& attachments) {
    // Two multiparts are nested: "innen" holds the text and its HTML alternative and is closed
    // before the first attachment, which then follows as a part of "aussen". Each level needs its
    // own boundary, or a parser could not tell where the inner one ends.
    std::string mail =
        "Return-Path: <buchhaltung@lieferant.example>\r\n"
        "From: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_GmbH?= <buchhaltung@lieferant.example>\r\n"
        "To: einkauf@kunde.example\r\nSubject: Ihre Rechnung\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"aussen\"\r\n\r\n"
        "This is a multi-part message in MIME format.\r\n--aussen\r\n"
        "Content-Type: multipart/alternative; boundary=\"innen\"\r\n\r\n"
        "--innen\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "Anbei die Rechnung, Gr=C3=BC=C3=9Fe\r\n--innen\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n"
        "<p>Anbei die Rechnung</p>\r\n--innen--\r\n";
    // The empty line ends the part's headers, and the CR LF after the body belongs to the boundary
    // that follows it.
    for (const auto& [headers, body] : attachments) mail += "--aussen\r\n" + headers + "\r\n\r\n" + body + "\r\n";
    return mail + "--aussen--\r\n";
}

std::string Base64Lines(const std::string& bytes) {
    std::string text = appdata::Base64EncodeString(bytes), lines;
    // MIME allows at most 76 characters in an encoded line; the last piece may be shorter.
    for (std::size_t i = 0; i < text.size(); i += 76) lines += text.substr(i, 76) + "\r\n";
    return lines;
}

// Encodes for a text part: LF becomes a real CR LF line break, printable ASCII and blanks stay,
// and everything else becomes "=" with two hex digits, "=" itself as "=3D". A CR counts as such a
// byte, so the CR LF in kInvoice is written as "=0D" followed by a line break.
std::string QuotedPrintable(const std::string& bytes) {
    static const char* hex = "0123456789ABCDEF";
    std::string text;
    std::size_t column = 0;
    // The bytes must be unsigned: with a signed char, 0xC3 would be negative and c >> 4 would
    // index before the hex table.
    for (unsigned char c : bytes) {
        std::string piece = c == '\n' ? std::string("\r\n")
                            : (c >= 33 && c <= 126 && c != '=') || c == ' '
                                ? std::string(1, static_cast<char>(c))
                                : std::string{'=', hex[c >> 4], hex[c & 15]};
        // A soft break comes before a piece that would pass column 73, so a line has at most 73
        // characters plus the "=", within the limit of 76. At column 71 the piece "=C3" would
        // reach 74 and moves whole to the next line; an escape is never split.
        if (c != '\n' && column + piece.size() > 73) {
            text += "=\r\n";
            column = 0;
        }
        text += piece;
        // After a hard break the count starts again at zero; otherwise it grows by one or three.
        column = c == '\n' ? 0 : column + piece.size();
    }
    return text;
}

TEST(EInvoiceMime, AttachmentsAreListedDecodedInTheMessagesOrder) {
    const std::string hybrid =
        PdfWith(Xmp(FxElements("fx", "INVOICE", "EN 16931")), {{"factur-x.xml", kInvoice}});
    // Three parts with different tasks: an image that the filter must leave out, a PDF whose name
    // has a blank and capitals, and an XML file named only through the percent-encoded filename*
    // form in a folded header line.
    const std::string mail = ReceivedMail(
        {{"Content-Type: image/png; name=\"logo.png\"\r\nContent-Transfer-Encoding: base64", Base64Lines("\x89PNG")},
         {"Content-Type: application/pdf; name=\"RE 1.PDF\"\r\nContent-Disposition: attachment; "
          "filename=\"RE 1.PDF\"\r\nContent-Transfer-Encoding: base64",
          Base64Lines(hybrid)},
         {"Content-Type: text/xml; charset=UTF-8\r\nContent-Disposition: attachment;\r\n "
          "filename*=UTF-8''Rechnung%20M%C3%BCller.Xml\r\nContent-Transfer-Encoding: quoted-printable",
          QuotedPrintable(kInvoice)}});
    const mail::TEMailAttachmentsParser parser(mail);
    // The filter mixes cases on purpose: ".pdf" has to find "RE 1.PDF" and ".XML" has to find the
    // name ending in ".Xml".
    const auto found = parser.GetAttachments({".pdf", ".XML"});
    // An ASSERT, because the lines below index into the list and must not run when it is shorter.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].FileName, "RE 1.PDF");
    EXPECT_EQ(found[0].Content, hybrid);
    EXPECT_EQ(found[1].FileName, "Rechnung M\xC3\xBCller.Xml");
    // A text part's line breaks arrive as CR LF, as MIME writes them.
    std::string canonical;
    // Mirrors QuotedPrintable: each LF turns into CR LF, so the CR LF already in kInvoice is
    // expected as CR CR LF.
    for (char c : kInvoice) canonical += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(found[1].Content, canonical);
    // The image was there all along and was merely filtered out above; at(0) throws, and so fails
    // the test, when nothing is found.
    EXPECT_EQ(parser.GetAttachments({".png"}).at(0).Content, "\x89PNG");
    EXPECT_TRUE(parser.GetAttachments({".txt"}).empty());
    // An empty text is refused by the constructor, before any attachment is asked for.
    EXPECT_THROW(mail::TEMailAttachmentsParser(""), base::Exception);
}

TEST(EInvoiceMime, AMessageCarriesAnInvoiceWhenOneOfItsPDFOrXMLAttachmentsIsOne) {
    const std::string hybrid =
        PdfWith(Xmp(FxElements("fx", "INVOICE", "EN 16931")), {{"factur-x.xml", kInvoice}});
    const std::string plainPdf = PdfWith("", {});
    // Well-formed XML without a CII marker, so it passes the parser and fails on the markers.
    const std::string order = "<?xml version=\"1.0\"?><Bestellung><Nr>4711</Nr></Bestellung>";
    // Gives the file name only as the name parameter of Content-Type, with no Content-Disposition,
    // so these cases depend on that parameter being read as the file name.
    auto part = [](const std::string& type, const std::string& name, const std::string& bytes) {
        return std::pair<std::string, std::string>{
            "Content-Type: " + type + "; name=\"" + name + "\"\r\nContent-Transfer-Encoding: base64", Base64Lines(bytes)};
    };
    struct TCase {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Attachments;
        bool Invoice;
    };
    const std::vector<TCase> cases = {
        {"hybrid PDF named .PDF", {part("application/pdf", "RECHNUNG.PDF", hybrid)}, true},
        {"invoice XML after a PDF and an XML that are none",
         {part("application/pdf", "agb.pdf", plainPdf), part("text/xml", "bestellung.xml", order),
          part("application/xml", "rechnung.xml", kInvoice)},
         true},
        {"images only", {part("image/png", "logo.png", "\x89PNG"), part("image/jpeg", "foto.jpg", "\xFF\xD8")}, false},
        {"invoice under another extension", {part("text/plain", "rechnung.txt", kInvoice)}, false},
        {"PDF without invoice", {part("application/pdf", "agb.pdf", plainPdf)}, false},
        {"damaged PDF", {part("application/pdf", "kaputt.pdf", "%PDF-1.7 kaputt")}, false},
        {"invoice inside an attached mail",
         {{"Content-Type: message/rfc822; name=\"weitergeleitet.eml\"",
           ReceivedMail({part("application/xml", "rechnung.xml", kInvoice)})}},
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The trace above names the failing case, which the two booleans alone would not.
        EXPECT_EQ(TEInvoiceTest::TestForEInvoiceMimeText(ReceivedMail(c.Attachments)), c.Invoice);
    }

    // A mail the program composes, with the hybrid PDF attached; the stream is read whole.
    mail::TMailMessage composed;
    composed.From = {"Werkstatt Sommer", "info@werkstatt-sommer.example"};
    composed.To = {{"", "einkauf@kunde.example"}};
    composed.Subject = "Rechnung RE-1";
    composed.Body = "Anbei die Rechnung.";
    composed.Attachments = {{"Rechnung RE-1.pdf", hybrid}};
    EXPECT_TRUE(TEInvoiceTest::TestForEInvoiceForIdMessage(composed));
    base::TMemoryStream stream(composed.Compose());
    // With the position at the end, a reader that started from it would see no data; the check
    // passes only when the whole stream is taken.
    stream.Seek(0, base::TSeekOrigin::soEnd);
    EXPECT_TRUE(TEInvoiceTest::TestForEInvoice(stream));
    // The mail is otherwise the same, so the attachment alone made the difference.
    composed.Attachments.clear();
    EXPECT_FALSE(TEInvoiceTest::TestForEInvoiceForIdMessage(composed));
}

}  // namespace
}  // namespace kv::host
