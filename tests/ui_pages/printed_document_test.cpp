// A printed invoice that runs onto a second page, as the program prints it: every page names the
// document and its page, no page holds only the footer or a greeting torn from its letter, the
// information block and the footer stay inside the margins, and a foreign address ends with its
// country in German capitals.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include "base/base64.h"
#include "tests/ui_pages/page_session.h"

namespace kv::test {
namespace {

using nlohmann::json;

// pdftotext ends a page with a form feed, so the text is cut there. A piece of nothing but spaces
// and newlines is dropped, so the count is of pages that show text; a page with just a footer
// still counts, which is why the caller also asks PageBody.
std::vector<std::string> Pages(const std::string& text) {
    std::vector<std::string> pages;
    std::stringstream in(text);
    for (std::string page; std::getline(in, page, '\f');)
        if (page.find_first_not_of(" \n") != std::string::npos) pages.push_back(page);
    return pages;
}

// The lines of a page that are neither the footer nor the page line.
std::string PageBody(const std::string& page) {
    std::stringstream in(page);
    std::string body;
    for (std::string line; std::getline(in, line);) {
        // "Seite " marks the page line; the other marks are pieces of the seller's details that
        // the first test stores. The -layout text sets neighbouring columns side by side on one
        // line, so a single mark drops the whole line.
        bool footer = line.find("Seite ") != std::string::npos;
        for (const char* mark : {"Telefon 040", "Hafenstra", "IBAN ", "BIC ", "20457 Hamburg", "hamburg.example", "www."})
            footer = footer || line.find(mark) != std::string::npos;
        // Lines of spaces are left out too, so an empty result means that the page holds no text
        // besides footer and page line.
        if (!footer && line.find_first_not_of(' ') != std::string::npos) body += line + "\n";
    }
    return body;
}

// Stores a seller and an invoice in the project file, opens its print view, measures the text in
// the browser and then reads the text of the printed PDF. The rows must be stored before Open,
// since the page is built from them, and ID=1 counts on the document being the first one in a
// fresh project.
TEST(PrintedDocument, ALongInvoiceNumbersEveryPageAndKeepsItsLayoutInsideTheMargins) {
    TPageSession session;
    session.ExecSql(
        "INSERT INTO SellerSettings (CompanyName, CompanyStreet, CompanyPostcode, CompanyCity, CompanyPhone, CompanyEmailAdd, "
        "CompanyContactEmailAdd, CompanyContactPersonFirstName, CompanyContactPersonLastName, CompanyIBAN, CompanyBIC, "
        "CompanyBankAccountName, CompanyVA, CompanyFC, CompanyWebsite) VALUES ('Werkstatt Sommer GmbH', 'Hafenstra&szlig;e 12', "
        "'20457', 'Hamburg', '040 1234567', 'buchhaltung@werkstatt-sommer-hamburg.example', "
        "'anna.sommer-lichtenberg@werkstatt-sommer-hamburg.example', 'Anna', 'Sommer', 'DE02120300000000202051', "
        "'BYLADEM1001', 'Werkstatt Sommer GmbH', 'DE123456789', '22/815/08151', 'www.werkstatt-sommer.example')");
    // A list of key and value pairs becomes a JSON object, and json::array keeps the outer level
    // an array with that one object in it. The country is stored as the code AT, while the
    // printout is expected to spell it out.
    const json buyer = json::array({{{"BuyerName", "Bäckerei Köhler GmbH"}, {"BuyerStreet", "Mariahilfer Straße 1"},
                                     {"BuyerPostcode", "1060"}, {"BuyerCity", "Wien"}, {"BuyerCountry", "AT"},
                                     {"BuyerId", "K-1001"}, {"BuyerTaxRegid", "ATU12345678"}}});
    // Inside the raw string \n stays a JSON escape, so the parsed description of the last position
    // has two lines. Two tax rates, 19 and 7, occur among the positions.
    json positions = json::parse(R"([
        {"ProductName":"Beratung","ProductDescription":"Analyse der Abläufe vor Ort","Quantity":"4","UnitCode":"HUR","Price":"95","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19","ProductId":"P-1"},
        {"ProductName":"Wartung","Quantity":"2","UnitCode":"HUR","Price":"80","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19"},
        {"ProductName":"Versandkarton","Quantity":"7","UnitCode":"H87","Price":"0.33","TaxName":"VAT7","TaxCategory":"S","TaxRate":"7"},
        {"ProductName":"Heizungsinstallation","ProductDescription":"Montage und Inbetriebnahme\nEinweisung","Quantity":"1","UnitCode":"H87","Price":"1250","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19"}])");
    // Four positions fit on one page; eight do not.
    for (std::size_t i = 0; i < 4; ++i) positions.push_back(positions[i]);
    // ChargeIndicator gives the direction: false takes the 50 off as a discount, true in the
    // shipping entry below adds 4.90.
    const json allowances = json::parse(R"([{"ChargeIndicator":"false","Reason":"Rabatt","Amount":"50","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19","ReasonCode":"95"}])");
    const json shipping = json::parse(R"([{"ChargeIndicator":"true","Reason":"Versandkosten","Amount":"4.90","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19","ReasonCode":"FC"}])");
    const json data = json::array({{{"DocumentPaymentTerms", "Zahlbar innerhalb von 30 Tagen ohne Abzug."}}});
    // The JSON columns hold Base64, which has no quote character, so the texts can be joined into
    // the SQL literals without escaping. The test adds no buyer with ID 1; the printed name and
    // address come from DocumentBuyersData.
    session.ExecSql("INSERT INTO Documents (DocumentType, DocumentState, DocumentNumber, DocumentDate, DocumentDueDate, "
                    "DocumentBuyersID, DocumentBuyersData, DocumentData, DocumentPositions, DocumentAllowanceCharge, "
                    "DocumentLogisticsServiceCharge, DocumentNote, DocumentCurrency) VALUES ('Invoice', 'Open', 'RE-2026-0042', "
                    "'2026-10-01', '2026-10-31', 1, '" + base::Base64Encode(buyer.dump()) + "', '" + base::Base64Encode(data.dump()) +
                    "', '" + base::Base64Encode(positions.dump()) + "', '" + base::Base64Encode(allowances.dump()) + "', '" +
                    base::Base64Encode(shipping.dump()) + "', 'Vielen Dank f&uuml;r die gute Zusammenarbeit.', 'EUR')");
    ASSERT_TRUE(session.Open("/showdocument.php?ID=1&type=PDF"));
    // Four positions and their four copies make eight rows. Measuring or printing before they are
    // all there would judge an unfinished layout.
    session.WaitFor("$('#positionRows tr').length === 8");
    session.Screenshot("document-two-pages");

