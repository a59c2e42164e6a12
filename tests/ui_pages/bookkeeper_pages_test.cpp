// A bookkeeper's first day through the real pages: exact money wherever it is shown (unit prices
// with their own decimals, dashboard sums, reminder fees), document dates as chosen, the reminder
// column, German texts on the settings page, what a reminder mail asks to pay, the mail's one
// recipient, a re-import of changed buyers, document numbers shown as text, and messages that leave
// the navigation under them working. Mouse and keyboard only; the project file and the printed text
// are checked.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ctime>

#include "base/base64.h"
#include "tests/ui_pages/page_session.h"

namespace kv::test {
namespace {

using nlohmann::json;

void AddSeller(TPageSession& session) {
    session.ExecSql(
        "INSERT INTO SellerSettings (CompanyName, CompanyStreet, CompanyPostcode, CompanyCity, CompanyCountry, "
        "CompanyEmailAdd, CompanyVA, CompanyIBAN, CompanyFirstInvoiceNumber, CompanyInvoiceNumberFormat) VALUES "
        "('Werkstatt Sommer GmbH', 'Hafenstra&szlig;e 12', '20457', 'Hamburg', 'DE', 'info@werkstatt-sommer.example', "
        "'DE123456789', 'DE02120300000000202051', '1000', 'RE-[Year]-[Number]')");
}

void AddBuyer(TPageSession& session) {
    session.ExecSql(
        "INSERT INTO Buyers (BuyerName, BuyerId, BuyerStreet, BuyerPostcode, BuyerCity, BuyerCountry, BuyerEmailAdd, "
        "BuyerPaymentDueDays) VALUES ('Stadtwerke Nord', 'K-1001', 'Lindenallee 5', '22159', 'Hamburg', 'DE', "
        "'einkauf@stadtwerke-nord.example', '14')");
}

// Documents with their sums; rows: "('Invoice', state, number, date, due date, total, paid, buyer's
// ID), …".
void AddDocuments(TPageSession& session, const std::string& rows) {
    session.ExecSql(
        "INSERT INTO Documents (DocumentType, DocumentState, DocumentNumber, DocumentDate, DocumentDueDate, "
        "DocumentTotalAmount, DocumentTotalAmountPaid, DocumentBuyersID) VALUES " +
        rows);
}

std::string This(const std::string& monthAndDay) {
    return std::to_string(1900 + [] {
               std::time_t now = std::time(nullptr);
               std::tm local{};
               localtime_r(&now, &local);
               return local.tm_year;
           }()) + monthAndDay;
}

// The text the mail page of a document proposes, once it stands there.
std::string MailTextOf(TPageSession& session, const std::string& number) {
    const std::string id = session.Sql("SELECT ID FROM Documents WHERE DocumentNumber = '" + number + "'");
    if (!session.Open("/mailsend.php?referer=list&ID=" + id)) return "the mail page did not open";
    EXPECT_TRUE(session.WaitFor("$('#Mailbody').val() !== ''", "the mail text"));
    return session.Eval("$('#Mailbody').val()");
}

// A product of 0,3333 EUR keeps its four decimals from the product page through the picker, the
// editor (open and finished) and the printed invoice: 7 pieces are 2,33, not 7 x 0,33 = 2,31.
TEST(BookkeeperPages, AUnitPriceKeepsItsOwnDecimals) {
    TPageSession session;
    AddSeller(session);
    AddBuyer(session);

    ASSERT_TRUE(session.Open("/productedit.php?referer=list"));
    session.WaitFor("$('#tax option').length > 0 && $('#unit option').length > 0");
    session.Fill("#ProductName", "Unterlegscheibe M6");
    session.Fill("#ProductId", "P-6");
    session.Fill("#price", "0,3333");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#save"); }));
    EXPECT_EQ(session.Sql("SELECT ProductPrice FROM Products"), "0.3333");
    session.WaitFor("$('#products tbody tr[id]').length === 1");
    EXPECT_EQ(session.Eval("$('#products tbody td.amount').text()"), "0,3333");
    session.Screenshot("bookkeeper-productslist");
    // Opened again, the product shows (and would store again) its own price.
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#products tbody tr[id]"); }));
    session.WaitFor("$('#price').val() !== ''");
    EXPECT_EQ(session.Eval("$('#price').val()"), "0,3333");

    ASSERT_TRUE(session.Open("/new.php?showDocumentType=Invoice"));
    session.Pick("DocumentBuyersID", "Stadtw", "Stadtwerke Nord");
    session.WaitFor("$('#DocumentBuyersID').val()", "buyer chosen");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#create"); }));
    session.WaitFor("$('#sDocumentBuyersID').text().includes('Stadtwerke')");
    session.Pick("productPicker", "Unterleg", "0,3333 EUR");
    session.WaitFor("$('#positions td.quantity input').length === 1 && document.activeElement === $('#positions td.quantity input')[0]");
    session.Press("SelectAll");
    session.Type("7");
    EXPECT_TRUE(session.WaitFor("$('#positions td.net').text() === '2,33 EUR'", "7 x 0,3333 = 2,33"));
    EXPECT_EQ(session.Eval("$('#positions td.amount input').first().val()"), "0,3333");
    session.Screenshot("bookkeeper-documentedit-price");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#finish"); }));

    const json positions = json::parse(base::Base64Decode(session.Sql("SELECT DocumentPositions FROM Documents")));
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_EQ(positions[0]["Price"], "0.3333");
    EXPECT_EQ(positions[0]["NetAmount"], "2.33");
    EXPECT_EQ(session.Sql("SELECT DocumentNetTotalAmount || '|' || DocumentTotalAmount FROM Documents"), "2.33|2.77");

    // The finished document in the editor and on paper.
    const std::string id = session.Sql("SELECT ID FROM Documents");
    ASSERT_TRUE(session.Open("/documentedit.php?referer=list&ID=" + id));
    session.WaitFor("$('#lockedHint').is(':visible') && $('#positions td.amount input').length > 0");
    EXPECT_EQ(session.Eval("$('#positions td.amount input').first().val()"), "0,3333");
    session.Screenshot("bookkeeper-documentedit-locked");
    ASSERT_TRUE(session.Open("/showdocument.php?ID=" + id + "&type=PDF"));
    session.WaitFor("$('#positionRows tr').length === 1");
    const std::string pdf = session.PrintPdf();
    session.SavePdf("bookkeeper-unit-price", pdf);
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("0,3333"), std::string::npos) << text;
    EXPECT_NE(text.find("2,33"), std::string::npos) << text;
    EXPECT_EQ(text.find("0,33 "), std::string::npos) << "no rounded unit price\n" << text;
}

// The date chosen on the new-document page is the document's date: the due date follows it by the
// buyer's 14 days and the service date is that date. Never reminded, the list's "Letzte Mahnung"
// stays empty; once reminded, it shows the reminder's date.
TEST(BookkeeperPages, TheChosenDateLeadsAndTheReminderColumnWaitsForAReminder) {
    TPageSession session;
    AddSeller(session);
    AddBuyer(session);
    session.ExecSql("INSERT INTO Products (ProductId, ProductName, ProductPrice, ProductTaxes_Name) VALUES ('P-1', 'Wartung', 80, 'VAT19')");
    ASSERT_TRUE(session.Open("/new.php?showDocumentType=Invoice"));
    session.Pick("DocumentBuyersID", "Stadtw", "Stadtwerke Nord");
    session.WaitFor("$('#DocumentBuyersID').val()", "buyer chosen");
    // Into the date field from the type field before it, as with the keyboard: day, month, year.
    session.Click("#DocumentDate");
    session.Click("#DocumentType");
    session.Press("Escape");
    session.Press("Tab");
    session.Type("01");
    session.Type("10");
    session.Type(This(""));
    EXPECT_TRUE(session.WaitFor("$('#DocumentDate').val() === " + json(This("-10-01")).dump(), "the typed date"));
    session.Screenshot("bookkeeper-new-dated");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#create"); }));
    session.WaitFor("$('#sDocumentBuyersID').text().includes('Stadtwerke')");
    EXPECT_EQ(session.Sql("SELECT DocumentDate || '|' || DocumentDueDate FROM Documents"),
              This("-10-01") + "|" + This("-10-15"));
    EXPECT_EQ(session.Eval("$('#DocumentDate').val() + '|' + $('#DocumentDueDate').val() + '|' + $('#deliveryDate').val()"),
              This("-10-01") + "|" + This("-10-15") + "|" + This("-10-01"));
    session.Screenshot("bookkeeper-documentedit-dates");
    session.Pick("productPicker", "Wart", "Wartung");
    session.WaitFor("$('#positions td.net').text() === '80,00 EUR'");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#finish"); }));
    EXPECT_EQ(session.Sql("SELECT DocumentState || '|' || DocumentDueDateLastReminder FROM Documents"), "Open|" + This("-10-15"));

    ASSERT_TRUE(session.Open("/list.php?showDocumentType=Invoice"));
    session.WaitFor("$('#documents tbody tr[id]').length === 1");
    const std::string cells = "$('#documents tbody tr[id] td').map((i, td) => td.textContent).get()";
    EXPECT_EQ(session.Eval(cells + "[6]"), "15.10." + This(""));
    EXPECT_EQ(session.Eval(cells + "[7]"), "") << "never reminded";
    session.Screenshot("bookkeeper-list-not-reminded");

    session.ExecSql("UPDATE Documents SET DocumentState = 'Reminder1', DocumentDueDateLastReminder = '" + This("-11-02") + "'");
    ASSERT_TRUE(session.Open("/list.php?showDocumentType=Invoice"));
    session.WaitFor("$('#documents tbody tr[id]').length === 1");
    EXPECT_EQ(session.Eval(cells + "[7]"), "02.11." + This(""));
    EXPECT_EQ(session.Eval(cells + "[8]"), "Mahnstufe 1");
}

// Sums to the cent on the dashboard and the buyer page; the reminder fee in the mail as the exact
// decimal it is, also under 1 EUR.
TEST(BookkeeperPages, DashboardSumsAndReminderFeesAreExact) {
    TPageSession session;
    AddSeller(session);
    AddBuyer(session);
    AddDocuments(session, "('Invoice', 'Open', 'RE-1', '" + This("-01-10") + "', '" + This("-01-24") + "', 499.80, 0, 1), "
                          "('Invoice', 'Paid', 'RE-2', '" + This("-01-11") + "', '" + This("-01-25") + "', 1112.07, 1112.07, 1), "
                          "('Invoice', 'Reminder1', 'RE-3', '" + This("-01-12") + "', '" + This("-01-26") + "', 100.10, 100, 1), "
                          "('Invoice', 'Reminder2', 'RE-4', '" + This("-01-13") + "', '" + This("-01-27") + "', 0.10, 0, 1)");
    ASSERT_TRUE(session.Open("/dashboard.html"));
    EXPECT_TRUE(session.WaitFor("$('#widgets .InvoiceThisYearOpen').text() === '500,00 \\u20AC'", "open: 499,80 + 0,10 + 0,10"));
    EXPECT_EQ(session.Eval("$('#widgets .InvoiceThisYearPaid').text()"), "1.112,07 €");
    EXPECT_EQ(session.Eval("$('#widgets .InvoiceThisYearOpenOverDue').text()"), "500,00 €");
    session.Screenshot("bookkeeper-dashboard");
    ASSERT_TRUE(session.Open("/buyeredit.php?referer=list&ID=1"));
    EXPECT_TRUE(session.WaitFor("$('#statistics').text().includes('offen 500,00 \\u20AC') && "
                                "$('#statistics').text().includes('bezahlt 1.112,07 \\u20AC')",
                                "the buyer's figures"));

    session.ExecSql("UPDATE DocumentReminders SET ReminderCharge = 10.50 WHERE ReminderLevel = 'Reminder1'");
    session.ExecSql("UPDATE DocumentReminders SET ReminderCharge = 0.75 WHERE ReminderLevel = 'Reminder2'");
    // The fee is part of the letter: it stands with the open amount and the sum before the
    // greeting, not under the signature.
    struct TCase {
        const char *Id, *Body;
    } cases[] = {
        {"3",
         "Sehr geehrte Damen und Herren,\n\nleider konnten wir für die anbei gesendete Rechnung noch keinen "
         "Zahlungseingang feststellen.\n\n"
         "Offener Betrag: 0,10 EUR\nMahngebühr: 10,50 EUR\nZu zahlender Betrag: 10,60 EUR\n\n"
         "Bitte überweisen Sie den zu zahlenden Betrag innerhalb von 10 Tagen.\n\n"
         "Mit freundlichen Grüßen\n\nWerkstatt Sommer GmbH"},
        {"4",
         "Sehr geehrte Damen und Herren,\n\ntrotz unserer Mahnung ist die anbei gesendete Rechnung weiterhin offen.\n\n"
         "Offener Betrag: 0,10 EUR\nMahngebühr: 0,75 EUR\nZu zahlender Betrag: 0,85 EUR\n\n"
         "Bitte überweisen Sie den zu zahlenden Betrag innerhalb von 10 Tagen.\n\n"
         "Mit freundlichen Grüßen\n\nWerkstatt Sommer GmbH"}};
    for (const TCase& c : cases) {
        ASSERT_TRUE(session.Open(std::string("/mailsend.php?referer=list&ID=") + c.Id));
        EXPECT_TRUE(session.WaitFor("$('#Mailbody').val() !== ''", "the mail text"));
        EXPECT_EQ(session.Eval("$('#Mailbody').val()"), c.Body) << c.Id;
        session.Screenshot(std::string("bookkeeper-mail-fee-") + c.Id);
    }
}

// A reminder mail says what to pay as its letter does: the open amount, the fee and their sum
// (749,70 + 10,50 = 760,20), or the open amount alone where the level has no fee. A signature that
// opens with a greeting of its own closes the mail once; the template's greeting is left out. The
// subject names the company: both come from the page's copy of the seller, which leaves out the
// mail account that the page carries in its own field.
TEST(BookkeeperPages, TheReminderMailNamesTheSumToPayAndGreetsOnce) {
    TPageSession session;
    AddSeller(session);
    AddBuyer(session);
    const std::string account = base::Base64Encode("{\"SMTPServer\":\"mail.example\",\"SMTPPassword\":\"geheim-4711\"}");
    session.ExecSql("UPDATE SellerSettings SET CompanyEMailSignature = 'Viele Grüße' || char(10) || 'Jana Sommer' || "
                    "char(10) || 'Werkstatt Sommer GmbH', CompanyEMailSettings = '" + account + "'");
    session.ExecSql("UPDATE DocumentReminders SET ReminderCharge = 10.50 WHERE ReminderLevel = 'Reminder1'");
    session.ExecSql("UPDATE DocumentReminders SET ReminderCharge = 0 WHERE ReminderLevel = 'Reminder'");
    AddDocuments(session,
                 "('Invoice', 'Reminder1', 'RE-7', '2026-01-12', '2026-01-26', 749.70, 0, 1), "
                 "('Invoice', 'Reminder', 'RE-8', '2026-01-13', '2026-01-27', 1234.50, 234.50, 1), "
                 "('Invoice', 'Open', 'RE-9', '2026-01-14', '2026-01-28', 99.00, 0, 1)");
    const std::string signature = "\n\nViele Grüße\nJana Sommer\nWerkstatt Sommer GmbH";
    struct TCase {
        const char* Number;
        std::string Body;
    } cases[] = {
        {"RE-7",
         "Sehr geehrte Damen und Herren,\n\nleider konnten wir für die anbei gesendete Rechnung noch keinen "
         "Zahlungseingang feststellen.\n\n"
         "Offener Betrag: 749,70 EUR\nMahngebühr: 10,50 EUR\nZu zahlender Betrag: 760,20 EUR\n\n"
         "Bitte überweisen Sie den zu zahlenden Betrag innerhalb von 10 Tagen." + signature},
        {"RE-8",
         "Sehr geehrte Damen und Herren,\n\nsicher ist es Ihrer Aufmerksamkeit entgangen, dass die anbei gesendete "
         "Rechnung noch offen ist. Sollten Sie inzwischen gezahlt haben, betrachten Sie diese Erinnerung bitte als "
         "gegenstandslos.\n\nOffener Betrag: 1.000,00 EUR\n\n"
         "Bitte überweisen Sie den offenen Betrag innerhalb von 10 Tagen." + signature},
        {"RE-9",
         "Sehr geehrte Damen und Herren,\n\nanbei erhalten Sie unsere Rechnung. Bitte überweisen Sie den Betrag bis "
         "zum angegebenen Fälligkeitsdatum auf das in der Rechnung genannte Konto." + signature},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(MailTextOf(session, c.Number), c.Body) << c.Number;
        EXPECT_EQ(session.Eval("$('#Subject').val()"), std::string("Rechnung ") + c.Number + " von Werkstatt Sommer GmbH");
        EXPECT_EQ(session.Eval("$('[name=CompanyEMailSettings]').val()"), account);
        EXPECT_EQ(session.Eval("String('CompanyEMailSettings' in Seller())"), "false");
    }
    session.Screenshot("bookkeeper-mail-reminder-signature");
}

// Each level's mail, as a new project writes it: the template names neither fee nor deadline; the
// lines below it name the open amount, the level's fee and the sum where it has one, and the level's
// "Tage bis zur nächsten Stufe" as the time to pay, as the letter does.
TEST(BookkeeperPages, EachReminderLevelsMailAsksForItsFeeWithinItsDays) {
    TPageSession session;
    AddSeller(session);
    AddBuyer(session);
    AddDocuments(session,
                 "('Invoice', 'Reminder', 'RE-20', '2026-01-10', '2026-01-24', 1234.50, 234.50, 1), "
                 "('Invoice', 'Reminder1', 'RE-21', '2026-01-11', '2026-01-25', 749.70, 0, 1), "
                 "('Invoice', 'Reminder2', 'RE-22', '2026-01-12', '2026-01-26', 0.10, 0, 1), "
                 "('Invoice', 'Reminder3', 'RE-23', '2026-01-13', '2026-01-27', 2380.00, 0, 1)");
    session.ExecSql("UPDATE DocumentReminders SET ReminderDays = 7 WHERE ReminderLevel = 'Reminder';"
                    "UPDATE DocumentReminders SET ReminderDays = 14 WHERE ReminderLevel = 'Reminder1';"
                    "UPDATE DocumentReminders SET ReminderDays = 1 WHERE ReminderLevel = 'Reminder2';"
                    "UPDATE DocumentReminders SET ReminderDays = 0 WHERE ReminderLevel = 'Reminder3'");
    const std::string head = "Sehr geehrte Damen und Herren,\n\n";
    const std::string greeting = "\n\nMit freundlichen Grüßen\n\nWerkstatt Sommer GmbH";
    const std::string texts[] = {
        "sicher ist es Ihrer Aufmerksamkeit entgangen, dass die anbei gesendete Rechnung noch offen ist. Sollten Sie "
        "inzwischen gezahlt haben, betrachten Sie diese Erinnerung bitte als gegenstandslos.",
        "leider konnten wir für die anbei gesendete Rechnung noch keinen Zahlungseingang feststellen.",
        "trotz unserer Mahnung ist die anbei gesendete Rechnung weiterhin offen.",
        "dies ist unsere letzte Mahnung. Geht der unten genannte Betrag nicht fristgerecht bei uns ein, geben wir die "
        "Forderung ohne weitere Ankündigung an ein Inkassobüro ab."};
    struct TCase {
        const char* Number;
        bool WithFee;
        std::string Body;
    } const cases[] = {
        {"RE-20", false,
         head + texts[0] + "\n\nOffener Betrag: 1.000,00 EUR\n\nBitte überweisen Sie den offenen Betrag innerhalb von 7 Tagen." +
             greeting},
        {"RE-21", false,
         head + texts[1] + "\n\nOffener Betrag: 749,70 EUR\n\nBitte überweisen Sie den offenen Betrag innerhalb von 14 Tagen." +
             greeting},
        {"RE-22", false,
         head + texts[2] + "\n\nOffener Betrag: 0,10 EUR\n\nBitte überweisen Sie den offenen Betrag innerhalb eines Tages." +
             greeting},
        {"RE-23", false, head + texts[3] + "\n\nOffener Betrag: 2.380,00 EUR\n\nBitte überweisen Sie den offenen Betrag umgehend." + greeting},
        {"RE-20", true,
         head + texts[0] + "\n\nOffener Betrag: 1.000,00 EUR\nMahngebühr: 2,50 EUR\nZu zahlender Betrag: 1.002,50 EUR\n\n"
                           "Bitte überweisen Sie den zu zahlenden Betrag innerhalb von 7 Tagen." + greeting},
        {"RE-21", true,
         head + texts[1] + "\n\nOffener Betrag: 749,70 EUR\nMahngebühr: 5,00 EUR\nZu zahlender Betrag: 754,70 EUR\n\n"
                           "Bitte überweisen Sie den zu zahlenden Betrag innerhalb von 14 Tagen." + greeting},
        {"RE-22", true,
         head + texts[2] + "\n\nOffener Betrag: 0,10 EUR\nMahngebühr: 0,75 EUR\nZu zahlender Betrag: 0,85 EUR\n\n"
                           "Bitte überweisen Sie den zu zahlenden Betrag innerhalb eines Tages." + greeting},
        {"RE-23", true,
         head + texts[3] + "\n\nOffener Betrag: 2.380,00 EUR\nMahngebühr: 15,00 EUR\nZu zahlender Betrag: 2.395,00 EUR\n\n"
                           "Bitte überweisen Sie den zu zahlenden Betrag umgehend." + greeting},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Number) + (c.WithFee ? " with a fee" : " without a fee"));
        if (!c.WithFee)
            session.ExecSql("UPDATE DocumentReminders SET ReminderCharge = 0");
        else
            session.ExecSql("UPDATE DocumentReminders SET ReminderCharge = CASE ReminderLevel WHEN 'Reminder' THEN 2.5 "
                            "WHEN 'Reminder1' THEN 5 WHEN 'Reminder2' THEN 0.75 WHEN 'Reminder3' THEN 15 ELSE 0 END");
        EXPECT_EQ(MailTextOf(session, c.Number), c.Body);
    }
    session.Screenshot("bookkeeper-mail-reminder3-deadline");
}

