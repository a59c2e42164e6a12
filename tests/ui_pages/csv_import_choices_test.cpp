// The CSV import as a file from a spreadsheet program on a German system reaches it: the encoding
// and separator are found from the file, and the user's choices and column assignment come back on
// the next import, from the program's settings (a new browser with an empty profile sees them).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/ui_pages/page_session.h"

namespace kv::test {
namespace {

void ForgetImportChoices(TPageSession& session) {
    session.Eval("window.kvReset = false; KvPostJSON('importsettings.php', {page: 'buyers', settings: {}})"
                 ".done(function() { window.kvReset = true; }); 1");
    session.WaitFor("window.kvReset === true", "choices forgotten");
}

TEST(CsvImportChoices, EncodingAndSeparatorAreFoundAndTheUsersChoicesComeBack) {
    {
        TPageSession session;
        ASSERT_TRUE(session.Open("/buyers_import.html"));
        ForgetImportChoices(session);
        ASSERT_TRUE(session.Open("/buyers_import.html"));
        // Windows-1252 with semicolons, as a spreadsheet program saves "CSV" on a German system.
        const std::string file = (session.Folder() / "kunden.csv").string();
        WriteWholeFile(file, "Firma;Kundennummer;Anschrift;PLZ;Ort\r\n"
                             "B\xE4" "ckerei K\xF6hler;K-3001;Hauptstra\xDF" "e 5;10115;Berlin\r\n"
                             "\"M\xFCller; Partner\";K-3002;Am Gr\xFCnen Weg 2;24103;Kiel\r\n");
        session.ChooseFile("#file", file);
        session.WaitFor("$('#preview tbody tr').length === 2 && $('#assignments select').length > 5");
        EXPECT_EQ(session.Eval("$('#preview tbody tr:eq(0) td:first').text()"), "Bäckerei Köhler");
        EXPECT_EQ(session.Eval("$('#preview tbody tr:eq(1) td:first').text()"), "Müller; Partner");
        EXPECT_EQ(session.Eval("$('[name=CSVEncoding]').val() + '|' + $('[name=CSVSeparator]').val() + '|' + $('[name=CSVLineBreak]').val()"),
                  "ansi|;|CRLF");
        // The headers name no field: the user assigns name and street and imports known names too.
        EXPECT_EQ(session.Eval("$('#assignments select[aria-label=Name]').val()"), "");
        session.Choose("#assignments select[aria-label=Name]", "1");
        session.Choose("#assignments select[aria-label='Straße']", "3");
        session.Choose("[name=CSVDups]", "trotzdem");
        session.Screenshot("buyers_import-windows1252");
        ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#importButton"); }));
        session.WaitFor("$('#buyers tbody tr[id]').length === 2");
        EXPECT_EQ(session.Sql("SELECT group_concat(BuyerName || '|' || BuyerId || '|' || BuyerStreet || '|' || BuyerCity, ' / ') FROM Buyers"),
                  "Bäckerei Köhler|K-3001|Hauptstraße 5|Berlin / Müller; Partner|K-3002|Am Grünen Weg 2|Kiel");
        EXPECT_EQ(session.Eval("String(localStorage.length + sessionStorage.length) + '|' + document.cookie"), "0|");
    }
    // Next time, in a browser with a fresh profile: the choices are back, and a UTF-8 file with
    // commas is read as such.
    TPageSession session;
    ASSERT_TRUE(session.Open("/buyers_import.html"));
    session.WaitFor("$('[name=CSVDups]').val() === 'DupsImport'", "remembered duplicates choice");
    const std::string file = (session.Folder() / "kunden-utf8.csv").string();
    WriteWholeFile(file, "Kundennummer,Firma,Ort,Anschrift\n"
                         "K-3003,Gärtnerei Blum,Kiel,Am Feld 3\n");
    session.ChooseFile("#file", file);
    session.WaitFor("$('#preview tbody tr').length === 1 && $('#assignments select').length > 5");
    EXPECT_EQ(session.Eval("$('#preview tbody tr:eq(0) td:eq(1)').text()"), "Gärtnerei Blum");
    EXPECT_EQ(session.Eval("$('[name=CSVEncoding]').val() + '|' + $('[name=CSVSeparator]').val() + '|' + $('[name=CSVLineBreak]').val()"),
              "utf-8|,|LF");
    // Name and street follow their column headers to where this file has them.
    EXPECT_EQ(session.Eval("$('#assignments select[aria-label=Name]').val()"), "1");
    EXPECT_EQ(session.Eval("$('#assignments select[aria-label=\"Stra\\u00DFe\"]').val()"), "3");
    EXPECT_EQ(session.Eval("$('#assignments select[aria-label=Kundennummer]').val()"), "0");
    session.Screenshot("buyers_import-remembered");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#importButton"); }));
    session.WaitFor("$('#buyers tbody tr[id]').length === 1");
    EXPECT_EQ(session.Sql("SELECT BuyerName || '|' || BuyerStreet || '|' || BuyerCity FROM Buyers"), "Gärtnerei Blum|Am Feld 3|Kiel");
    ForgetImportChoices(session);
}

TEST(CsvImportChoices, AFileTheDialogDoesNotHandOverOrThatCannotBeReadIsNamedNotIgnored) {
    TPageSession session;
    ASSERT_TRUE(session.Open("/buyers_import.html"));
    // The dialog closes without a file (as it does for a path typed in and confirmed with Enter).
    session.Click("#file");
    session.WaitFor("$('#file').closest('label').find('.fieldmessage').text() !== ''", "message after the dialog");
    EXPECT_EQ(session.Eval("$('#file').closest('label').find('.fieldmessage').text()"),
              "Es wurde keine Datei übernommen. Ein im Dialog eingetippter Pfad wird nur mit dem Knopf „Öffnen“ "
              "übernommen, nicht mit der Eingabetaste.");
    // A file gone between the dialog and the reading.
    session.ChooseFile("#file", (session.Folder() / "kunden-weg.csv").string());
    session.WaitFor("$('#file').closest('label').find('.fieldmessage').text().startsWith('Die Datei')", "read error");
    EXPECT_EQ(session.Eval("$('#file').closest('label').find('.fieldmessage').text()"),
              "Die Datei kunden-weg.csv kann nicht gelesen werden. Prüfen Sie, ob sie noch da ist und Sie sie lesen dürfen.");
    session.Screenshot("buyers_import-unreadable");
    // A readable file is then taken, wherever it lies; the message goes.
    const std::string file = (session.Folder() / "kunden.csv").string();
    WriteWholeFile(file, "Firma;Ort\nGärtnerei Blum;Kiel\n");
    session.ChooseFile("#file", file);
    session.WaitFor("$('#preview tbody tr').length === 1", "preview");
    EXPECT_EQ(session.Eval("$('#file').closest('label').find('.fieldmessage').text()"), "");
}

// A UTF-8 file with one line a Windows program appended in its own code page: the page proposes
// UTF-8 (the other lines read right) and names the line; the import stores nothing and says why.
TEST(CsvImportChoices, AUTF8FileWithALineInAnotherEncodingIsNamedAndImportsNothing) {
    TPageSession session;
    ASSERT_TRUE(session.Open("/buyers_import.html"));
    ForgetImportChoices(session);
    ASSERT_TRUE(session.Open("/buyers_import.html"));
    const std::string file = (session.Folder() / "kunden-gemischt.csv").string();
    WriteWholeFile(file, "Firma;Ort\r\nM\xC3\xBCller GmbH;K\xC3\xB6ln\r\nSchmidt KG;Bonn\r\nB\xE4" "cker;Hamm\r\n");
    session.ChooseFile("#file", file);
    session.WaitFor("$('#preview tbody tr').length === 3 && $('#assignments select').length > 5");
    EXPECT_EQ(session.Eval("$('[name=CSVEncoding]').val()"), "utf-8");
    EXPECT_EQ(session.Eval("$('#preview tbody tr:eq(0) td:first').text()"), "Müller GmbH");
    EXPECT_EQ(session.Eval("$('#previewProblems').text()"),
              "Kein gültiges UTF-8 in Zeile 4. Ein Import als UTF-8 speichert deshalb nichts; speichern Sie die "
              "Datei ganz als UTF-8.");
    session.Choose("#assignments select[aria-label=Name]", "0");
    session.Screenshot("buyers_import-mixed-encoding");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#importButton"); }));
    const std::string message =
        "Der Import der Kunden ist fehlgeschlagen: Zeile 4: der Text ist kein gültiges UTF-8. Speichern Sie die "
        "Datei ganz als UTF-8, oder wählen Sie die Kodierung, in der sie gespeichert ist.";
    EXPECT_TRUE(session.WaitFor("$('.messagepopup').text().includes(" + nlohmann::json(message).dump() + ")", "import message"))
        << session.Eval("$('.messagepopup').text()");
    EXPECT_EQ(session.Sql("SELECT count(*) FROM Buyers"), "0");
    ForgetImportChoices(session);
}

// A header that spells a field's name as a spreadsheet or an old system writes it (another letter
// case, "ss" for "ß", "ae", "oe", "ue" for an umlaut) feeds that field without the user assigning
// it; a header that is only near the name feeds nothing. Each file goes through the import as the
// user runs it.
TEST(CsvImportChoices, AHeaderSpelledWithoutUmlautsOrInAnotherCaseFeedsItsField) {
    struct TCase {
        const char* Header;
        const char* Label;   // the field's label on the page
        const char* Column;  // its column in the table
        bool Matched;
    };
    const TCase cases[] = {
        {"Strasse", "Straße", "BuyerStreet", true},
        {"STRASSE", "Straße", "BuyerStreet", true},
        {"straße", "Straße", "BuyerStreet", true},
        {" Strasse ", "Straße", "BuyerStreet", true},
        {"buyerstreet", "Straße", "BuyerStreet", true},
        {"Glaeubiger-ID", "Gläubiger-ID", "BuyerCreditorReferenceID", true},
        {"GLÄUBIGER-ID", "Gläubiger-ID", "BuyerCreditorReferenceID", true},
        {"Strase", "Straße", "BuyerStreet", false},
        {"Strasze", "Straße", "BuyerStreet", false},
        {"Glabiger-ID", "Gläubiger-ID", "BuyerCreditorReferenceID", false},
    };
    TPageSession session;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TCase& c = cases[i];
        SCOPED_TRACE(c.Header);
        ASSERT_TRUE(session.Open("/buyers_import.html"));
        // The choices kept from the case before would assign the column by the user's last choice.
        ForgetImportChoices(session);
        ASSERT_TRUE(session.Open("/buyers_import.html"));
        const std::string name = "Firma " + std::to_string(i);
        const std::string file = (session.Folder() / ("kunden-" + std::to_string(i) + ".csv")).string();
        WriteWholeFile(file, std::string("Name;") + c.Header + "\n" + name + ";Wert " + std::to_string(i) + "\n");
        session.ChooseFile("#file", file);
        session.WaitFor("$('#preview tbody tr').length === 1 && $('#assignments select').length > 5");
        const std::string select = "#assignments select[aria-label=" + nlohmann::json(c.Label).dump() + "]";
        EXPECT_EQ(session.Eval("$('" + select + "').val()"), c.Matched ? "1" : "");
        EXPECT_EQ(session.Eval("$('#assignments select[aria-label=Name]').val()"), "0");
        if (i == 0) session.Screenshot("buyers_import-header-spellings");
        ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#importButton"); }));
        session.WaitFor("$('#buyers').length === 1", "buyers list after the import");
        EXPECT_EQ(session.Sql(std::string("SELECT ifnull(") + c.Column + ", '') FROM Buyers WHERE BuyerName = '" + name + "'"),
                  c.Matched ? "Wert " + std::to_string(i) : "");
    }
    ForgetImportChoices(session);
}

}  // namespace
}  // namespace kv::test
