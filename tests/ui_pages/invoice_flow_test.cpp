// A person writes an invoice from nothing: a buyer, two products, the invoice with a discount and
// shipping, finishes it, finds it in the list and prints it. Mouse and keyboard only; the project
// file and the printed text are checked.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "base/base64.h"
#include "tests/ui_pages/page_session.h"

namespace kv::test {
namespace {

using nlohmann::json;

// The seller a new project gets on its settings page first.
void AddSeller(TPageSession& session) {
    // The row goes straight into the table, so the settings page is not exercised here. Several
    // values come back at the end in the printed text: the company name, the tax number, the VAT
    // number and the IBAN. The number format is why the finished invoice's number starts with
    // "RE-".
    session.ExecSql(
        "INSERT INTO SellerSettings (CompanyName, CompanyStreet, CompanyPostcode, CompanyCity, CompanyCountry, "
        "CompanyPhone, CompanyEmailAdd, CompanyFC, CompanyVA, CompanyIBAN, CompanyBIC, CompanyBankAccountName, "
        "CompanyContactPersonFirstName, CompanyContactPersonLastName, CompanyFirstInvoiceNumber, "
        "CompanyInvoiceNumberFormat) VALUES ('Werkstatt Sommer GmbH', 'Hafenstra&szlig;e 12', '20457', 'Hamburg', "
        "'DE', '040 1234567', 'info@werkstatt-sommer.example', '22/815/08151', 'DE123456789', "
        "'DE02120300000000202051', 'BYLADEM1001', 'Deutsche Kreditbank', 'Anna', 'Sommer', '1000', 'RE-[Year]-[Number]')");
}

// The positions, tax stack, allowance and shipping columns of a document hold Base64 around JSON
// text, so each is decoded before it is parsed.
std::string Decode(const std::string& base64) { return base::Base64Decode(base64); }

// One session carries the whole flow, and each stage uses the records of the stage before. It
// creates one buyer and one document, which is why most queries need no WHERE. Steps that later
// ones depend on use ASSERT and end the test; plain value checks use EXPECT and let it go on.
TEST(InvoiceFlow, BuyerProductsInvoiceListAndPdfByMouseAndKeyboard) {
    TPageSession session;
    AddSeller(session);

    // A buyer from the buyers list.
    ASSERT_TRUE(session.Open("/buyerslist.php"));
    session.Screenshot("buyerslist-empty");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#newBuyer"); }));
    session.Fill("#BuyerName", "Bäckerei Sonnenschein GmbH");
    session.Fill("[name=BuyerStreet]", "Lindenallee 5");
    // Four digits on purpose: this value has to be refused before the right one, 22159, is
    // entered.
    session.Fill("#BuyerPostcode", "2215");
    session.Fill("[name=BuyerCity]", "Hamburg");
    session.Fill("[name=BuyerContactPersonName]", "Jana Korn");
    session.Fill("#BuyerPaymentDueDays", "14");
    // The customer number is left out and the postcode is short: both are named at their fields.
    session.Fill("#BuyerId", "");
    // A plain click without a wait for navigation, because the page must stay where it is while
    // the fields are wrong.
    session.Click("#save");
    session.WaitFor("$('#BuyerId').closest('label').find('.fieldmessage').text().includes('Pflichtfeld')");
    session.WaitFor("$('#BuyerPostcode').closest('label').find('.fieldmessage').text().includes('f\\u00FCnf Ziffern')");
    session.Screenshot("buyeredit-messages");
    // Read only after both messages are visible, so the refused save has already been judged when
    // the rows are counted.
    EXPECT_EQ(session.Sql("SELECT COUNT(*) FROM Buyers"), "0") << "nothing is sent while a field is wrong";
    session.Fill("#BuyerId", "K-1001");
    session.Fill("#BuyerPostcode", "22159");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#save"); }));
    session.WaitFor("$('#buyers tbody tr[id]').length === 1");
    session.Screenshot("buyerslist");
    // In SQLite a NULL in any part makes the whole joined text NULL, so this also proves that all
    // five columns are set. The test never chooses a country; DE is what a buyer gets without a
    // choice.
    EXPECT_EQ(session.Sql("SELECT BuyerName || '|' || BuyerId || '|' || BuyerPostcode || '|' || BuyerPaymentDueDays || '|' || "
                          "BuyerCountry FROM Buyers"),
              "Bäckerei Sonnenschein GmbH|K-1001|22159|14|DE");

    // Two products: hours of consulting and a cheap item at the reduced rate.
    struct TProduct {
        // Price is what is typed, with a decimal comma; StoredPrice is the text the database gives
        // back, with a point and no trailing zero, so "0,10" becomes "0.1". A null Unit means that
        // the unit is left as the page offers it.
        const char *Name, *Id, *Price, *Unit, *Tax, *StoredPrice;
    } products[] = {{"Beratung", "P-100", "33,33", "Stunden", "VAT19", "33.33"},
                    {"Versandkarton", "P-200", "0,10", nullptr, "VAT7", "0.1"}};
    for (const TProduct& p : products) {
        ASSERT_TRUE(session.Open("/productslist.php"));
        ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#newProduct"); }));
        // Both lists need their options before a unit or tax rate can be chosen.
        session.WaitFor("$('#tax option').length > 0 && $('#unit option').length > 0");
        session.Fill("#ProductName", p.Name);
        session.Fill("#ProductId", p.Id);
        // The trailing letter makes this no number. The save must mark the field and keep the page
        // open, so that the right price can be entered in the same form.
        session.Fill("#price", "12,5x");
        session.Click("#save");
        session.WaitFor("$('#price').hasClass('invalid')");
        session.Screenshot("productedit");
        session.Fill("#price", p.Price);
        // Skipped for the carton, whose preselected unit is checked later as H87 in the invoice's
        // position.
        if (p.Unit) session.Choose("#unit", p.Unit);
        session.Choose("#tax", p.Tax);
        ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#save"); }));
        EXPECT_EQ(session.Sql(std::string("SELECT ProductPrice || '|' || ProductTaxes_Name FROM Products WHERE ProductId='") +
                              p.Id + "'"),
                  std::string(p.StoredPrice) + "|" + p.Tax);
    }
    // After a save the list shows the saved product, found by its name.
    session.WaitFor("$('#products tbody tr[id]').length === 1 && $('#dt-search-0').val() === 'Versandkarton'");
    session.Screenshot("productslist");

    // The invoice: buyer, then the positions in the editor.
    ASSERT_TRUE(session.Open("/new.php?showDocumentType=Invoice"));
    session.Pick("DocumentBuyersID", "Sonnen", "Bäckerei Sonnenschein");
    // An empty value counts as false in JavaScript, so this waits until the pick has really set a
    // buyer; creating the document relies on it.
    session.WaitFor("$('#DocumentBuyersID').val()", "buyer chosen");
    session.Screenshot("new");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#create"); }));
    session.WaitFor("$('#sDocumentBuyersID').text().includes('Sonnenschein')");
    session.Pick("productPicker", "Berat", "Beratung");
    // Type names no field and its keys go to whatever has the focus. Without the wait for the new
    // row's quantity field, the 3 could end up in the product picker.
    session.WaitFor("$('#positions td.quantity input').length === 1 && document.activeElement === $('#positions td.quantity input')[0]");
    session.Type("3");
    session.Pick("productPicker", "karton", "Versandkarton");
    session.WaitFor("$('#positions td.quantity input').length === 2 && document.activeElement === $('#positions td.quantity input')[1]");
    session.Type("3");
    session.Click("#addAllowance");
    session.WaitFor("$('#allowances td.amount input').length === 1");
    session.Type("10,00");
    session.Click("#addShipping");
    // Shipping is shown in the same table as the discount, hence two amount fields, although it is
    // stored in a column of its own.
    session.WaitFor("$('#allowances td.amount input').length === 2");
    session.Type("4,90");
    // 3 x 33,33 = 99,99, less 10,00 and plus 4,90 gives 94,89 at 19 %, a tax of 18,03. 3 x 0,10 =
    // 0,30 at 7 % gives 0,02. Net 95,19 and tax 18,05 make 113,24.
    session.WaitFor("$('#totals tr.grand').text().includes('113,24')", "grand total 113,24");
    EXPECT_EQ(session.Eval("$('#positions td.net').map((i, e) => e.textContent).get().join('|')"), "99,99 EUR|0,30 EUR");
    session.Screenshot("documentedit");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#finish"); }));

    const std::string id = session.Sql("SELECT ID FROM Documents");
    const std::string number = session.Sql("SELECT DocumentNumber FROM Documents");
    EXPECT_EQ(session.Sql("SELECT DocumentState FROM Documents"), "Open");
    // Only the fixed start is compared, because the format puts the year next.
    EXPECT_EQ(number.substr(0, 3), "RE-");
    EXPECT_EQ(session.Sql("SELECT DocumentNetTotalAmount || '|' || DocumentTaxTotalAmount || '|' || DocumentTotalAmount FROM Documents"),
              "95.19|18.05|113.24");
    const json positions = json::parse(Decode(session.Sql("SELECT DocumentPositions FROM Documents")));
    // Must end the test on failure: reading a missing element of a const JSON array is undefined
    // behaviour.
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_EQ(positions[0]["ProductName"], "Beratung");
    // The stored amounts are JSON strings, so a number 3 would not be equal to this.
    EXPECT_EQ(positions[0]["Quantity"], "3");
    EXPECT_EQ(positions[0]["Price"], "33.33");
    EXPECT_EQ(positions[0]["NetAmount"], "99.99");
    EXPECT_EQ(positions[0]["UnitCode"], "HUR");
    EXPECT_EQ(positions[1]["NetAmount"], "0.30");
    EXPECT_EQ(positions[1]["UnitCode"], "H87") << "a new product has the first unit";
    EXPECT_EQ(positions[1]["TaxRate"], "7");
    const json taxes = json::parse(Decode(session.Sql("SELECT DocumentTaxStack FROM Documents")));
    // The JSON library sorts the keys of an object, so their order in the literal does not matter,
    // but the order of the two rates does. Discount and shipping both count towards the 19 % net
    // amount; the 7 % one stays at the carton's 0.30.
    EXPECT_EQ(taxes.dump(), json::parse(R"([
        {"TaxName":"VAT19","TaxCategory":"S","TaxRate":"19","TaxExemptionReason":"","TaxExemptionReasonCode":"","NetAmount":"94.89","TaxAmount":"18.03"},
        {"TaxName":"VAT7","TaxCategory":"S","TaxRate":"7","TaxExemptionReason":"","TaxExemptionReasonCode":"","NetAmount":"0.30","TaxAmount":"0.02"}])").dump());
    const json allowances = json::parse(Decode(session.Sql("SELECT DocumentAllowanceCharge FROM Documents")));
    EXPECT_EQ(allowances[0]["ChargeIndicator"], "false");
    // Typed as "10,00" and stored without the trailing zeros; the shipping's "4,90" likewise
    // becomes "4.9".
    EXPECT_EQ(allowances[0]["Amount"], "10");
    const json shipping = json::parse(Decode(session.Sql("SELECT DocumentLogisticsServiceCharge FROM Documents")));
    EXPECT_EQ(shipping[0]["Amount"], "4.9");
    EXPECT_EQ(shipping[0]["TaxRate"], "19");

    // Found in the list by search; its PDF action asks the program for the file.
    ASSERT_TRUE(session.Open("/list.php?showDocumentType=Invoice"));
    session.WaitFor("$('#documents tbody tr[id]').length === 1");
    // The click gives the search field the focus that the typing needs.
    session.Click("#dt-search-0");
    session.Type("Sonnenschein");
    // The list has asked for the search and shows its answer.
    session.WaitFor("$('#documents').DataTable().ajax.params().search.value === 'Sonnenschein' && jQuery.active === 0 && "
                    "$('#documents tbody tr[id]').length === 1 && $('#documents tbody').text().includes('113,24')");
    session.Screenshot("list");
    session.Click("#documents tbody tr[id] button.actionmenu");
    // The menu's buttons are marked aria-disabled at first, so the click on an action waits until
    // none of them is.
    session.WaitFor("$('.rowmenu button').length > 5 && $('.rowmenu button[aria-disabled]').length === 0", "row menu");
    session.Click(".rowmenu button[data-action=pdf]");
    // The message carries record number, document type and document number, parted by semicolons.
    EXPECT_EQ(session.WaitForMessage("CreatePDF: "), "CreatePDF: " + id + ";Invoice;" + number);

    // The program prints the document page the way its PDF window does.
    ASSERT_TRUE(session.Open("/showdocument.php?ID=" + id + "&type=PDF"));
    // Printing waits for both position rows, or the PDF could lack them.
    session.WaitFor("$('#positionRows tr').length === 2");
    session.Screenshot("document");
    const std::string pdf = session.PrintPdf();
    ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
    session.SavePdf("invoice", pdf);
    const std::string text = PdfText(pdf);
    // The printed form differs from the stored one in places: postcode and city share a line, and
    // the IBAN is set in groups of four. A failure shows the whole extracted text, so a changed
    // wording is easy to spot.
    for (const std::string& expected :
         {std::string("Rechnung Nr. ") + number, std::string("Bäckerei Sonnenschein GmbH"), std::string("Lindenallee 5"),
          std::string("22159 Hamburg"), std::string("Werkstatt Sommer GmbH"), std::string("Beratung"), std::string("Versandkarton"),
          std::string("99,99"), std::string("0,30"), std::string("Umsatzsteuer 19 % auf 94,89 EUR"), std::string("18,03"),
          std::string("Umsatzsteuer 7 % auf 0,30 EUR"), std::string("95,19"), std::string("113,24 EUR"), std::string("Kundennummer"),
          std::string("K-1001"), std::string("DE02 1203 0000 0000 2020 51"), std::string("DE123456789"), std::string("22/815/08151")})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

    // The same layout as a delivery note (no prices) and, after the list's reminder action, as a reminder.
    ASSERT_TRUE(session.Open("/showdocument.php?ID=" + id + "&type=PDF&DeliveryNote=create"));
    session.WaitFor("$('#positionRows tr').length === 2");
    const std::string deliveryNote = session.PrintPdf();
    session.SavePdf("deliverynote", deliveryNote);
    const std::string deliveryText = PdfText(deliveryNote);
    EXPECT_NE(deliveryText.find("Lieferschein zur Rechnung Nr. " + number), std::string::npos) << deliveryText;
    // The grand total stands for all prices here; no other amount is looked for.
    EXPECT_EQ(deliveryText.find("113,24"), std::string::npos) << "a delivery note shows no prices";

    // A reminder for the invoice once it is overdue.
    session.ExecSql("UPDATE Documents SET DocumentDueDate = date('now', '-1 day')");
    // The due date was changed directly in the database, so the list is opened again to work from
    // the new value.
    ASSERT_TRUE(session.Open("/list.php?showDocumentType=Invoice"));
    session.WaitFor("$('#documents tbody tr[id]').length === 1");
    session.Click("#documents tbody tr[id] button.actionmenu");
    session.WaitFor("$('.rowmenu button').length > 5 && $('.rowmenu button[aria-disabled]').length === 0", "row menu");
    session.Click(".rowmenu button[data-action=Reminder1]");
    // The list shows the new level only after the change has gone through, so the stored state is
    // read after this wait.
    session.WaitFor("$('#documents tbody').text().includes('Mahnstufe 1')", "state shown in the list");
    EXPECT_EQ(session.Sql("SELECT DocumentState FROM Documents"), "Reminder1");
    // The same address as for the first print. It names no reminder, so the new title has to come
    // from the stored state.
    ASSERT_TRUE(session.Open("/showdocument.php?ID=" + id + "&type=PDF"));
    session.WaitFor("$('#positionRows tr').length === 2");
    const std::string reminder = session.PrintPdf();
    session.SavePdf("reminder", reminder);
    EXPECT_NE(PdfText(reminder).find("1. Mahnung zur Rechnung Nr. " + number), std::string::npos);
}

}  // namespace
}  // namespace kv::test
