// Prints documents of a real project with the built kv-pdf tool, on the laid-out UI folder, and
// reads the PDFs back as a reader does (pdftotext, pdfinfo).

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/base64.h"
#include "tests/support/sqlite_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"

namespace {

using nlohmann::json;
using kv::test::TToolRun;

// Four positions at 19 % and 7 %: 600,00 + 114,00 + 38,13 + 2,67 = 754,80 EUR.
const json kFourPositions = json::parse(R"([
    {"ProductName":"Bürostuhl Ergo","ProductDescription":"Synchronmechanik, Armlehnen verstellbar","Quantity":"2","UnitCode":"H87","Price":"249.90","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19","ProductId":"P-100"},
    {"ProductName":"Montage","ProductDescription":"Aufbau und Einweisung vor Ort","Quantity":"1","UnitCode":"HUR","Price":"60.20","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19","ProductId":"P-200"},
    {"ProductName":"Anfahrt","Quantity":"1","UnitCode":"H87","Price":"40","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19"},
    {"ProductName":"Fachbuch Ergonomie","Quantity":"3","UnitCode":"H87","Price":"12.71","TaxName":"VAT7","TaxCategory":"S","TaxRate":"7","ProductId":"P-300"}])");

// Four positions of three lines each (name, description, article number).
const json kThreeLinePositions = json::parse(R"([
    {"ProductName":"Installationsmaterial","ProductDescription":"Kabel, Dosen und Klemmen nach Aufmaß","Quantity":"1","UnitCode":"H87","Price":"184.50","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19","ProductId":"EL-1001"},
    {"ProductName":"Elektroinstallation","ProductDescription":"Arbeitszeit Meister vor Ort","Quantity":"6","UnitCode":"HUR","Price":"68","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19","ProductId":"EL-2002"},
    {"ProductName":"Prüfung nach DIN VDE 0100-600","ProductDescription":"Messprotokoll für alle Stromkreise","Quantity":"1","UnitCode":"H87","Price":"145","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19","ProductId":"EL-3003"},
    {"ProductName":"Fachbuch Elektrotechnik","ProductDescription":"Tabellenbuch, aktuelle Auflage","Quantity":"1","UnitCode":"H87","Price":"39.90","TaxName":"VAT7","TaxCategory":"S","TaxRate":"7","ProductId":"EL-4004"}])");