// The mail goes to the one address of "An": a list typed there is refused in German before
// anything is sent, whether the form is sent by a click or by Enter; one address goes out as
// typed, without the blanks around it.
TEST(BookkeeperPages, TheMailPageTakesOneRecipient) {
    TPageSession session;
    AddSeller(session);
    AddBuyer(session);
    AddDocuments(session, "('Invoice', 'Open', 'RE-9', '2026-01-14', '2026-01-28', 99.00, 0, 1)");
    ASSERT_TRUE(session.Open("/mailsend.php?referer=list&ID=" + session.Sql("SELECT ID FROM Documents")));
    ASSERT_TRUE(session.WaitFor("$('#Subject').val() !== ''", "the filled-in form"));
    const std::string message = "$('#To').closest('label').find('.fieldmessage').text()";
    const std::string oneAddress =
        "Bitte nur eine Empfängeradresse eingeben. Weitere Empfänger erhalten eine Kopie, wenn Sie sie unter "
        "Meine Firma › E-Mail-Versand › „Kopie an (CC)“ eintragen.";
    struct TCase {
        const char *To, *Send, *Message;
    } cases[] = {
        {"einkauf@stadtwerke-nord.example, buchhaltung@stadtwerke-nord.example", "click", oneAddress.c_str()},
        {"einkauf@stadtwerke-nord.example;buchhaltung@stadtwerke-nord.example", "Enter", oneAddress.c_str()},
        {"einkauf@stadtwerke-nord.example,", "click", oneAddress.c_str()},
        {"einkauf(at)stadtwerke-nord.example", "Enter",
         "Bitte eine gültige E-Mail-Adresse eingeben, z. B. name@firma.de."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.To);
        session.Fill("#To", c.To);
        if (std::string(c.Send) == "click")
            session.Click("#send");
        else
            session.Press("Enter");
        EXPECT_TRUE(session.WaitFor(message + " !== ''", "the refusal"));
        EXPECT_EQ(session.Eval(message), c.Message);
    }
    session.Screenshot("bookkeeper-mail-one-recipient");
    for (const std::string& posted : session.Messages) EXPECT_NE(posted.rfind("SendMail: ", 0), 0u) << posted;

    session.Fill("#To", "  buchhaltung@stadtwerke-nord.example ");
    session.Press("Enter");
    const std::string sent = session.WaitForMessage("SendMail: ");
    EXPECT_NE(sent.find("&To=buchhaltung%40stadtwerke-nord.example&"), std::string::npos) << sent;
    EXPECT_EQ(session.Eval(message), "");
}

