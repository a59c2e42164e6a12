// The settings page, the CSV import and a buyer whose name looks like markup, each through the
// real pages with mouse and keyboard; the project file is checked afterwards.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "tests/ui_pages/page_session.h"

namespace kv::test {
namespace {

// Works the settings page and the buyers' CSV import in a real browser and compares what the page
// shows with what reaches the project file. Each test has its own TPageSession: it opens a page,
// waits until the page's script has filled it, then clicks and types. Eval reads the page and Sql
// reads the file. A click that loads a page runs inside WaitForNavigation, so the checks after it
// meet the new page. The waits before the first input matter because many selectors go by row
// position.
TEST(SettingsAndImportPages, SettingsSaveCompanyTaxesAndUnits) {
    TPageSession session;
    ASSERT_TRUE(session.Open("/settings.php"));
    // These are the rows a project starts with. The later row numbers and totals build on them,
    // such as six taxes after one is added.
    session.WaitFor("$('#taxes tbody tr').length === 5 && $('#units tbody tr').length === 12 && $('#reminders tbody tr').length === 7");
    session.Fill("#CompanyName", "Werkstatt Sommer GmbH");
    // Differs from the number accepted below only in its last digit, so length and shape are right
    // and only the check digits give it away.
    session.Fill("#CompanyIBAN", "DE02 1203 0000 0000 2020 52");
    // Type sends its keys to whatever has the focus, so this relies on the click putting the
    // cursor into the new row's name field; Tab then leads to the rate.
    session.Click("#addTax");
    session.Type("Buch");
    session.Press("Tab");
    session.Type("5,5x");
    // Not wrapped in WaitForNavigation: the answer expected here is a message at each field, which
    // the next two waits look for.
    session.Click("#save");
    // Two mistakes, each named at its field; nothing is stored.
    session.WaitFor("$('#CompanyIBAN').closest('label').find('.fieldmessage').text().includes('Pr\\u00FCfziffer')");
    session.WaitFor("$('#taxes tbody tr:last .fieldmessage').text().includes('Zahl')");
    session.Screenshot("settings-messages");
    // Counts rows rather than looking at the IBAN, so saving just the valid company name would be
    // noticed too.
    EXPECT_EQ(session.Sql("SELECT COUNT(*) FROM SellerSettings"), "0");
    // Only the two refused entries are typed again. The company name and the tax name must have
    // stayed in the form, or the queries at the end fail.
    session.Fill("#CompanyIBAN", "DE02 1203 0000 0000 2020 51");
    session.Fill("#taxes tbody tr:last-child input[name='TaxRate[]']", "5,5");
    // A unit more, one less.
    session.Click("#addUnit");
    session.Type("Paket");
    session.Press("Tab");
    session.Type("XPK");
    // Twelve units plus one less one is 12 again, so the total alone proves nothing; the checks
    // below also look for the new code XPK and the missing MLT.
    session.Click("#units tbody tr:nth-child(12) button");
    session.Fill("#reminders tbody tr:nth-child(2) input[name='ReminderCharge[]']", "2,50");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#save"); }));
    session.WaitFor("$('#taxes tbody tr').length === 6 && $('.messagepopup.success').length === 1");
    session.Screenshot("settings");

    // The IBAN is typed in groups and stored without blanks. The country was not typed, yet DE is
    // stored.
    EXPECT_EQ(session.Sql("SELECT CompanyName || '|' || CompanyIBAN || '|' || CompanyCountry FROM SellerSettings"),
              "Werkstatt Sommer GmbH|DE02120300000000202051|DE");
    // The rate typed as 5,5 is stored with a point, and the new tax has category S although the
    // test chose none.
    EXPECT_EQ(session.Sql("SELECT group_concat(TaxName || '=' || TaxRate || TaxCategory, ', ') FROM Taxes"),
              "VAT19=19.0S, VAT7=7.0S, VAT20=20.0S, ZeroRate=0.0Z, Reverse Charge=0.0AE, Buch=5.5S");
    EXPECT_EQ(session.Sql("SELECT COUNT(*) FROM Units"), "12");
    EXPECT_EQ(session.Sql("SELECT COUNT(*) FROM Units WHERE UnitCodeName='Paket' AND UnitCode='XPK'"), "1");
    EXPECT_EQ(session.Sql("SELECT COUNT(*) FROM Units WHERE UnitCode='MLT'"), "0");
    EXPECT_EQ(session.Sql("SELECT ReminderCharge FROM DocumentReminders WHERE ReminderLevel='Reminder1'"), "2.5");
    EXPECT_EQ(session.Sql("SELECT COUNT(*) FROM DocumentReminders"), "7");
}

// "Kopie an (CC)" is stored only as a send takes it: a list with a part that is no single address,
// or with an address that no envelope carries, is refused with the send's sentence, in the page's
// message and under the field, the field keeps what was typed and the stored settings stay; the
// forms a send takes are stored as typed.
TEST(SettingsAndImportPages, ACopyListIsStoredOnlyWhenASendTakesIt) {
    TPageSession session;
    // The seller exists from the start but has no mail settings, so whatever storedCopies finds
    // was put there by a save.
    session.ExecSql("INSERT INTO SellerSettings (CompanyName) VALUES ('Werkstatt Sommer GmbH')");
    const std::string storedCopies = "SELECT CompanyEMailSettings FROM SellerSettings";
    // The lambda returns nothing because ASSERT_TRUE leaves the function it stands in without a
    // value.
    auto open = [&] {
        ASSERT_TRUE(session.Open("/settings.php"));
        session.WaitFor("$('#reminders tbody tr').length === 7 && $('#CcEMailAddresses').length === 1");
    };
    const std::string fieldMessage = "$('#CcEMailAddresses').closest('label').find('.fieldmessage').text()";
    const std::string field =
        "Im Feld \u201EKopie an (CC)\u201C unter \u201EMeine Firma\u201C \u203A \u201EE-Mail-Versand\u201C ";
    // The verb comes in with the named part, since the sentence changes with the number: one part
    // takes "ist ... keine einzelne", two take "sind ... und ... keine einzelnen".
    auto noSingleAddress = [&](const std::string& named) {
        return field + named +
               "; wer darin steht, erhielte keine Kopie. Schreiben Sie jede Adresse f\u00FCr sich, getrennt "
               "durch Komma oder Semikolon.";
    };
    struct TRefused {
        std::string Copies;
        std::string Sentence;
    } const refused[] = {
        {"anna@kunde.test\", bernd@kunde.test (B\u00FCro \"Nord)",
         noSingleAddress("ist \u201Eanna@kunde.test\", bernd@kunde.test (B\u00FCro \"Nord)\u201C keine einzelne "
                         "E-Mail-Adresse")},
        {"anna@kunde.test\", bernd@kunde.test, carl@kunde.test (Werk \"Nord)",
         noSingleAddress("ist \u201Eanna@kunde.test\", bernd@kunde.test, carl@kunde.test (Werk \"Nord)\u201C keine "
                         "einzelne E-Mail-Adresse")},
        {"Anna <anna@kunde.test>\", Bernd <bernd@kunde.test> (Lager \")",
         noSingleAddress("ist \u201EAnna <anna@kunde.test>\", Bernd <bernd@kunde.test> (Lager \")\u201C keine "
                         "einzelne E-Mail-Adresse")},
        {"anna@kunde.test\", bernd@kunde.test; carl@kunde.test",
         noSingleAddress("ist \u201Eanna@kunde.test\"\u201C keine einzelne E-Mail-Adresse")},
        {"c@kunde.test; Team: d@kunde.test, e@kunde.test;",
         noSingleAddress("ist \u201ETeam: d@kunde.test, e@kunde.test;\u201C keine einzelne E-Mail-Adresse")},
        // An address in quotes, alone or as a spreadsheet puts it, is no address; a quoted local part
        // with a blank is one that no envelope carries. Every send would refuse them.
        {"\"anna@kunde.test\", bernd@kunde.test",
         noSingleAddress("ist \u201E\"anna@kunde.test\"\u201C keine einzelne E-Mail-Adresse")},
        {"\"anna@kunde.test\",\"bernd@kunde.test\"",
         noSingleAddress("sind \u201E\"anna@kunde.test\"\u201C und \u201E\"bernd@kunde.test\"\u201C keine "
                         "einzelnen E-Mail-Adressen")},
        {"\"anna maria\"@kunde.test",
         field + "ist die E-Mail-Adresse \u201E\"anna maria\"@kunde.test\u201C ung\u00FCltig: Sie ist leer oder "
                 "enth\u00E4lt <, >, Leerzeichen oder Steuerzeichen."},
    };
    open();
    for (const TRefused& c : refused) {
        SCOPED_TRACE(c.Copies);
        session.Fill("#CcEMailAddresses", c.Copies);
        // The form is sent and the refusal comes back with a newly loaded page, so the checks
        // below read what that page was given.
        ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#save"); }));
        EXPECT_TRUE(session.WaitFor("$('.messagepopup.error').length === 1", "the refusal"));
        // text() gathers all text inside the popup, so the × in front of the message belongs to
        // the expected value.
        EXPECT_EQ(session.Eval("$('.messagepopup.error').text()"),
                  "\u00D7Die Einstellungen wurden NICHT erfolgreich gespeichert.\n" + c.Sentence);
        EXPECT_EQ(session.Eval(fieldMessage), c.Sentence);
        // Quotes and angle brackets must survive being written back into the page.
        EXPECT_EQ(session.Eval("$('#CcEMailAddresses').val()"), c.Copies);
        EXPECT_EQ(session.Sql(storedCopies), "");
    }
    // The screenshot takes the visible part of the window, so the field is brought into it first.
    session.Eval("document.getElementById('CcEMailAddresses').scrollIntoView({block: 'center'})");
    session.Screenshot("settings-copy-list-refused");

    // These use the same signs as the refused lists, but in places where they are allowed. In the
    // last one, neither the comma in "Müller, Hans" nor the semicolon inside the brackets
    // separates; only the semicolon between the two addresses does.
    for (const std::string copies :
         {"\"anna@kunde.test\" <anna@kunde.test>", "\"c(d@e)\"@kunde.test",
          "M\u00FCller, Hans <hans@kunde.test>; anna@kunde.test (B\u00FCro; Zentrale)"}) {
        SCOPED_TRACE(copies);
        open();
        session.Fill("#CcEMailAddresses", copies);
        ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#save"); }));
        EXPECT_TRUE(session.WaitFor("$('.messagepopup.success').length === 1", "the save"));
        EXPECT_EQ(session.Eval(fieldMessage), "");
        // The mail settings are stored as a JSON object in Base64, so both layers come off before
        // the comparison.
        const nlohmann::json account = nlohmann::json::parse(base::Base64Decode(session.Sql(storedCopies)));
        EXPECT_EQ(account["CcEMailAddresses"], copies);
    }
}

TEST(SettingsAndImportPages, CsvImportShowsTheFirstRowsAndImportsThem) {
    TPageSession session;
    const std::string file = (session.Folder() / "kunden.csv").string();
    // The file starts with a UTF-8 byte order mark; if it stuck to the first heading, "Name" would
    // not be matched below. The literal is split after \x9F because the following e would be read
    // as another hex digit. The quoted name holds a semicolon that must not separate columns.
    WriteWholeFile(file,
                   "\xEF\xBB\xBFName;Kundennummer;Stra\xC3\x9F" "e;PLZ;Ort\r\n"
                   "Gärtnerei Blum;K-2001;Am Feld 3;24103;Kiel\r\n"
                   "\"Schmidt; Söhne\";K-2002;Ringstraße 1;10115;Berlin\r\n"
                   "Müller & Co. <img src=x onerror=window.kvInjected=1>;K-2003;Markt 2;01067;Dresden\r\n");
    ASSERT_TRUE(session.Open("/buyers_import.html"));
    session.ChooseFile("#file", file);
    session.WaitFor("$('#preview tbody tr').length === 3 && $('#assignments select').length > 5");
    EXPECT_EQ(session.Eval("$('#preview tbody tr:eq(1) td:first').text()"), "Schmidt; Söhne");
    // The header's names found their fields; the street column is assigned by hand.
    EXPECT_EQ(session.Eval("$('#assignments select[aria-label=Name]').val()"), "0");
    // The values are column positions counted from 0.
    EXPECT_EQ(session.Eval("$('#assignments select[aria-label=Kundennummer]').val()"), "1");
    // Choose goes by the visible text, not the value: "3" picks the third column, although the
    // values above count from 0.
    session.Choose("#assignments select[aria-label='Straße']", "3");
    session.Screenshot("buyers_import");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#importButton"); }));
    session.WaitFor("$('#buyers tbody tr[id]').length === 3");
    EXPECT_EQ(session.Sql("SELECT group_concat(BuyerName || '|' || BuyerId || '|' || BuyerStreet || '|' || BuyerCity, ' / ') FROM Buyers"),
              "Gärtnerei Blum|K-2001|Am Feld 3|Kiel / Schmidt; Söhne|K-2002|Ringstraße 1|Berlin / "
              "Müller &amp; Co. &lt;img src=x onerror=window.kvInjected=1&gt;|K-2003|Markt 2|Dresden")
        << "imported texts are stored HTML-encoded like typed ones";
    // An imported name that looks like markup is listed as text.
    EXPECT_EQ(session.Eval("$('#buyers tbody td').filter((i, td) => td.textContent.startsWith('M\\u00FCller')).text()"),
              "Müller & Co. <img src=x onerror=window.kvInjected=1>");
    // The variable would exist only if the browser had built the img element and run its onerror.
    EXPECT_EQ(session.Eval("String(window.kvInjected)"), "undefined");
    ASSERT_TRUE(session.Open("/products_import.html"));
    session.Screenshot("products_import");
}

}  // namespace
}  // namespace kv::test