// All whitespace runs as one blank, so a sentence reads the same wherever its lines break.
std::string Flat(const std::string& text) {
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

// What a document holds besides its positions.
struct TExtras {
    std::string Paid = "0";
    json Allowances = json::array();
    json Shipping = json::array();
    std::string Note;
};

// An allowance and shipping beside the positions: two more rows of sums.
TExtras ThreeLineExtras() {
    TExtras extras;
    extras.Allowances = json::parse(R"([{"ChargeIndicator":"false","Reason":"Rabatt","Amount":"25","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19","ReasonCode":"95"}])");
    extras.Shipping = json::parse(R"([{"ChargeIndicator":"true","Reason":"Versandkosten","Amount":"6.90","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19","ReasonCode":"FC"}])");
    return extras;
}

class KvPdf : public ::testing::Test {
protected:
    KvPdf() {
        const TToolRun init = kv::test::RunTool(KV_REQUEST_TOOL, "'" + FProject + "' GET /init.php");
        EXPECT_EQ(init.ExitCode, 0) << init.Output;
        Sql("INSERT INTO SellerSettings (CompanyName, CompanyStreet, CompanyPostcode, CompanyCity, CompanyPhone, "
            "CompanyEmailAdd, CompanyContactEmailAdd, CompanyContactPersonFirstName, CompanyContactPersonLastName, "
            "CompanyIBAN, CompanyBIC, CompanyBankAccountName, CompanyVA, CompanyFC, CompanyWebsite) VALUES ("
            "'Werkstatt Sommer GmbH', 'Hafenstra&szlig;e 12', '20457', 'Hamburg', '040 1234567', "
            "'buchhaltung@werkstatt-sommer-hamburg.example', 'anna.sommer-lichtenberg@werkstatt-sommer-hamburg.example', "
            "'Anna', 'Sommer', 'DE02120300000000202051', 'BYLADEM1001', 'Werkstatt Sommer GmbH', 'DE123456789', "
            "'22/815/08151', 'www.werkstatt-sommer.example')");
        Sql("INSERT INTO Buyers (ID, BuyerName, BuyerStreet, BuyerPostcode, BuyerCity, BuyerCountry, BuyerId) VALUES "
            "(1, 'B&auml;ckerei K&ouml;hler GmbH', 'Mariahilfer Stra&szlig;e 1', '1060', 'Wien', 'AT', 'K-1001')");
    }

    // A new invoice of the buyer in the given state; returns its id.
    std::string AddInvoice(const std::string& state, const json& positions, const TExtras& extras = {}) {
        const json buyer = json::array({{{"BuyerName", "Bäckerei Köhler GmbH"}, {"BuyerStreet", "Mariahilfer Straße 1"},
                                         {"BuyerPostcode", "1060"}, {"BuyerCity", "Wien"}, {"BuyerCountry", "AT"},
                                         {"BuyerId", "K-1001"}, {"BuyerTaxRegid", "ATU12345678"}}});
        const json data = json::array({{{"DocumentPaymentTerms", "Zahlbar innerhalb von 14 Tagen ohne Abzug."}}});
        auto base64 = [](const json& value) { return kv::base::Base64Encode(value.dump()); };
        Sql("INSERT INTO Documents (DocumentType, DocumentState, DocumentNumber, DocumentDate, DocumentDueDate, "
            "DocumentBuyersID, DocumentBuyersData, DocumentData, DocumentPositions, DocumentAllowanceCharge, "
            "DocumentLogisticsServiceCharge, DocumentNote, DocumentTotalAmountPaid, DocumentCurrency) VALUES ('Invoice', '" +
            state + "', 'RE-2026-" + std::to_string(++FNumber) + "', '2026-10-01', '2026-10-15', 1, '" + base64(buyer) +
            "', '" + base64(data) + "', '" + base64(positions) + "', '" + base64(extras.Allowances) + "', '" +
            base64(extras.Shipping) + "', '" + extras.Note + "', " + extras.Paid + ", 'EUR')");
        return kv::test::SqlFirstValue(FProject, "SELECT MAX(ID) FROM Documents");
    }

    // The document printed by kv-pdf; its text page by page as pdftotext -layout reads it.
    std::vector<std::string> PrintedPages(const std::string& id) {
        const std::string pdf = (FDir / ("document-" + id + ".pdf")).string();
        const TToolRun print = kv::test::RunTool(KV_PDF_TOOL, "'" + FProject + "' " + id + " '" + pdf + "' --ui '" KV_WEB_FOLDER "'");
        EXPECT_EQ(print.ExitCode, 0) << print.Output;
        const TToolRun text = kv::test::RunTool("pdftotext", "-layout '" + pdf + "' -");
        std::vector<std::string> pages;
        std::stringstream in(text.Output);
        for (std::string page; std::getline(in, page, '\f');)
            if (page.find_first_not_of(" \n") != std::string::npos) pages.push_back(page);
        std::smatch count;
        const std::string info = kv::test::RunTool("pdfinfo", "'" + pdf + "'").Output;
        EXPECT_TRUE(std::regex_search(info, count, std::regex("Pages: +([0-9]+)")) && count[1] == std::to_string(pages.size()))
            << "every page holds text: " << info;
        return pages;
    }

    void Sql(const std::string& sql) { kv::test::ExecSql(FProject, sql); }

    kv::test::TTempDir FDir;
    std::string FProject = (FDir / "firma.kv").string();
    int FNumber = 0;
};

// A printed reminder asks for what its mail asks for: the open amount, the fee of its level and the
// sum of both, in its totals and in its payment request, within the days of its level ("Tage bis
// zur nächsten Stufe"), as a changed setting makes them.
TEST_F(KvPdf, AReminderAsksForTheOpenAmountItsFeeAndTheirSumWithinTheDaysOfItsLevel) {
    Sql("UPDATE DocumentReminders SET ReminderCharge = 10.50, ReminderDays = 14 WHERE ReminderLevel = 'Reminder1';"
        "UPDATE DocumentReminders SET ReminderCharge = 0.75, ReminderDays = 21 WHERE ReminderLevel = 'Reminder2';"
        "UPDATE DocumentReminders SET ReminderCharge = 0, ReminderDays = 5 WHERE ReminderLevel = 'Reminder';"
        "UPDATE DocumentReminders SET ReminderCharge = 0, ReminderDays = 0 WHERE ReminderLevel = 'Reminder3'");
    const std::string closing = " unter Angabe der Rechnungsnummer auf das unten genannte Konto. Sollten Sie inzwischen gezahlt "
                                "haben, betrachten Sie dieses Schreiben bitte als gegenstandslos.";
    struct TCase {
        const char *State, *Paid;
        std::vector<std::string> Shown, NotShown;
        std::string Request;
    } cases[] = {
        {"Reminder1", "0",
         {"1. Mahnung zur Rechnung Nr.", "Gesamtbetrag 754,80 EUR", "Mahngebühr 10,50 EUR", "Zu zahlender Betrag 765,30 EUR"},
         {"Bereits gezahlt"},
         "Bitte überweisen Sie den offenen Betrag von 754,80 EUR zuzüglich der Mahngebühr von 10,50 EUR, zusammen 765,30 EUR, "
         "innerhalb von 14 Tagen" + closing},
        {"Reminder2", "100",
         {"2. Mahnung zur Rechnung Nr.", "Gesamtbetrag 754,80 EUR", "Bereits gezahlt -100,00 EUR", "Mahngebühr 0,75 EUR",
          "Zu zahlender Betrag 655,55 EUR"},
         {},
         "Bitte überweisen Sie den offenen Betrag von 654,80 EUR (bereits gezahlt: 100,00 EUR) zuzüglich der Mahngebühr von "
         "0,75 EUR, zusammen 655,55 EUR, innerhalb von 21 Tagen" + closing},
        {"Reminder", "0",
         {"Zahlungserinnerung zur Rechnung Nr.", "Gesamtbetrag 754,80 EUR"},
         {"Mahngebühr", "Zu zahlender Betrag"},
         "Bitte überweisen Sie den offenen Betrag von 754,80 EUR innerhalb von 5 Tagen" + closing},
        {"Reminder3", "0",
         {"3. Mahnung zur Rechnung Nr.", "Gesamtbetrag 754,80 EUR"},
         {"Mahngebühr", "Zu zahlender Betrag"},
         "Bitte überweisen Sie den offenen Betrag von 754,80 EUR umgehend" + closing},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.State);
        TExtras extras;
        extras.Paid = c.Paid;
        const std::string id = AddInvoice(c.State, kFourPositions, extras);
        PrintedPages(id);
        // The pages above their footers, so a request that runs onto the next page reads as one.
        const std::string pdf = (FDir / ("document-" + id + ".pdf")).string();
        const std::string text = Flat(kv::test::RunTool("pdftotext", "-layout -x 0 -y 0 -W 595 -H 740 '" + pdf + "' -").Output);
        for (const std::string& part : c.Shown) EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        for (const std::string& part : c.NotShown) EXPECT_EQ(text.find(part), std::string::npos) << part << "\n" << text;
        // The payment request, whole: from its first word to the end of its paragraph.
        const std::size_t request = text.find("Bitte überweisen Sie");
        ASSERT_NE(request, std::string::npos) << text;
        const std::size_t end = text.find("gegenstandslos.", request);
        ASSERT_NE(end, std::string::npos) << text;
        EXPECT_EQ(text.substr(request, end + 15 - request), c.Request);
    }
}