// The document number heads the editor and the mail page as text, whether it was stored as the
// program stores texts (entity-encoded) or raw by an older or hand-edited project.
TEST(BookkeeperPages, ADocumentNumberInAHeadingIsText) {
    TPageSession session;
    AddSeller(session);
    AddBuyer(session);
    struct TCase {
        const char *Stored, *Shown;
    } cases[] = {
        {"RE-<img src=x onerror=window.kvInjected=1>", "RE-<img src=x onerror=window.kvInjected=1>"},
        {"RE-7 &amp; 8 &lt;b&gt;", "RE-7 & 8 <b>"},
    };
    for (const TCase& c : cases) {
        session.ExecSql("DELETE FROM Documents");
        session.ExecSql(std::string("INSERT INTO Documents (ID, DocumentType, DocumentState, DocumentNumber, DocumentDate, "
                                    "DocumentBuyersID) VALUES (1, 'Invoice', 'Open', '") + c.Stored + "', '" + This("-03-07") + "', 1)");
        for (const char* page : {"/documentedit.php?referer=list&ID=1", "/mailsend.php?referer=list&ID=1"}) {
            ASSERT_TRUE(session.Open(page));
            const std::string heading = session.Eval("$('h1').first().text()");
            EXPECT_NE(heading.find(std::string("Rechnung ") + c.Shown), std::string::npos) << page << ": " << heading;
            EXPECT_EQ(session.Eval("document.querySelectorAll('h1 *').length"), "0") << page;
            EXPECT_EQ(session.Eval("String(window.kvInjected)"), "undefined") << page;
        }
    }
    session.Screenshot("bookkeeper-mail-heading");
}

