// Prints documents of a real project with the built kv-pdf tool, on the laid-out UI folder, and
// reads the PDFs back as a reader does (pdftotext, pdfinfo).

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

// All whitespace runs as one blank, so a sentence reads the same wherever its lines break.
std::string Flat(const std::string& text) {
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

class KvPdf : public ::testing::Test {
protected:
    KvPdf() {
        const TToolRun init = kv::test::RunTool(KV_REQUEST_TOOL, "'" + FProject + "' GET /init.php");
        EXPECT_EQ(init.ExitCode, 0) << init.Output;
        Sql("INSERT INTO SellerSettings (CompanyName, CompanyStreet, CompanyPostcode, CompanyCity, CompanyPhone, "
            "CompanyEmailAdd, CompanyContactPersonFirstName, CompanyContactPersonLastName, CompanyIBAN, CompanyBIC, "
            "CompanyBankAccountName, CompanyVA, CompanyFC) VALUES ('Werkstatt Sommer GmbH', 'Hafenstra&szlig;e 12', "
            "'20457', 'Hamburg', '040 1234567', 'buchhaltung@werkstatt-sommer.example', 'Anna', 'Sommer', "
            "'DE02120300000000202051', 'BYLADEM1001', 'Werkstatt Sommer GmbH', 'DE123456789', '22/815/08151')");
        Sql("INSERT INTO Buyers (ID, BuyerName, BuyerStreet, BuyerPostcode, BuyerCity, BuyerCountry, BuyerId) VALUES "
            "(1, 'Kanzlei Berg', 'Markt 3', '24103', 'Kiel', 'DE', 'K-1001')");
    }

    // A new invoice of the buyer in the given state; returns its id.
    std::string AddInvoice(const std::string& state, const json& positions, const std::string& paid = "0") {
        const json buyer = json::array({{{"BuyerName", "Kanzlei Berg"}, {"BuyerStreet", "Markt 3"}, {"BuyerPostcode", "24103"},
                                         {"BuyerCity", "Kiel"}, {"BuyerCountry", "DE"}, {"BuyerId", "K-1001"}}});
        const json data = json::array({{{"DocumentPaymentTerms", "Zahlbar innerhalb von 14 Tagen ohne Abzug."}}});
        Sql("INSERT INTO Documents (DocumentType, DocumentState, DocumentNumber, DocumentDate, DocumentDueDate, "
            "DocumentBuyersID, DocumentBuyersData, DocumentData, DocumentPositions, DocumentTotalAmountPaid, DocumentCurrency) "
            "VALUES ('Invoice', '" + state + "', 'RE-2026-" + std::to_string(++FNumber) + "', '2026-10-01', '2026-10-15', 1, '" +
            kv::base::Base64Encode(buyer.dump()) + "', '" + kv::base::Base64Encode(data.dump()) + "', '" +
            kv::base::Base64Encode(positions.dump()) + "', " + paid + ", 'EUR')");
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
// sum of both, in its totals and in its payment request.
TEST_F(KvPdf, AReminderAsksForTheOpenAmountItsFeeAndTheirSum) {
    Sql("UPDATE DocumentReminders SET ReminderCharge = 10.50 WHERE ReminderLevel = 'Reminder1';"
        "UPDATE DocumentReminders SET ReminderCharge = 0.75 WHERE ReminderLevel = 'Reminder2';"
        "UPDATE DocumentReminders SET ReminderCharge = 0 WHERE ReminderLevel = 'Reminder'");
    struct TCase {
        const char *State, *Paid;
        std::vector<std::string> Shown, NotShown;
    } cases[] = {
        {"Reminder1", "0",
         {"1. Mahnung zur Rechnung Nr.", "Gesamtbetrag 754,80 EUR", "Mahngebühr 10,50 EUR", "Zu zahlender Betrag 765,30 EUR",
          "Bitte überweisen Sie den offenen Betrag von 754,80 EUR zuzüglich der Mahngebühr von 10,50 EUR, zusammen 765,30 EUR, "
          "innerhalb von 7 Tagen"},
         {"Bereits gezahlt"}},
        {"Reminder2", "100",
         {"2. Mahnung zur Rechnung Nr.", "Gesamtbetrag 754,80 EUR", "Bereits gezahlt -100,00 EUR", "Mahngebühr 0,75 EUR",
          "Zu zahlender Betrag 655,55 EUR",
          "den offenen Betrag von 654,80 EUR (bereits gezahlt: 100,00 EUR) zuzüglich der Mahngebühr von 0,75 EUR, zusammen "
          "655,55 EUR, innerhalb von 7 Tagen"},
         {}},
        {"Reminder", "0",
         {"Zahlungserinnerung zur Rechnung Nr.", "Gesamtbetrag 754,80 EUR",
          "Bitte überweisen Sie den offenen Betrag von 754,80 EUR innerhalb von 7 Tagen"},
         {"Mahngebühr", "Zu zahlender Betrag"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.State);
        const std::vector<std::string> pages = PrintedPages(AddInvoice(c.State, kFourPositions, c.Paid));
        std::string text;
        for (const std::string& page : pages) text += Flat(page);
        for (const std::string& part : c.Shown) EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        for (const std::string& part : c.NotShown) EXPECT_EQ(text.find(part), std::string::npos) << part << "\n" << text;
    }
}

}  // namespace