// The positions, the payment request and the greeting of a four-position invoice fit on its first
// page above the footer: they are printed there, and a document of one page names no page.
TEST_F(KvPdf, AFourPositionInvoiceFitsOnOnePage) {
    const json positions = json::parse(R"([
        {"ProductName":"Beratung","ProductDescription":"Analyse der Abläufe vor Ort","Quantity":"4","UnitCode":"HUR","Price":"95","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19","ProductId":"P-1"},
        {"ProductName":"Wartung","Quantity":"2","UnitCode":"HUR","Price":"80","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19"},
        {"ProductName":"Versandkarton","Quantity":"7","UnitCode":"H87","Price":"0.33","TaxName":"VAT7","TaxCategory":"S","TaxRate":"7"},
        {"ProductName":"Heizungsinstallation","ProductDescription":"Montage und Inbetriebnahme\nEinweisung","Quantity":"1","UnitCode":"H87","Price":"1250","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19"}])");
    TExtras extras;
    extras.Allowances = json::parse(R"([{"ChargeIndicator":"false","Reason":"Rabatt","Amount":"50","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19","ReasonCode":"95"}])");
    extras.Shipping = json::parse(R"([{"ChargeIndicator":"true","Reason":"Versandkosten","Amount":"4.90","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19","ReasonCode":"FC"}])");
    extras.Note = "Vielen Dank f&uuml;r die gute Zusammenarbeit.";
    // A reminder of the same positions, with its fee and the sum to pay.
    const TExtras reminder;
    Sql("UPDATE DocumentReminders SET ReminderCharge = 10.50 WHERE ReminderLevel = 'Reminder1'");
    for (const auto& [state, documentExtras] : {std::pair{"Open", extras}, std::pair{"Reminder1", reminder}}) {
        SCOPED_TRACE(state);
        const std::vector<std::string> pages = PrintedPages(AddInvoice(state, positions, documentExtras));
        ASSERT_EQ(pages.size(), 1u) << (pages.size() > 1 ? pages[1] : "");
        const std::string page = Flat(pages[0]);
        for (const char* part : {"Heizungsinstallation", "Gesamtbetrag", "Bitte überweisen Sie", "Mit freundlichen Grüßen Werkstatt Sommer GmbH"})
            EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
        EXPECT_EQ(page.find("Seite"), std::string::npos) << page;
    }
}