// The settings page names the reminder levels in German and explains the number placeholders beside
// their fields; the levels are still stored by their codes.
// Clicks the save button of a page that refuses what its fields hold, and waits for the alert this
// click brings: it takes the place of any alert before it, so one stands at a time.
bool SaveBringsOneAlert(TPageSession& session) {
    session.Eval("window.kvAlertBefore = $('.messagepopup.alert')[0] || null");
    session.Click("#save");
    return session.WaitFor(
        "$('.messagepopup.alert').length === 1 && $('.messagepopup.alert')[0] !== window.kvAlertBefore",
        "one alert, the new one");
}

TEST(BookkeeperPages, SettingsSpeakGerman) {
    TPageSession session;
    AddSeller(session);
    ASSERT_TRUE(session.Open("/settings.php"));
    session.WaitFor("$('#reminders tbody tr').length === 7");
    EXPECT_EQ(session.Eval("$('#reminders tbody td.level').map((i, td) => td.textContent).get().join('|')"),
              "Zahlungserinnerung|Mahnstufe 1|Mahnstufe 2|Mahnstufe 3|Inkasso|Mahnbescheid|Uneinbringlich");
    const std::string shown = session.Eval("document.body.innerText + $('input:visible').map((i, e) => e.value).get().join(' ')");
    for (const char* code : {"Reminder1", "Reminder3", "DebtCollection", "ReminderNotice", "Irrecoverable"})
        EXPECT_EQ(shown.find(code), std::string::npos) << code;
    // Beside the format fields: an example at each, and what each placeholder stands for.
    EXPECT_EQ(session.Eval("$('[name=CompanyInvoiceNumberFormat]').closest('label').find('.hint').text()"), "z. B. RE-[Year]-[Number]");
    const std::string legend = session.Eval("$('#numberPlaceholders')[0].innerText.replace(/\\s+/g, ' ')");
    for (const char* part : {"[Number] laufende Nummer", "[Year] Jahr des Dokumentdatums", "[InternalBuyerNumber] interne Kundennummer"})
        EXPECT_NE(legend.find(part), std::string::npos) << part << " in " << legend;
    EXPECT_EQ(session.Eval("$('#numberPlaceholders').is(':visible')"), "true");
    session.Eval("document.getElementById('numberPlaceholders').scrollIntoView({block: 'center'})");
    session.Screenshot("bookkeeper-settings-numbers");
    session.Eval("document.getElementById('reminders').scrollIntoView({block: 'center'})");
    session.Screenshot("bookkeeper-settings-reminders");

    session.Fill("#reminders tbody tr:nth-child(2) input[name='ReminderCharge[]']", "10,50");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#save"); }));
    session.WaitFor("$('#reminders tbody tr').length === 7");
    EXPECT_EQ(session.Sql("SELECT group_concat(ReminderLevel || '=' || ReminderCharge, ' ') FROM DocumentReminders"),
              "Reminder=0.0 Reminder1=10.5 Reminder2=0.0 Reminder3=0.0 DebtCollection=0.0 ReminderNotice=0.0 Irrecoverable=0.0");
    // The fees come back in euros and cents.
    EXPECT_EQ(session.Eval("$('#reminders input[name=\"ReminderCharge[]\"]').map((i, e) => e.value).get().join(' ')"),
              "0,00 10,50 0,00 0,00 0,00 0,00 0,00");
}

