// A small business (section 19 UStG) without VAT identifier: it enters its exempt tax with the legal
// ground on the settings page, writes an invoice with it and finds that ground on the position, on
// the printed document and in the e-invoice, which passes the official rules. Mouse and keyboard
// only; the project file, the printed text and the e-invoice are checked.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "base/base64.h"
#include "host/einvoice/einvoice_creation.h"
#include "tests/einvoice/einvoice_kit.h"
#include "tests/ui_pages/page_session.h"

namespace kv::test {
namespace {

using nlohmann::json;

const std::string kGround = "Kleinunternehmer gem\xC3\xA4\xC3\x9F \xC2\xA7 19 UStG";

TEST(SmallBusinessInvoice, TheTaxsExemptionGroundReachesPositionPrintoutAndEInvoice) {
    TPageSession session;
    session.ExecSql(
        "INSERT INTO SellerSettings (CompanyName, CompanyStreet, CompanyPostcode, CompanyCity, "
        "CompanyCountry, "
        "CompanyEmailAdd, CompanyFC, CompanyVA, CompanyIBAN, CompanyBIC, CompanyContactPersonFirstName, "
        "CompanyContactPersonLastName, CompanyFirstInvoiceNumber, CompanyInvoiceNumberFormat) VALUES "
        "('Musikschule Klang', 'Lindenweg 3', '50667', 'K\xC3\xB6ln', 'DE', 'post@klang.example', "
        "'214/5678/1234', "
        "'', 'DE02120300000000202051', 'BYLADEM1001', 'Lea', 'Klang', '0', 'RE-[Number]')");
    session.ExecSql(
        "INSERT INTO Buyers (BuyerName, BuyerId, BuyerStreet, BuyerPostcode, BuyerCity, BuyerCountry, "
        "BuyerEmailAdd) "
        "VALUES ('Familie Berg', 'K-1', 'Am Ring 9', '50668', 'K\xC3\xB6ln', 'DE', 'berg@example.de')");

    // The settings page: a tax of its own, exempt, with the legal ground.
    ASSERT_TRUE(session.Open("/settings.php"));
    session.WaitFor("$('#taxes tbody tr').length === 5");
    session.Click("#addTax");
    session.Type("Kleinunternehmer");
    session.Press("Tab");
    session.Type("0");
    session.Choose("#taxes tbody tr:last-child select[name='TaxCategory[]']", "steuerbefreit (E)");
    session.Fill("#taxes tbody tr:last-child input[name='TaxExemptionReason[]']", kGround);
    session.Screenshot("settings-small-business-tax");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#save"); }));
    session.WaitFor("$('#taxes tbody tr').length === 6 && $('.messagepopup.success').length === 1");
    EXPECT_EQ(session.Sql("SELECT TaxCategory || '|' || TaxRate || '|' || TaxExemptionReason FROM Taxes "
                          "WHERE TaxName='Kleinunternehmer'"),
              "E|0.0|" + kGround);
    EXPECT_EQ(session.Eval("$('#taxes tbody tr:last-child input[name=\"TaxExemptionReason[]\"]').val()"),
              kGround)
        << "the page shows the stored ground again";

    // The invoice: a free position taxed with it.
    ASSERT_TRUE(session.Open("/new.php?showDocumentType=Invoice"));
    session.Pick("DocumentBuyersID", "Berg", "Familie Berg");
    session.WaitFor("$('#DocumentBuyersID').val()", "buyer chosen");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#create"); }));
    session.WaitFor("$('#sDocumentBuyersID').text().includes('Berg')");
    session.Click("#freePosition");
    session.WaitFor(
        "$('#positions td.product input.name').length === 1 && "
        "document.activeElement === $('#positions td.product input.name')[0]");
    session.Type("Gitarrenunterricht");
    session.Fill("#positions td.quantity input", "4");
    session.Fill("#positions td.amount input", "30,00");
    session.Choose("#positions td.tax select", "0 % \xC2\xB7 Kleinunternehmer");
    session.WaitFor("$('#totals tr.grand').text().includes('120,00')", "grand total 120,00");
    session.Screenshot("documentedit-small-business");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#finish"); }));

    const std::string id = session.Sql("SELECT ID FROM Documents");
    const json positions =
        json::parse(base::Base64Decode(session.Sql("SELECT DocumentPositions FROM Documents")));
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_EQ(positions[0]["TaxName"], "Kleinunternehmer");
    EXPECT_EQ(positions[0]["TaxCategory"], "E");
    EXPECT_EQ(positions[0]["TaxExemptionReason"], kGround);
    const json taxes = json::parse(base::Base64Decode(session.Sql("SELECT DocumentTaxStack FROM Documents")));
    ASSERT_EQ(taxes.size(), 1u);
    EXPECT_EQ(taxes[0]["TaxExemptionReason"], kGround);

    // The printed document names the ground, and no other.
    ASSERT_TRUE(session.Open("/showdocument.php?ID=" + id + "&type=PDF"));
    session.WaitFor("$('#positionRows tr').length === 1");
    const std::string pdf = session.PrintPdf();
    session.SavePdf("small-business-invoice", pdf);
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find(kGround), std::string::npos) << text;
    EXPECT_EQ(text.find("\xC2\xA7 4 UStG"), std::string::npos) << text;

    // The e-invoice: the same ground, the tax number as the seller's identifier, valid.
    host::TEInvoiceSetup setup;
    setup.ProjectFileName = session.ProjectFile();
    setup.UIRootFolder = session.UIRootFolder();
    setup.CGIProgram = host::PHPCGIPath(setup.UIRootFolder);
    std::string xml;
    host::TEInvoiceCreator(setup).CreateEInvoiceXML(xml, host::ProfileEN16931, id);
    EXPECT_NE(xml.find("<ram:ExemptionReason>" + kGround + "</ram:ExemptionReason>"), std::string::npos)
        << xml;
    EXPECT_EQ(xml.find("VATEX-EU-132"), std::string::npos);
    EXPECT_NE(xml.find("<ram:ID>214/5678/1234</ram:ID>"), std::string::npos) << xml;
    const std::filesystem::path file = session.Folder() / "kleinunternehmer.xml";
    WriteWholeFile(file, xml);
    KV_EXPECT_EINVOICE_PASSES(file.string(), false);
}

}  // namespace
}  // namespace kv::test