// A project in which an older version stored a first number as an infinite real (400 nines once went
// in as one) still prints its documents, reminders too.
TEST_F(KvPdf, AProjectHoldingAnInfiniteFirstNumberStillPrints) {
    Sql("UPDATE SellerSettings SET CompanyFirstInvoiceNumber = 9e999, CompanyFirstOfferNumber = -9e999");
    const json positions = json::parse(
        R"([{"ProductName":"Wartung","Quantity":"2","UnitCode":"HUR","Price":"80","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19"}])");
    for (const char* state : {"Open", "Reminder1"}) {
        SCOPED_TRACE(state);
        const std::vector<std::string> pages = PrintedPages(AddInvoice(state, positions));
        ASSERT_EQ(pages.size(), 1u);
        const std::string page = Flat(pages[0]);
        for (const char* part : {"Wartung", "Gesamtbetrag", "Mit freundlichen Grüßen Werkstatt Sommer GmbH"})
            EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
    }
}

// The lines an address takes in the footer as pdftotext -layout reads the bottom of the page: from
// the line where it starts, the word at the same place of each line below, until it is whole.
std::vector<std::string> FooterAddressLines(const std::string& pdf, const std::string& address) {
    const std::string footer = kv::test::RunTool("pdftotext", "-layout -x 0 -y 740 -W 595 -H 102 '" + pdf + "' -").Output;
    std::vector<std::string> lines;
    std::string joined;
    std::size_t column = std::string::npos;
    std::stringstream in(footer);
    for (std::string line; joined.size() < address.size() && std::getline(in, line);) {
        if (column == std::string::npos) column = line.find(address.substr(0, 5));
        if (column == std::string::npos || column >= line.size()) continue;
        const std::size_t start = line.find_first_not_of(' ', column > 2 ? column - 2 : 0);
        if (start == std::string::npos || start > column + 2) break;
        const std::string word = line.substr(start, line.find(' ', start) - start);
        lines.push_back(word);
        joined += word;
    }
    EXPECT_EQ(joined, address) << footer;
    return lines;
}

// An address's lines end after its "@", a dot, or with the address.
void ExpectLinesEndAfterAtOrADot(const std::vector<std::string>& lines, const std::string& where) {
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(lines[i].ends_with('@') || lines[i].ends_with('.')) << where << " line " << i + 1 << ": " << lines[i];
}