// A reminder fee below 0, beyond 999.999.999.999,99, finer than a cent, with an exponent or no
// amount at all is refused at its field with a German sentence that names the bound, as the days
// field refuses what it cannot use: the field keeps what was typed and nothing is saved. 1e40000
// once ended the program. Typed right, the fee is stored, the largest one to the cent.
TEST(BookkeeperPages, AReminderFeeBelowZeroIsRefusedAtItsField) {
    TPageSession session;
    AddSeller(session);
    ASSERT_TRUE(session.Open("/settings.php"));
    session.WaitFor("$('#reminders tbody tr').length === 7");
    const std::string fees = "SELECT group_concat(ReminderLevel || '=' || ReminderCharge, ' ') FROM DocumentReminders";
    const std::string before = session.Sql(fees);
    // The fee of "Mahnstufe 2".
    const std::string selector = "#reminders tbody tr:nth-child(3) input[name='ReminderCharge[]']";
    const std::string field = json(selector).dump();
    const std::string message = "$(" + field + ").closest('td').find('.fieldmessage').text()";
    struct TTyped {
        std::string Text;
        bool Pasted;  // too long to type key by key
    } refused[] = {{"-5", false},      {"-0,01", false},   {"zwei", false},
                   {"1e40000", false}, {"1e400", false},   {std::string(100000, '9'), true},
                   {"2,505", false},   {"1.000.000.000.000", false}};
    int tries = 0;
    for (const TTyped& typed : refused) {
        SCOPED_TRACE(typed.Text.substr(0, 20) + " (" + std::to_string(typed.Text.size()) + " characters)");
        session.Fill("#CompanyName", "Werkstatt Sommer " + std::to_string(tries++));
        if (typed.Pasted)
            session.Paste(selector, typed.Text);
        else
            session.Fill(selector, typed.Text);
        EXPECT_TRUE(SaveBringsOneAlert(session));
        EXPECT_EQ(session.Eval("$('.messagepopup.alert').last().text()"), "\u00D7Bitte pr\u00FCfen Sie die markierten Felder.");
        EXPECT_EQ(session.Eval(message),
                  "Bitte einen Betrag von 0 bis 999.999.999.999,99 mit h\u00F6chstens 2 Stellen nach dem Komma eingeben, z. B. 2,50.");
        EXPECT_TRUE(session.Eval("$(" + field + ").val() === " + json(typed.Text).dump()) == "true");
        EXPECT_EQ(session.Sql(fees), before);
        EXPECT_EQ(session.Sql("SELECT CompanyName FROM SellerSettings"), "Werkstatt Sommer GmbH");
    }
    session.Eval("document.getElementById('reminders').scrollIntoView({block: 'center'})");
    session.Screenshot("bookkeeper-settings-negative-fee");

    session.Fill("#CompanyName", "Werkstatt Sommer GmbH");
    session.Fill(selector, "2,50");
    session.Fill("#reminders tbody tr:nth-child(4) input[name='ReminderCharge[]']", "999.999.999.999,99");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#save"); }));
    session.WaitFor("$('#reminders tbody tr').length === 7");
    EXPECT_EQ(session.Sql(fees), "Reminder=0.0 Reminder1=0.0 Reminder2=2.5 Reminder3=999999999999.99 DebtCollection=0.0 "
                                 "ReminderNotice=0.0 Irrecoverable=0.0");
    EXPECT_EQ(session.Eval("$('#reminders input[name=\"ReminderCharge[]\"]').map((i, e) => e.value).get().join(' ')"),
              "0,00 0,00 2,50 999.999.999.999,99 0,00 0,00 0,00");
    EXPECT_EQ(session.Eval("$('.fieldmessage').text()"), "");
}

