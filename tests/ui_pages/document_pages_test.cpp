// A buyer whose name looks like markup, followed through every page that shows it, the money rule
// of the pages checked on exact decimal cases, and the figures of a document that the mail page
// finds in a text. Every page visited leaves a screenshot.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "tests/ui_pages/page_session.h"

namespace kv::test {
namespace {

using nlohmann::json;

// If a page inserted this name as HTML, the browser would build an img element, fail to load "x"
// and run the onerror handler, which sets window.kvInjected. The umlaut and the ampersand show
// whether the name is also encoded and escaped exactly once on its way through forms, database and
// pages.
const std::string kHostileName = "Müller & Co. <img src=x onerror=window.kvInjected=1>";

// True when the page shows the name as text and ran nothing of it.
std::string ShownAsText(const std::string& where) {
    // The result is a JavaScript expression for WaitFor, not a finished check. The caller's
    // condition is pasted in unquoted between && operators, so one containing || would need its
    // own parentheses. json().dump() turns the name into a quoted script literal. Looking for
    // img[onerror] catches an inserted tag even before its handler has run, and innerText holds no
    // values of input fields, so the name must stand in the page's visible text.
    return "document.body.innerText.includes(" + json(kHostileName).dump() + ") && " + where +
           " && !document.querySelector('img[onerror]') && window.kvInjected === undefined";
}

// The steps build on each other in one session: the buyer saved in the form is picked for an
// invoice, whose ID then leads through the list, editor, mail page, printed view and dashboard. A
// step moved or left out takes away the data the later ones wait for.
TEST(DocumentPages, AMarkupLikeBuyerNameIsTextOnEveryPage) {
    TPageSession session;
    session.ExecSql("INSERT INTO SellerSettings (CompanyName, CompanyInvoiceNumberFormat) VALUES ('Werkstatt Sommer GmbH', '')");
    // The price fixes the figures expected further down: 80 net plus 19 % VAT of 15.20 gives
    // 95.20.
    session.ExecSql("INSERT INTO Products (ProductId, ProductName, ProductPrice, ProductTaxes_Name) VALUES ('P-1', 'Wartung', 80, 'VAT19')");

    ASSERT_TRUE(session.Open("/buyeredit.php?referer=list"));
    session.Screenshot("buyeredit");
    session.Fill("#BuyerName", kHostileName);
    session.Fill("#BuyerId", "K-7");
    session.Fill("#BuyerEmailAdd", "einkauf@mueller.example");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#save"); }));
    EXPECT_TRUE(session.WaitFor(ShownAsText("$('#buyers tbody td:first').text() === " + json(kHostileName).dump()), "buyers list"));

    // The row leads back to the edit form, where the field must hold the very characters typed. A
    // name escaped once too often would come back with &amp; or &lt; in it.
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#buyers tbody tr[id]"); }));
    EXPECT_EQ(session.Eval("$('#BuyerName').val()"), kHostileName);

    ASSERT_TRUE(session.Open("/new.php?showDocumentType=Invoice"));
    session.Pick("DocumentBuyersID", "Müller", "Müller");
    EXPECT_TRUE(session.WaitFor(ShownAsText("$('#DocumentBuyersID').val()"), "buyer picker"));
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#create"); }));
    // The doubled backslash leaves the escape for JavaScript to decode, so the script itself stays
    // ASCII here. The new document must show its buyer before a product is picked into it.
    session.WaitFor("$('#sDocumentBuyersID').text().includes('M\\u00FCller')");
    session.Pick("productPicker", "Wart", "Wartung");
    // Waiting for the net amount makes sure the position has arrived and been calculated before
    // the document is finished.
    session.WaitFor("$('#positions td.net').text() === '80,00 EUR'");
    EXPECT_TRUE(session.WaitFor(ShownAsText("$('#sDocumentBuyersID').text() === " + json(kHostileName).dump()), "document editor"));
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#finish"); }));
    // No WHERE clause is needed because the invoice just finished is the only document this test
    // creates. The ID goes into the addresses of the pages opened below.
    const std::string id = session.Sql("SELECT ID FROM Documents");
    EXPECT_EQ(session.Sql("SELECT DocumentTotalAmount FROM Documents"), "95.2");

    ASSERT_TRUE(session.Open("/list.php?showDocumentType=Invoice"));
    EXPECT_TRUE(session.WaitFor(ShownAsText("$('#documents tbody tr[id]').length === 1"), "documents list"));

    ASSERT_TRUE(session.Open("/documentedit.php?referer=list&ID=" + id));
    EXPECT_TRUE(session.WaitFor(ShownAsText("$('#lockedHint').is(':visible')"), "finished document"));
    session.Screenshot("documentedit-final");

    ASSERT_TRUE(session.Open("/mailsend.php?referer=list&ID=" + id));
    // The address was typed into the buyer's form at the start, so this also shows that the mail
    // page fills in the recipient from the document's buyer.
    session.WaitFor("$('#To').val() === 'einkauf@mueller.example'");
    EXPECT_NE(session.Eval("$('#Mailbody').val()"), "");
    session.Screenshot("mailedit");
    session.Click("#send");
    EXPECT_NE(session.WaitForMessage("SendMail: ").find("pdf=true"), std::string::npos);

    ASSERT_TRUE(session.Open("/showdocument.php?type=view&ID=" + id));
    EXPECT_TRUE(session.WaitFor(ShownAsText("$('#recipient').text().includes('M\\u00FCller')"), "document"));
    // The address field is narrow: the name wraps after "src=x".
    const std::string printed = PdfText(session.PrintPdf());
    // The line break in the PDF text falls inside the name, so a search for the whole name would
    // fail. The two pieces together cover it, and the text read is printed when one is missing.
    EXPECT_NE(printed.find("Müller & Co. <img src=x"), std::string::npos) << printed;
    EXPECT_NE(printed.find("onerror=window.kvInjected=1>"), std::string::npos) << printed;

    ASSERT_TRUE(session.Open("/dashboard.html"));
    session.WaitFor("$('#widgets .InvoiceThisYearOpen').text() === '95,20 \\u20AC'", "the open sum to the cent");
}

// The page is opened only for the script functions it loads. Worked cases: 3 x 33.33 is 99.99, its
// VAT 18.9981 becomes 19.00, total 118.99. Three lines of 0.33 make 0.99 with VAT 0.1881, so 0.19;
// rounding VAT per line would give 3 x 0.06 = 0.18. An allowance of 3 % on 100 leaves 97.00 with
// VAT 18.43, and a charge of 4.90 lifts the 7 % group from 50 to 54.90 with VAT 3.84.
TEST(DocumentPages, TheMoneyRuleIsExactDecimalArithmetic) {
    TPageSession session;
    ASSERT_TRUE(session.Open("/dashboard.html"));
    struct TCase {
        const char* What;
        const char* Script;
        const char* Expected;
    } cases[] = {
        {"0.1 + 0.2", "KvDocumentTotals([{Quantity:'1',Price:'0.1',TaxRate:'0'},{Quantity:'1',Price:'0.2',TaxRate:'0'}]).lineSum", "0.30"},
        {"3 x 33.33", "KvDocumentTotals([{Quantity:'3',Price:'33.33',TaxRate:'19'}]).total", "118.99"},
        {"half away from zero", "KvDocumentTotals([{Quantity:'1',Price:'2.675'},{Quantity:'-1',Price:'1.005'}]).taxStack.length + '|' + "
                                "KvDecimal.Format(KvDecimal.Multiply(KvDecimal.Parse('-1'), KvDecimal.Parse('2.675'), 2), 2)", "1|-2.68"},
        {"VAT once per group", "KvDocumentTotals([0,1,2].map(() => ({Quantity:'1',Price:'0.33',TaxRate:'19'}))).tax", "0.19"},
        {"price as JSON number", "KvDocumentTotals([{Quantity:'1.5',Price:19.99,TaxRate:7}]).taxStack[0].NetAmount", "29.99"},
        {"allowance and charge by group",
         "JSON.stringify(KvDocumentTotals([{Quantity:'1',Price:'100',TaxCategory:'S',TaxRate:'19'},{Quantity:'1',Price:'50',TaxCategory:'S',TaxRate:'7'}],"
         "[{ChargeIndicator:'false',BaseAmount:'100',Percentage:'3',TaxRate:'19'}],[{Amount:'4.90',TaxRate:'7'}]).taxStack.map(t => t.NetAmount + '/' + t.TaxAmount))",
         "[\"97.00/18.43\",\"54.90/3.84\"]"},
        {"German input", "[' 1.234,56 ', '12,5', '1.500', '1.5', '-0,01', 'abc', '1,2,3', ''].map(t => { const v = KvDecimal.ParseGerman(t); "
                         "return v === null ? 'null' : KvDecimal.Format(v); }).join(' ')",
         "1234.56 12.5 1500 1.5 -0.01 null null null"},
        {"German input within its bounds, never with an exponent",
         "['12.50', ',5', '1.234.567', '999.999.999,999999', '1.000.000.000', '1,1234567', '1e400', '1E3', '0x10', '1.2.3', "
         "'9'.repeat(100000)].map(t => { const v = KvDecimal.ParseGerman(t); return v === null ? 'null' : KvDecimal.Format(v); }).join(' ')",
         "12.5 0.5 1234567 999999999.999999 null null null null null null null"},
        {"a fee's bounds", "['999.999.999.999,99', '1.000.000.000.000', '2,505', '2,5'].map(t => { const v = KvDecimal.ParseGerman(t, 12, 2); "
                           "return v === null ? 'null' : KvDecimal.Format(v); }).join(' ')",
         "999999999999.99 null null 2.5"},
        {"German output", "KvMoneyText('1234567.891', 'EUR') + '|' + KvNumberText('2.50') + '|' + KvMoneyText('-0.5')", "1.234.567,89 EUR|2,5|-0,50"},
    };
    // Results are compared as text, so trailing zeros count: a sum reads 0.30, while a formatted
    // quantity reads 2,5. In German input a dot before three digits groups thousands, so 1.500 is
    // 1500 but 1.5 stays 1.5. Input beyond the bounds gives null instead of being rounded: 2,505
    // fails where two decimals are allowed.
    for (const TCase& c : cases) EXPECT_EQ(session.Eval(c.Script), c.Expected) << c.What;
}

// The mail page's reading of a document's figures in a text: however an amount, the due date, the
// number or the buyer's names are written, they count as whole words and nowhere else.
TEST(DocumentPages, ADocumentsFiguresCountHoweverWrittenButOnlyAsWholeWords) {
    TPageSession session;
    // This test stores no document; the page only supplies FirstDocumentFigure, and the figures
    // come from the script objects below.
    ASSERT_TRUE(session.Open("/mailsend.php?referer=list&ID=1"));
    // A reminder with a fee, open 1.208,33 EUR, to pay 1.213,33 EUR; a document of CHF 1.208 without a
    // fee whose number has digits only; and invoice R2 of 208,33 EUR, due on 19 October, to a buyer
    // whose contact person is Anna Schäfer.
    const std::string reminder =
        "{OpenAmount: KvDecimal.Parse('1208.33'), AmountToPay: KvDecimal.Parse('1213.33'), "
        "Currency: 'EUR', DueDate: '2026-03-16', Number: 'RE-1005'}";
    // The amount is negative, yet texts with 1208,00 or 1.208 CHF must match it. Being whole, it
    // could be mistaken for a plain count, as in "1208 Stunden", and the digits-only number must
    // not be reported either.
    const std::string whole =
        "{OpenAmount: KvDecimal.Parse('-1208'), AmountToPay: null, Currency: 'CHF', DueDate: '', "
        "Number: '2026001'}";
    // The values are chosen to collide: 208,33 is the tail of 1 208,33, and R2 begins R21. The
    // blanks around the contact name must not hinder the match.
    const std::string r2 =
        "{OpenAmount: KvDecimal.Parse('208.33'), AmountToPay: null, Currency: 'EUR', DueDate: '2026-10-19', "
        "Number: 'R2', BuyerName: 'M\u00FCller & S\u00F6hne KG', ContactName: ' Anna Sch\u00E4fer '}";
    // Document refers to one of the three strings above, which must outlive the table. Found is
    // the earliest hit as written in the text, with its currency but without a sign, then its
    // kind; "-" means no hit. So "zu re-1005, 1.208,33" yields the number and "1208,33 zu RE-1005"
    // the amount. Rows expecting "-" pack several near misses together, and a single hit among
    // them fails the row.
    struct TCase {
        const std::string& Document;
        const char *Text, *Found;
    } const cases[] = {
        {reminder, "offen: 1.208,33 \u20AC", "1.208,33 \u20AC|den offenen Betrag"},
        {reminder, "Offener Betrag:\n1208,33 EUR\n", "1208,33 EUR|den offenen Betrag"},
        {reminder, "Es fehlen noch \u20AC 1208,33.", "\u20AC 1208,33|den offenen Betrag"},
        {reminder, "(EUR1.208,33)", "EUR1.208,33|den offenen Betrag"},
        {reminder, "offen sind 1208,33EUR", "1208,33EUR|den offenen Betrag"},
        {reminder, "open: 1,208.33", "1,208.33|den offenen Betrag"},
        {reminder, "Offen: 1208,330 Euro", "1208,330 Euro|den offenen Betrag"},
        {reminder, "zu zahlen: -1.213,33", "1.213,33|den zu zahlenden Betrag"},
        {reminder, "f\u00E4llig am 16.03.2026.", "16.03.2026|das F\u00E4lligkeitsdatum"},
        {reminder, "bis 16.3.26", "16.3.26|das F\u00E4lligkeitsdatum"},
        {reminder, "Stichtag 2026-03-16", "2026-03-16|das F\u00E4lligkeitsdatum"},
        {reminder, "am 16. M\u00E4rz 2026 und 16. Mrz. 2026", "16. M\u00E4rz 2026|das F\u00E4lligkeitsdatum"},
        {reminder, "zu re-1005, 1.208,33", "re-1005|die Nummer"},
        {reminder, "1208,33 zu RE-1005", "1208,33|den offenen Betrag"},
        // Thousands set apart by a blank, a no-break or a narrow no-break space; the due date without
        // its year; the number joined to a word.
        {reminder, "offen: 1 208,33 \u20AC", "1 208,33 \u20AC|den offenen Betrag"},
        {reminder, "offen: 1\u00A0208,33\u00A0\u20AC", "1\u00A0208,33\u00A0\u20AC|den offenen Betrag"},
        {reminder, "zu zahlen: EUR 1\u202F213,33.", "EUR 1\u202F213,33|den zu zahlenden Betrag"},
        {reminder, "open: 1 208.33", "1 208.33|den offenen Betrag"},
        {reminder, "f\u00E4llig bis zum 16.03.", "16.03.|das F\u00E4lligkeitsdatum"},
        {reminder, "bis 16.3. bitte", "16.3.|das F\u00E4lligkeitsdatum"},
        {reminder, "am 16. M\u00E4rz, sp\u00E4testens", "16. M\u00E4rz|das F\u00E4lligkeitsdatum"},
        {reminder, "Ihre RE-1005-Rechnung", "RE-1005|die Nummer"},
        {r2, "f\u00E4llig bis zum 19.10.", "19.10.|das F\u00E4lligkeitsdatum"},
        {r2, "die R2-Rechnung", "R2|die Nummer"},
        {r2, "offen: 208,33 \u20AC", "208,33 \u20AC|den offenen Betrag"},
        // The buyer's name and the contact person's, whole or by the surname, in any letter case and
        // with any blanks or line breaks between the words.
        {r2, "Hallo Frau Sch\u00E4fer,", "Sch\u00E4fer|den Namen des Ansprechpartners"},
        {r2, "Liebe Anna  Sch\u00E4fer,", "Anna  Sch\u00E4fer|den Namen des Ansprechpartners"},
        {r2, "an M\u00DCLLER & S\u00D6HNE KG", "M\u00DCLLER & S\u00D6HNE KG|den Namen des Kunden"},
        {r2, "an M\u00FCller &\u00A0S\u00F6hne\nKG:",
         "M\u00FCller &\u00A0S\u00F6hne\nKG|den Namen des Kunden"},
        // Within longer words, or other figures.
        {reminder, "HZ-1208,33 x1.208,33 1.208,33x 11208,33 1208,333 1208,33-A 1208,3301 1.208 1208", "-"},
        {reminder, "1 208,34 \u20AC, 11 208,33 \u20AC, 1 2083,33 \u20AC, 1  208,33 \u20AC, 1\t208,33 \u20AC, "
                   "1 208,33x", "-"},
        {reminder, "17.03. 116.03.2026 16.03.2026x 16.03.x 2026-03-160 16. Marsch 2026 17.03.2026 "
                   "16. M\u00E4rz 2025", "-"},
        {reminder, "RE-10051 XRE-1005 RE-1005/2 AB-RE-1005 RE1005 RE-1005-2 AB-RE-1005-Rechnung", "-"},
        {reminder, "Die Mahngeb\u00FChr von 5,00 EUR entf\u00E4llt.", "-"},
        {r2, "1 208,33 \u20AC, 3 208,33 EUR, 16.03., 19.11., 20.10.2026 R21 R2-3 AB-R2 R2/2026", "-"},
        {r2, "Hallo Frau Sch\u00E4ffer, Sch\u00E4ferhof, Sch\u00E4fer-Ost, Anna, "
             "M\u00FCller & S\u00F6hne GmbH, M\u00FCller, KG", "-"},
        // A whole amount counts with a currency or a dash beside it; a sign does not matter.
        {whole, "Rechnung 2026001 \u00FCber 1208 Stunden, 1.208 Teile", "-"},
        {whole, "offen: 1.208 CHF", "1.208 CHF|den offenen Betrag"},
        {whole, "offen: 1208,-", "1208,-|den offenen Betrag"},
        {whole, "offen: -1208,00", "1208,00|den offenen Betrag"},
    };
    for (const TCase& c : cases) {
        // The text is passed as a quoted literal, which keeps its line breaks and special
        // characters intact. The document goes in as raw script, because its KvDecimal.Parse calls
        // have to run in the page.
        EXPECT_EQ(session.Eval("(function(){ var f = FirstDocumentFigure(" + json(c.Text).dump() + ", " +
                               c.Document + "); return f ? f.written + '|' + f.what : '-'; })()"),
                  c.Found)
            << c.Text;
    }
    // Read once, whatever the text's length.
    EXPECT_EQ(
        session.Eval("String(FirstDocumentFigure('1.'.repeat(100000) + ' a1'.repeat(60000) + "
                     "' 111'.repeat(60000) + ' 1208,33', " + reminder + ").written)"),
        "1208,33");
    // The same for names: tens of thousands of beginnings of "Anna Schäfer", a long run of blanks
    // and endless "1 " groups, each a start that never completes. A search that rescanned from
    // every start would take time growing with the square of the length. Only the surname at the
    // very end counts.
    EXPECT_EQ(session.Eval("String(FirstDocumentFigure('Anna '.repeat(60000) + 'Anna' + ' '.repeat(60000) + "
                           "'1 '.repeat(60000) + 'Frau Sch\u00E4fer', " + r2 + ").written)"),
              "Schäfer");
}

TEST(DocumentPages, ATemplateTheSellerStoredEarlierStillRenders) {
    TPageSession session;
    const std::string stored = ReadWholeFile(SourcePath("tests/ui_pages/testdata/stored_template.html"));
    // The street is stored with an HTML entity, and the page must show it as ß. Base64 contains no
    // quotes, so the template can stand inside the SQL literal as it is.
    session.ExecSql("INSERT INTO SellerSettings (CompanyName, CompanyStreet, CompanyDocumentTemplate) VALUES "
                    "('Werkstatt Sommer GmbH', 'Hafenstra&szlig;e 12', '" + base::Base64Encode(stored) + "')");
    const std::string positions =
        base::Base64Encode(R"([{"ProductName":"Wartung","Quantity":"2","UnitCode":"HUR","Price":"45.5","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19"}])");
    // The totals match the position: 2 x 45.50 is 91, and with 19 % VAT 108.29.
    session.ExecSql("INSERT INTO Documents (DocumentType, DocumentState, DocumentNumber, DocumentDate, DocumentPositions, "
                    "DocumentNetTotalAmount, DocumentTotalAmount) VALUES ('Invoice', 'Open', 'RE-77', '2026-03-07', '" +
                    positions + "', 91, 108.29)");
    // The document inserted above is the first in this session, so its ID is taken to be 1.
    ASSERT_TRUE(session.Open("/showdocument.php?type=view&ID=1"));
    session.WaitFor("$('#positionRows tr').length === 1", "positions of the stored template");
    session.Screenshot("document-stored-template");
    EXPECT_EQ(session.Eval("$('h1').text()"), "Rechnung RE-77");
    // text() joins the elements' contents without a separator, hence the street directly after the
    // company name.
    EXPECT_EQ(session.Eval("$('#sender').text()"), "Werkstatt Sommer GmbHHafenstraße 12");
    // The cells are joined to check order and formatting at once: 45.5 appears as 45,50, the unit
    // code HUR as Std., and the line's net amount as 91,00.
    EXPECT_EQ(session.Eval("$('#positionRows td').map((i, td) => td.textContent).get().join('|')"),
              "1|Wartung|2|Std.|45,50|19 %|91,00");
    EXPECT_NE(session.Eval("$('#totalRows').text()"), "");
}

}  // namespace
}  // namespace kv::test