// Four positions of three lines each (name, description, article number), an allowance and shipping,
// beside a long e-mail address in the information block and in the footer: the invoice stays on one
// page, the address takes at most two lines in the information block, and in both places it breaks
// only after its "@" or a dot.
TEST_F(KvPdf, FourPositionsOfThreeLinesAndALongMailAddressFitOnOnePage) {
    const std::string address = "buchhaltung.kontakt@elektro-aavik-partner.example";
    ASSERT_EQ(address.size(), 49u);
    Sql("UPDATE SellerSettings SET CompanyContactEmailAdd = '" + address + "', CompanyEmailAdd = '" + address + "'");
    for (const std::size_t count : {std::size_t{3}, std::size_t{4}}) {
        SCOPED_TRACE(std::to_string(count) + " positions");
        const json shown(kThreeLinePositions.begin(), kThreeLinePositions.begin() + static_cast<std::ptrdiff_t>(count));
        const std::string id = AddInvoice("Open", shown, ThreeLineExtras());
        const std::vector<std::string> pages = PrintedPages(id);
        ASSERT_EQ(pages.size(), 1u) << (pages.size() > 1 ? pages[1] : "");
        const std::string page = Flat(pages[0]);
        for (const std::string& part : {std::string("Bitte überweisen Sie"), std::string("Mit freundlichen Grüßen Werkstatt Sommer GmbH")})
            EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
        // The address's lines in the information block (125 to 200 mm from the left, 50 to 100 mm from
        // the top), as the reader sees them: the rest of the line that names it, then the lines below.
        const std::string pdf = (FDir / ("document-" + id + ".pdf")).string();
        const std::string block = kv::test::RunTool("pdftotext", "-layout -x 350 -y 140 -W 230 -H 145 '" + pdf + "' -").Output;
        const std::size_t label = block.find("E-Mail");
        ASSERT_NE(label, std::string::npos) << block;
        std::vector<std::string> lines;
        std::string joined;
        std::stringstream in(block.substr(label + 6));
        for (std::string line; joined.size() < address.size() && std::getline(in, line);) {
            std::stringstream words(line);
            std::string word, last;
            while (words >> word) last = word;
            lines.push_back(last);
            joined += last;
        }
        EXPECT_EQ(joined, address) << block;
        EXPECT_LE(lines.size(), 2u) << pages[0];
        ExpectLinesEndAfterAtOrADot(lines, "information block");
        const std::vector<std::string> footerLines = FooterAddressLines(pdf, address);
        ExpectLinesEndAfterAtOrADot(footerLines, "footer");
    }
}

// The reminder fee of each level, and 14 days to pay.
const char* const kFeesOfEveryLevel =
    "UPDATE DocumentReminders SET ReminderDays = 14, ReminderCharge = CASE ReminderLevel WHEN 'Reminder' THEN 2.5 "
    "WHEN 'Reminder1' THEN 5 WHEN 'Reminder2' THEN 10 WHEN 'Reminder3' THEN 15 ELSE 0 END";

// The payment request of a reminder letter with a fee and 14 days to pay, whole.
std::string ReminderRequest(const std::string& open, const std::string& fee, const std::string& due) {
    return "Bitte überweisen Sie den offenen Betrag von " + open + " zuzüglich der Mahngebühr von " + fee + " EUR, zusammen " + due +
           " EUR, innerhalb von 14 Tagen unter Angabe der Rechnungsnummer auf das unten genannte Konto. Sollten Sie inzwischen "
           "gezahlt haben, betrachten Sie dieses Schreiben bitte als gegenstandslos.";
}