// A price, a quantity or a rate takes a German number of at most 9 digits before the comma and 6
// after it, as many as the stored columns keep exactly: an exponent, 100,000 digits or a seventh
// decimal are refused at the field with a sentence that names the bound, and nothing is saved.
// The largest price is stored whole.
TEST(BookkeeperPages, NumberFieldsTakeNoExponentAndNoEndlessNumber) {
    TPageSession session;
    AddSeller(session);
    AddBuyer(session);
    struct TTyped {
        std::string Text;
        bool Pasted;  // too long to type key by key
    } refused[] = {{"1e400", false},         {"1e40000", false},   {std::string(100000, '9'), true},
                   {"1.000.000.000", false}, {"1,1234567", false}};
    auto enter = [&](const std::string& selector, const TTyped& typed) {
        if (typed.Pasted)
            session.Paste(selector, typed.Text);
        else
            session.Fill(selector, typed.Text);
    };

    ASSERT_TRUE(session.Open("/productedit.php?referer=list"));
    session.WaitFor("$('#tax option').length > 0 && $('#unit option').length > 0");
    session.Fill("#ProductName", "Schaltschrank");
    session.Fill("#ProductId", "P-9");
    for (const TTyped& typed : refused) {
        SCOPED_TRACE("price " + typed.Text.substr(0, 20) + " (" + std::to_string(typed.Text.size()) + " characters)");
        enter("#price", typed);
        EXPECT_TRUE(SaveBringsOneAlert(session));
        EXPECT_EQ(session.Eval("$('#price').closest('label').find('.fieldmessage').text()"),
                  "Bitte einen Betrag mit h\u00F6chstens 9 Stellen vor und 6 Stellen nach dem Komma eingeben, z. B. 1.234,50.");
        EXPECT_EQ(session.Sql("SELECT COUNT(*) FROM Products"), "0");
    }
    session.Screenshot("bookkeeper-productedit-endless-price");
    session.Fill("#price", "999.999.999,999999");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#save"); }));
    EXPECT_EQ(session.Sql("SELECT ProductPrice FROM Products"), "999999999.999999");

    // A quantity in the document editor: the document is not saved while the field holds what it
    // refuses.
    const std::string positions = base::Base64Encode(
        R"([{"ProductName":"Wartung","Quantity":"2","UnitCode":"HUR","Price":"40","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19"}])");
    session.ExecSql("INSERT INTO Documents (DocumentType, DocumentState, DocumentNumber, DocumentDate, DocumentBuyersID, "
                    "DocumentPositions) VALUES ('Invoice', 'Draft', 'Draft_1', '2026-03-02', 1, '" + positions + "')");
    ASSERT_TRUE(session.Open("/documentedit.php?referer=list&ID=1"));
    session.WaitFor(
        "$('#positions td.quantity input').length === 1 && $('#positions td.net').text() === '80,00 EUR'");
    for (const TTyped& typed : refused) {
        SCOPED_TRACE("quantity " + typed.Text.substr(0, 20) + " (" + std::to_string(typed.Text.size()) + " characters)");
        enter("#positions td.quantity input", typed);
        EXPECT_TRUE(session.WaitFor("$('#positions td.quantity .fieldmessage').text() !== ''", "the quantity's message"));
        EXPECT_EQ(session.Eval("$('#positions td.quantity .fieldmessage').text()"),
                  "Bitte eine Zahl mit h\u00F6chstens 9 Stellen vor und 6 Stellen nach dem Komma eingeben, z. B. 2,5.");
        EXPECT_TRUE(SaveBringsOneAlert(session));
        EXPECT_EQ(session.Sql("SELECT DocumentPositions FROM Documents"), positions);
        session.Fill("#positions td.quantity input", "2");
        EXPECT_TRUE(session.WaitFor("$('#positions td.quantity .fieldmessage').text() === ''", "the message gone"));
    }
    session.Screenshot("bookkeeper-documentedit-endless-quantity");
}

