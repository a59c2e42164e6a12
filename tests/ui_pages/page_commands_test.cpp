// The program's commands that pages send where a user expects them: the online update on the
// settings page, the editor's preview of the unsaved document, saving a file an e-invoice carries,
// and the page source while developer tools are switched on.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "host/windows/context_menu_script.h"
#include "tests/ui_pages/page_session.h"

namespace kv::test {
namespace {

using nlohmann::json;

// Checks what pages ask of the program. Each test works a page in the session's browser and then
// waits for the text the page posts as a web message, which TPageSession collects and
// WaitForMessage finds by its prefix. Where a message carries data, the part behind the prefix is
// decoded and compared with what the page was given. The preview test also reads the project file,
// because that command must leave it unchanged.
TEST(PageCommands, SettingsPageLooksForUpdates) {
    TPageSession session;
    ASSERT_TRUE(session.Open("/settings.php"));
    session.Click("#onlineUpdate");
    EXPECT_EQ(session.WaitForMessage("OnlineUpdate"), "OnlineUpdateExecute");
    EXPECT_EQ(session.Eval("$('#onlineUpdate').text()"), "Nach Updates suchen");
}

TEST(PageCommands, TheEditorPreviewsTheDocumentAsItStandsOnThePage) {
    TPageSession session;
    session.ExecSql("INSERT INTO SellerSettings (CompanyName) VALUES ('Werkstatt Sommer GmbH')");
    // Buyer and positions are JSON arrays kept as Base64 in the document's row, so a row inserted
    // by hand needs the same form for the editor to read it.
    const std::string buyer = base::Base64Encode(R"([{"BuyerName":"Gärtnerei Blum & Söhne","BuyerStreet":"Am Feld 3","BuyerPostcode":"24103","BuyerCity":"Kiel"}])");
    const std::string positions = base::Base64Encode(
        R"([{"ProductName":"Wartung <b>Heizung</b>","Quantity":"2","UnitCode":"HUR","Price":"45.5","TaxName":"VAT19","TaxCategory":"S","TaxRate":"19"}])");
    session.ExecSql("INSERT INTO Documents (DocumentType, DocumentState, DocumentNumber, DocumentDate, DocumentBuyersID, "
                    "DocumentBuyersData, DocumentPositions, DocumentCurrency) VALUES ('Invoice', 'Draft', 'RE-2026-0042', "
                    "'2026-12-01', 1, '" + buyer + "', '" + positions + "', 'EUR')");
    ASSERT_TRUE(session.Open("/documentedit.php?referer=list&ID=1"));
    // 2 × 45.50 gives 91,00: the stored positions have arrived and been calculated.
    session.WaitFor("$('#positions td.net').text() === '91,00 EUR'");
    // Changed, not saved: the preview shows the change.
    session.Fill("#positions td.quantity input", "3");
    // 3 × 45.50. Without this wait the preview could be asked for before the new quantity is
    // worked in.
    session.WaitFor("$('#positions td.net').text() === '136,50 EUR'");
    session.Click("#preview");
    const std::string message = session.WaitForMessage("Preview: ");
    ASSERT_EQ(message.rfind("Preview: ", 0), 0u);
    // 9 is the length of "Preview: ". The assertion before it matters, since WaitForMessage
    // returns an empty text on timeout and substr would throw.
    const std::string html = base::Base64Decode(message.substr(9));
    // 19 % on 136,50 is 25,935, which makes 162,435 and rounds to 162,44. The names must appear
    // encoded exactly once.
    for (const char* expected : {"Rechnung RE-2026-0042", "Gärtnerei Blum &amp; Söhne", "24103 Kiel", "01.12.2026",
                                        "Wartung &lt;b&gt;Heizung&lt;/b&gt;", "136,50 EUR", "162,44 EUR", "noch nicht gespeichert"})
        EXPECT_NE(html.find(expected), std::string::npos) << expected << "\n" << html;
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    // The unit price with two decimals, as the editor shows it (and the printed document).
    EXPECT_EQ(session.Eval("$('#positions input[aria-label=Einzelpreis]').val()"), "45,50");
    // The cell's edges are part of the search because 45,5 is also the beginning of 45,50.
    EXPECT_NE(html.find(">45,50</td>"), std::string::npos) << html;
    EXPECT_EQ(html.find(">45,5</td>"), std::string::npos) << html;
    EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
    // The row must still hold the positions inserted above, with quantity 2.
    EXPECT_EQ(session.Sql("SELECT COUNT(*) FROM Documents WHERE DocumentPositions = '" + positions + "'"), "1")
        << "the preview saves nothing";
}

TEST(PageCommands, TheDownloadPageHandsTheAttachedFileToTheProgram) {
    TPageSession session;
    // The address is percent-encoded: %3C1%3E stands for <1>, and %3D%3D for the == that ends the
    // Base64 data.
    ASSERT_TRUE(session.Open("/embedded_download.html?filename=Stundenzettel%20%3C1%3E.pdf&data=JVBERi0xLjQgU3R1bmRlbg%3D%3D"));
    const std::string message = session.WaitForMessage("embeddedDocument_download: ");
    ASSERT_EQ(message.rfind("embeddedDocument_download: ", 0), 0u);
    // 27 is the length of the prefix including its blank. The file's content is still Base64
    // inside the JSON.
    const json file = json::parse(message.substr(27), nullptr, false);
    EXPECT_EQ(file.value("filename", ""), "Stundenzettel <1>.pdf");
    EXPECT_EQ(base::Base64Decode(file.value("data", "")), "%PDF-1.4 Stunden");
    session.Screenshot("embedded_download");
}

TEST(PageCommands, ThePageSourceIsOfferedOnlyWithDeveloperTools) {
    TPageSession session;
    ASSERT_TRUE(session.Open("/buyerslist.php"));
    EXPECT_EQ(session.Eval("String($('nav.sidebar a.devtools').is(':visible'))"), "false");
    // The script the program gives its windows when started with developer tools.
    session.AddStartScript(host::ContextMenuScript(true));
    // Opened again because a start script runs only in documents created after it was added.
    ASSERT_TRUE(session.Open("/buyerslist.php"));
    session.WaitFor("$('nav.sidebar a.devtools').is(':visible')", "page source link");
    session.Click("nav.sidebar a.devtools");
    EXPECT_EQ(session.WaitForMessage("GetSource"), "GetSourceCode");
    // The link asks the program for the source and must not lead the window to another page.
    EXPECT_EQ(session.Eval("location.pathname"), "/buyerslist.php");
}

}  // namespace
}  // namespace kv::test