// The invoice of four three-line positions prints on one page, and so does its letter at every
// reminder level with a fee, also after a part payment: the rows of the fee and of the sum to pay
// and the longer payment request stay with the greeting on that one page.
TEST_F(KvPdf, AOnePageInvoicesReminderLettersWithAFeePrintOnOnePageAtEveryLevel) {
    const std::string address = "buchhaltung.kontakt@elektro-aavik-partner.example";
    Sql("UPDATE SellerSettings SET CompanyContactEmailAdd = '" + address + "', CompanyEmailAdd = '" + address + "'");
    Sql(kFeesOfEveryLevel);
    struct TCase {
        const char *State, *Paid;
        std::vector<std::string> Rows;
        std::string Request;
    } cases[] = {
        {"Open", "0", {"Gesamtbetrag 898,78 EUR"}, "Bitte überweisen Sie den Betrag von 898,78 EUR bis zum 15.10.2026"},
        {"Reminder", "0", {"Mahngebühr 2,50 EUR", "Zu zahlender Betrag 901,28 EUR"}, ReminderRequest("898,78 EUR", "2,50", "901,28")},
        {"Reminder1", "0", {"Mahngebühr 5,00 EUR", "Zu zahlender Betrag 903,78 EUR"}, ReminderRequest("898,78 EUR", "5,00", "903,78")},
        {"Reminder2", "0", {"Mahngebühr 10,00 EUR", "Zu zahlender Betrag 908,78 EUR"}, ReminderRequest("898,78 EUR", "10,00", "908,78")},
        {"Reminder3", "0", {"Mahngebühr 15,00 EUR", "Zu zahlender Betrag 913,78 EUR"}, ReminderRequest("898,78 EUR", "15,00", "913,78")},
        {"Reminder3", "98.78",
         {"Bereits gezahlt -98,78 EUR", "Mahngebühr 15,00 EUR", "Zu zahlender Betrag 815,00 EUR"},
         ReminderRequest("800,00 EUR (bereits gezahlt: 98,78 EUR)", "15,00", "815,00")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.State) + ", paid " + c.Paid);
        TExtras extras = ThreeLineExtras();
        extras.Paid = c.Paid;
        const std::vector<std::string> pages = PrintedPages(AddInvoice(c.State, kThreeLinePositions, extras));
        ASSERT_EQ(pages.size(), 1u) << (pages.size() > 1 ? pages[1] : "");
        const std::string page = Flat(pages[0]);
        for (const std::string& row : c.Rows) EXPECT_NE(page.find(row), std::string::npos) << row << "\n" << page;
        EXPECT_NE(page.find(c.Request), std::string::npos) << page;
        EXPECT_NE(page.find("Mit freundlichen Grüßen Werkstatt Sommer GmbH"), std::string::npos) << page;
    }
}

// A reminder letter that runs onto more pages breaks between its positions or before its sums: its
// last page holds the sums, the whole payment request and the greeting, and no page before it any
// of them. From nine to sixteen positions of one line the letter grows from one page to two, so the
// first page's end meets the greeting, the payment request and the sums in turn.
TEST_F(KvPdf, AReminderOfTwelvePositionsKeepsItsSumsRequestAndGreetingTogetherOnItsLastPage) {
    Sql(kFeesOfEveryLevel);
    for (std::size_t count = 9; count <= 16; ++count) {
        SCOPED_TRACE(std::to_string(count) + " positions");
        json positions = json::array();
        for (std::size_t i = 0; i < count; ++i) {
            json position = kThreeLinePositions[i % kThreeLinePositions.size()];
            position.erase("ProductDescription");
            position.erase("ProductId");
            positions.push_back(position);
        }
        const std::vector<std::string> pages = PrintedPages(AddInvoice("Reminder3", positions));
        ASSERT_GE(pages.size(), count >= 12 ? 2u : 1u);
        const std::string last = Flat(pages.back());
        for (const char* part : {"Summe Positionen netto", "Gesamtbetrag", "Mahngebühr 15,00 EUR", "Zu zahlender Betrag", "Bitte überweisen Sie",
                                 "gegenstandslos. Mit freundlichen Grüßen Werkstatt Sommer GmbH"})
            EXPECT_NE(last.find(part), std::string::npos) << part << "\n" << last;
        if (count == 12)
            EXPECT_NE(last.find(ReminderRequest("2.760,96 EUR", "15,00", "2.775,96")), std::string::npos) << last;
        for (std::size_t page = 0; page + 1 < pages.size(); ++page)
            for (const char* part : {"Summe Positionen", "Gesamtbetrag", "Mahngebühr", "Bitte überweisen", "gegenstandslos", "Mit freundlichen"})
                EXPECT_EQ(Flat(pages[page]).find(part), std::string::npos) << part << " on page " << page + 1 << ":\n" << pages[page];
    }
}