// A price or quantity the editor refuses counts for nothing in the sums the page shows while its
// field is red: the row's net and the totals are those of the other rows, and they come back whole
// once the field holds a number again. The price's sentence asks for an amount.
TEST(BookkeeperPages, ARefusedPriceOrQuantityCountsForNothingInTheSums) {
    TPageSession session;
    AddSeller(session);
    AddBuyer(session);
    const std::string positions = base::Base64Encode(
        R"([{"ProductName":"Wartung","Quantity":"2","UnitCode":"HUR","Price":"40","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19"},)"
        R"({"ProductName":"Material","Quantity":"1","UnitCode":"H87","Price":"28","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19"}])");
    session.ExecSql(
        "INSERT INTO Documents (DocumentType, DocumentState, DocumentNumber, DocumentDate, DocumentBuyersID, "
        "DocumentPositions) VALUES ('Invoice', 'Draft', 'Draft_1', '2026-03-02', 1, '" +
        positions + "')");
    ASSERT_TRUE(session.Open("/documentedit.php?referer=list&ID=1"));
    const std::string nets = "$('#positions td.net').map((i, td) => td.textContent).get().join(' | ')";
    const std::string totals =
        "$('#totals tr').map((i, tr) => $(tr).children().map((j, td) => td.textContent).get().join(' = "
        "')).get().join(' | ')";
    const std::string whole =
        "Summe Positionen = 108,00 EUR | Nettobetrag = 108,00 EUR | Umsatzsteuer 19 % auf 108,00 EUR = "
        "20,52 EUR | Gesamtbetrag = 128,52 EUR";
    session.WaitFor(nets + " === '80,00 EUR | 28,00 EUR'", "the rows' sums");
    EXPECT_EQ(session.Eval(totals), whole);
    session.Screenshot("bookkeeper-documentedit-sums-before");
    struct TField {
        std::string Name, Selector, Restored, Message;
    } const fields[] = {
        {"price", "#positions tbody tr:first-child td.amount input", "40",
         "Bitte einen Betrag mit h\u00F6chstens 9 Stellen vor und 6 Stellen nach dem Komma eingeben, z. B. "
         "1.234,50."},
        {"quantity", "#positions tbody tr:first-child td.quantity input", "2",
         "Bitte eine Zahl mit h\u00F6chstens 9 Stellen vor und 6 Stellen nach dem Komma eingeben, z. B. "
         "2,5."},
    };
    for (const TField& field : fields) {
        SCOPED_TRACE(field.Selector);
        const std::string message =
            "$(" + json(field.Selector).dump() + ").closest('td').find('.fieldmessage').text()";
        session.Fill(field.Selector, "1e400");
        EXPECT_TRUE(session.WaitFor(message + " !== ''", "the field's sentence"));
        EXPECT_EQ(session.Eval(message), field.Message);
        EXPECT_EQ(session.Eval(nets), "0,00 EUR | 28,00 EUR");
        EXPECT_EQ(session.Eval(totals),
                  "Summe Positionen = 28,00 EUR | Nettobetrag = 28,00 EUR | Umsatzsteuer 19 % auf "
                  "28,00 EUR = 5,32 EUR | Gesamtbetrag = 33,32 EUR");
        session.Screenshot("bookkeeper-documentedit-sums-refused-" + field.Name);
        EXPECT_TRUE(SaveBringsOneAlert(session));
        EXPECT_EQ(session.Sql("SELECT DocumentPositions FROM Documents"), positions);
        session.Fill(field.Selector, field.Restored);
        EXPECT_TRUE(session.WaitFor(message + " === ''", "the sentence gone"));
        EXPECT_EQ(session.Eval(nets), "80,00 EUR | 28,00 EUR");
        EXPECT_EQ(session.Eval(totals), whole);
    }
}

// A fee or tax rate the settings refuse is named under its field within its column: the tables keep
// their columns' widths, so the reminder levels' and taxes' names stay whole, and however often the
// user saves, one alert stands.
TEST(BookkeeperPages, ARefusedFeeOrRateKeepsItsTableAndOneAlertStands) {
    TPageSession session;
    AddSeller(session);
    ASSERT_TRUE(session.Open("/settings.php"));
    session.WaitFor("$('#reminders tbody tr').length === 7 && $('#taxes tbody tr').length === 5");
    const std::string widths =
        "$('#taxes th, #reminders th').map((i, th) => "
        "th.getBoundingClientRect().width.toFixed(1)).get().join(' ')";
    // Names that do not fit their field or cell, as a person would see them cut.
    const std::string cut =
        "$('#reminders td.level, #taxes input[name=\"TaxName[]\"]').filter((i, e) => e.scrollWidth > "
        "e.clientWidth)"
        ".map((i, e) => e.value || e.textContent).get().join(' | ')";
    const std::string before = session.Eval(widths);
    EXPECT_EQ(session.Eval(cut), "");
    session.Eval("document.getElementById('taxes').scrollIntoView({block: 'start'})");
    session.Screenshot("bookkeeper-settings-tables-before");

    const std::string fee = "#reminders tbody tr:first-child input[name='ReminderCharge[]']",
                      rate = "#taxes tbody tr:nth-child(5) input[name='TaxRate[]']";
    session.Fill(fee, "1e400");
    session.Fill(rate, "1e400");
    for (int save = 0; save < 3; ++save) EXPECT_TRUE(SaveBringsOneAlert(session));
    EXPECT_EQ(session.Eval("$('.messagepopup').text()"),
              "\u00D7Bitte pr\u00FCfen Sie die markierten Felder.");
    for (const std::string& field : {fee, rate}) {
        SCOPED_TRACE(field);
        // The sentence stands under the field, within the field's cell.
        EXPECT_EQ(
            session.Eval(
                "(function() { var input = $(" + json(field).dump() +
                ")[0], cell = input.closest('td');"
                " var m = $(cell).find('.fieldmessage')[0].getBoundingClientRect(), i = "
                "input.getBoundingClientRect(),"
                " c = cell.getBoundingClientRect();"
                " return m.top >= i.bottom && m.left >= c.left && m.right <= c.right && m.height > 0; })()"),
            "true");
    }
    EXPECT_EQ(session.Eval(widths), before);
    EXPECT_EQ(session.Eval(cut), "");
    session.Eval("document.getElementById('taxes').scrollIntoView({block: 'start'})");
    session.Screenshot("bookkeeper-settings-tables-refused");
}