    // On the page: the information block and the footer end at the right margin (190 mm).
    const std::string rightEdges = session.Eval(
        "(function(){ var mm = 96 / 25.4, left = document.body.getBoundingClientRect().left;"
        " function right(e) { return (e.getBoundingClientRect().right - left) / mm; }"
        " var widest = 0; document.querySelectorAll('#infoBlock td, #infoBlock th, .pagefooter > div > div').forEach(function(e) {"
        "  var r = document.createRange(); r.selectNodeContents(e);"
        "  Array.from(r.getClientRects()).forEach(function(b) { widest = Math.max(widest, (b.right - left) / mm); }); });"
        " return String(widest <= 190.5) + ' ' + widest.toFixed(1); })()");
    // The script measures the text itself through ranges, so text that runs out of its cell counts
    // as well. At 96 / 25.4 pixels per mm the limit of 190.5 mm is 720 pixels, half a millimetre
    // of tolerance. It returns the verdict and the widest edge: "true 187.3" passes, while "false
    // 195.2" gives "fals" and fails.
    EXPECT_EQ(rightEdges.substr(0, 4), "true") << "rightmost text ends at " << rightEdges.substr(5) << " mm";

    const std::string pdf = session.PrintPdf();
    // Saved before the checks, so the PDF and its pictures are there to look at when one of them
    // fails.
    session.SavePdf("invoice-two-pages", pdf);
    const std::vector<std::string> pages = Pages(PdfText(pdf));
    // Must be an ASSERT: the lines below index both pages.
    ASSERT_EQ(pages.size(), 2u) << PdfText(pdf);
    EXPECT_NE(pages[0].find("Rechnung RE-2026-0042 · Seite 1 von 2"), std::string::npos) << pages[0];
    EXPECT_NE(pages[1].find("Rechnung RE-2026-0042 · Seite 2 von 2"), std::string::npos) << pages[1];
    for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_NE(PageBody(pages[i]), "") << "page " << i + 1 << " holds only the footer";
    // The greeting and the signature stay together.
    for (const std::string& page : pages) {
        // The search runs on the body and starts at the greeting, so neither the company name
        // higher up nor one in a dropped footer line can pass for the signature.
        const std::string body = PageBody(page);
        const std::size_t greeting = body.find("Mit freundlichen Grüßen");
        if (greeting != std::string::npos) {
            EXPECT_NE(body.find("Werkstatt Sommer GmbH", greeting), std::string::npos) << page;
        }
    }
    // DIN 5008: the foreign address ends with the country in German capitals.
    const std::string address = pages[0].substr(pages[0].find("Bäckerei Köhler GmbH"));
    EXPECT_LT(address.find("1060 Wien"), address.find("ÖSTERREICH")) << address;
    // The stored code must not stand alone on a line in place of the country's name.
    EXPECT_EQ(pages[0].find("\nAT\n"), std::string::npos);
    // The IBAN is stored without spaces and expected in groups of four, its 22 characters ending
    // in a group of two. A line break inside it would make the search fail.
    EXPECT_NE(pages[0].find("IBAN DE02 1203 0000 0000 2020 51"), std::string::npos) << "the IBAN stays on one line";
}

// The pieces of the information block's e-mail address as the printed PDF's lines hold them: the
// rest of the line that names it, then the last word of each following line until the address is whole.
std::vector<std::string> PrintedMailPieces(const std::string& pageText, const std::string& address) {
    std::vector<std::string> pieces;
    std::stringstream in(pageText);
    std::string joined;
    for (std::string line; std::getline(in, line);) {
        const std::size_t label = line.find("E-Mail");
        // Skips everything above the label. Once a piece is found the label no longer matters, so
        // a later "E-Mail" on the page does not start over.
        if (pieces.empty() && label == std::string::npos) continue;
        // The label is 6 characters long. Its position is used just while pieces is empty, and
        // then the check above has made sure that it was found.
        std::stringstream words(pieces.empty() ? line.substr(label + 6) : line);
        std::string word, last;
        while (words >> word) last = word;
        // A line without words ends the address. The pieces may then be incomplete, which the
        // caller notices by comparing the joined text.
        if (last.empty()) break;
        pieces.push_back(last);
        joined += last;
        // Compares lengths, not contents: "anna.schaefer@" (14) and "testbuero.de" (12) reach the
        // 26 characters of the address and end the loop. Whether the text is right is for the
        // caller to check.
        if (joined.size() >= address.size()) break;
    }
    return pieces;
}

TEST(PrintedDocument, AnEMailAddressInTheInformationBlockBreaksAfterItsAtOrADotNeverInsideAWord) {
    struct TCase {
        std::string Address;
        std::string BreaksAfter;  // the characters a line of it may end with
    };
    // A piece between the @ and the dots that alone is longer than the cell breaks at its hyphens.
    const TCase cases[] = {{"anna.schaefer@testbuero.de", "@."},
                           {"buchhaltung.nordost@grafikwerkstatt-pfeiffer.example", "@."},
                           {"rechnungseingang-sachsen-anhalt@ingenieurbuero-lichtenberg.example", "@.-"},
                           {"post@kurz.de", ""}};
    for (const auto& [address, breaksAfter] : cases) {
        SCOPED_TRACE(address);
        // A new session per address gives each case its own project, so the document is again
        // opened as ID 1 and no seller of an earlier case remains.
        TPageSession session;
        session.ExecSql("INSERT INTO SellerSettings (CompanyName, CompanyContactEmailAdd, CompanyContactPersonFirstName, "
                        "CompanyContactPersonLastName) VALUES ('Testb&uuml;ro Sch&auml;fer', '" + address + "', 'Anna', 'Schäfer')");
        const json buyer = json::array({{{"BuyerName", "Stadtwerke Musterstadt GmbH"}, {"BuyerId", "K-10023"}}});
        const json positions = json::parse(R"([{"ProductName":"Beratung","Quantity":"1","UnitCode":"HUR","Price":"95","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19"}])");
        session.ExecSql("INSERT INTO Documents (DocumentType, DocumentState, DocumentNumber, DocumentDate, DocumentDueDate, "
                        "DocumentBuyersID, DocumentBuyersData, DocumentPositions, DocumentCurrency) VALUES ('Invoice', 'Open', "
                        "'RE-2026-0050', '2026-12-01', '2026-12-31', 1, '" + base::Base64Encode(buyer.dump()) + "', '" +
                        base::Base64Encode(positions.dump()) + "', 'EUR')");
        ASSERT_TRUE(session.Open("/showdocument.php?ID=1&type=PDF"));
        session.WaitFor("$('#positionRows tr').length === 1");
        const std::string pdf = session.PrintPdf();
        // The file is named after the part before the @, which differs between the cases, so no
        // case overwrites the PDF of another.
        session.SavePdf("infoblock-mail-" + address.substr(0, address.find('@')), pdf);
        const std::vector<std::string> pieces = PrintedMailPieces(PdfText(pdf), address);
        std::string joined;
        for (const std::string& piece : pieces) joined += piece;
        // Nothing may be lost or added at a break, such as an extra hyphen. The checks below mean
        // something only for the whole address, hence the ASSERT, which also ends the remaining
        // cases.
        ASSERT_EQ(joined, address) << PdfText(pdf);
        // The last piece ends the address rather than a broken line, so it is left out. Writing i
        // + 1 < size() avoids the wrap-around that size() - 1 would have on an empty list.
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
            EXPECT_NE(breaksAfter.find(pieces[i].back()), std::string::npos) << "broken after \"" << pieces[i] << "\"";
        EXPECT_EQ(pieces.size() > 1, !breaksAfter.empty()) << "an address breaks only when it is too long for its line";
    }
}

}  // namespace
}  // namespace kv::test