// Every page of a document that runs onto more pages names the document and the page, the first
// page included.
TEST_F(KvPdf, EveryPageOfALongerDocumentNamesItsPage) {
    for (const std::size_t count : {std::size_t{10}, std::size_t{30}}) {
        json positions = json::array();
        for (std::size_t i = 0; i < count; ++i) {
            json position = kFourPositions[i % kFourPositions.size()];
            position["ProductName"] = "Position " + std::to_string(i + 1);
            positions.push_back(position);
        }
        const std::string id = AddInvoice("Open", positions);
        const std::vector<std::string> pages = PrintedPages(id);
        ASSERT_GE(pages.size(), 2u) << count << " positions";
        for (std::size_t page = 0; page < pages.size(); ++page)
            EXPECT_NE(Flat(pages[page]).find("Rechnung RE-2026-" + std::to_string(FNumber) + " · Seite " + std::to_string(page + 1) +
                                             " von " + std::to_string(pages.size())),
                      std::string::npos)
                << count << " positions, page " << page + 1 << ":\n" << pages[page];
        EXPECT_NE(Flat(pages.back()).find("Mit freundlichen Grüßen Werkstatt Sommer GmbH"), std::string::npos) << pages.back();
    }
}

// Without "--ui" the tool prints from the build's laid-out UI folder, which holds the pages'
// libraries: the invoice comes out with its text.
TEST_F(KvPdf, WithoutAUIFolderTheBuildsPagesPrintTheDocument) {
    const std::string id = AddInvoice("Open", kFourPositions);
    const std::string pdf = (FDir / "ohne-ui.pdf").string();
    const TToolRun print = kv::test::RunTool(KV_PDF_TOOL, "'" + FProject + "' " + id + " '" + pdf + "'");
    ASSERT_EQ(print.ExitCode, 0) << print.Errors;
    const std::string text = Flat(kv::test::RunTool("pdftotext", "'" + pdf + "' -").Output);
    for (const char* part : {"Rechnung Nr. RE-2026-1", "Bäckerei Köhler GmbH", "Bürostuhl Ergo", "754,80"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

// A page drawn without one of its files, or with a script that fails while it is drawn, is no
// document to hand out: the tool names what went wrong, ends with status 1 and writes no file.
TEST_F(KvPdf, APageDrawnWithoutItsFileOrWithAFailingScriptGivesNoPDF) {
    namespace fs = std::filesystem;
    const std::string id = AddInvoice("Open", kFourPositions);
    const std::string refused = "kv-pdf: Das Dokument " + id + " kann nicht als PDF gedruckt werden. ";
    // A script that calls a function no script defines, on the page's last line but one.
    std::size_t failingLine = 0;
    const auto failingScript = [&failingLine](const fs::path& ui) {
        std::string page = kv::test::ReadWholeFile(ui / "document_template.html");
        const std::size_t end = page.find("</body>");
        page.replace(end, 7, "<script>KvDrawSeal();</script>\n</body>");
        failingLine = static_cast<std::size_t>(std::count(page.begin(), page.begin() + end, '\n')) + 1;
        kv::test::WriteWholeFile(ui / "document_template.html", page);
    };
    struct TCase {
        const char* Name;
        std::function<void(const fs::path& ui)> Break;
        std::string Message;
    } cases[] = {
        {"a script file is missing", [](const fs::path& ui) { fs::remove(ui / "js" / "decimal.js"); },
         refused + "Die Seite verlangt die Datei \"js/decimal.js\", die im UI-Ordner fehlt.\n"},
        {"a script fails", failingScript, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        kv::test::TTempDir copy;
        const fs::path ui = copy / "kv_web";
        fs::copy(KV_WEB_FOLDER, ui, fs::copy_options::recursive);
        c.Break(ui);
        const fs::path pdf = FDir / "kaputt.pdf";
        const TToolRun print =
            kv::test::RunTool(KV_PDF_TOOL, "'" + FProject + "' " + id + " '" + pdf.string() + "' --ui '" + ui.string() + "'");
        EXPECT_EQ(print.ExitCode, 1);
        const std::string message =
            !c.Message.empty() ? c.Message
                               : refused + "Beim Aufbau der Seite ist ein Skriptfehler aufgetreten: ReferenceError: "
                                           "KvDrawSeal is not defined (showdocument.php, Zeile " +
                                     std::to_string(failingLine) + ")\n";
        EXPECT_EQ(print.Errors, message);
        EXPECT_FALSE(fs::exists(pdf));
        EXPECT_FALSE(fs::exists(pdf.string() + ".part"));
    }
}

}  // namespace