// Buyers re-imported from a spreadsheet on a German system (Windows-1252, semicolons, CR LF) with
// one changed cell: with the page's choices as they come (known names skipped) the known buyers stay
// as they are; imported with known names, the known customer numbers take the file's cells, and the
// message counts the rows it changed.
TEST(BookkeeperPages, ReimportedBuyersTakeTheChangedCellOnlyWhenKnownNamesAreImported) {
    TPageSession session;
    const std::string header = "Name;Kundennummer;PLZ;Ort\r\n";
    const std::string first = header + "B\xE4" "ckerei Korn;K-3001;20095;Hamburg\r\nG\xE4rtnerei Blum;K-3002;24103;Kiel\r\n";
    const std::string changed = header + "B\xE4" "ckerei Korn;K-3001;20095;Hamburg\r\nG\xE4rtnerei Blum;K-3002;23552;L\xFC" "beck\r\n";
    struct Round {
        std::string File;
        const char* Dups;  // the choice the user makes, or none
        const char* Message;
        const char* Stored;
    } rounds[] = {
        {first, nullptr, "Es wurden 2 Kunden importiert.", "Bäckerei Korn|K-3001|20095|Hamburg / Gärtnerei Blum|K-3002|24103|Kiel"},
        {changed, nullptr, "Es wurden 0 Kunden importiert.", "Bäckerei Korn|K-3001|20095|Hamburg / Gärtnerei Blum|K-3002|24103|Kiel"},
        {changed, "trotzdem", "Es wurden 1 Kunden importiert.", "Bäckerei Korn|K-3001|20095|Hamburg / Gärtnerei Blum|K-3002|23552|Lübeck"},
    };
    int round = 0;
    for (const Round& r : rounds) {
        const std::string file = (session.Folder() / ("kunden" + std::to_string(round) + ".csv")).string();
        WriteWholeFile(file, r.File);
        ASSERT_TRUE(session.Open("/buyers_import.html"));
        session.ChooseFile("#file", file);
        session.WaitFor("$('#preview tbody tr').length === 2 && $('#assignments select').length > 5");
        EXPECT_EQ(session.Eval("$('#assignments select[aria-label=Kundennummer]').val()"), "1");
        EXPECT_EQ(session.Eval("$('[name=CSVDups]').val()"), "DupsIgnore") << "known names are skipped unless chosen";
        if (r.Dups) session.Choose("[name=CSVDups]", r.Dups);
        session.Screenshot("bookkeeper-reimport-" + std::to_string(round++));
        ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#importButton"); }));
        EXPECT_TRUE(session.WaitFor("$('.messagepopup').text().includes('" + std::string(r.Message) + "')", "import message"))
            << session.Eval("$('.messagepopup').text()");
        session.WaitFor("$('#buyers tbody tr[id]').length === 2");
        EXPECT_EQ(session.Sql("SELECT group_concat(BuyerName || '|' || BuyerId || '|' || BuyerPostcode || '|' || BuyerCity, ' / ') FROM Buyers"),
                  r.Stored) << r.Message;
    }
    session.Screenshot("bookkeeper-reimported");
}

// At 1024x768 the navigation is a bar along the top, where the messages appear. A message that stays
// (a failed import) lies over some of its links: a real click on such a link reaches the link, and
// only the message's own close button takes a click.
TEST(BookkeeperPages, AMessageLetsClicksThroughToTheNavigation) {
    TPageSession session;
    session.SetWindowSize(1024, 768);
    ASSERT_TRUE(session.Open("/buyerslist.php?@FailureText=Der+Import+der+Kunden+ist+fehlgeschlagen%3A+No+file+content"));
    ASSERT_TRUE(session.WaitFor("$('.messagepopup.error').length === 1", "the import's message"));
    // The navigation's link whose middle the message covers (the documents first, as a person reaches them).
    const std::string covered = session.Eval(
        "(function() { var box = $('.messagepopup')[0].getBoundingClientRect();"
        " var links = $('nav.sidebar a[href$=\"Invoice\"], nav.sidebar a[href$=\"Offer\"], nav.sidebar a[href$=\".php\"]').filter(function() {"
        "  var r = this.getBoundingClientRect(), x = r.left + r.width / 2, y = r.top + r.height / 2;"
        "  return x > box.left && x < box.right && y > box.top && y < box.bottom; });"
        " return links.length ? links.first().attr('href') : ''; })()");
    session.Screenshot("bookkeeper-message-over-navigation");
    ASSERT_NE(covered, "") << "the message lies over a link of the navigation at 1024x768";
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("nav.sidebar a[href=\"" + covered + "\"]"); }));
    EXPECT_NE(session.Eval("location.href").find(covered), std::string::npos) << session.Eval("location.href");

    ASSERT_TRUE(session.Open("/buyerslist.php?@FailureText=Der+Import+der+Kunden+ist+fehlgeschlagen%3A+No+file+content"));
    ASSERT_TRUE(session.WaitFor("$('.messagepopup.error').length === 1", "the import's message"));
    session.Click(".messagepopup .close");
    EXPECT_TRUE(session.WaitFor("$('.messagepopup').length === 0", "closed by its button"));
    EXPECT_NE(session.Eval("location.href").find("/buyerslist.php"), std::string::npos);

    // An error too long for the window scrolls under the mouse wheel, although clicks pass through it.
    session.SetWindowSize(1024, 400);
    std::string longText = "Die E-Rechnung wurde nicht erstellt, es fehlen:";
    for (int line = 1; line <= 40; ++line) longText += "<br>Angabe " + std::to_string(line);
    session.Eval("ShowMessagePopup(" + json(longText).dump() + ", 'error')");
    ASSERT_TRUE(session.WaitFor("$('.messagepopup.error').length === 1 && $('.messagepopup.error')[0].scrollHeight > "
                                "$('.messagepopup.error')[0].clientHeight", "a long error that scrolls"));
    session.Wheel(".messagepopup.error", 300);
    EXPECT_TRUE(session.WaitFor("$('.messagepopup.error')[0].scrollTop > 0", "the error scrolled by the wheel"));
}

}  // namespace
}  // namespace kv::test
