// Tests of the table of the web messages a page may post, and how a message is matched and its argument read.
#include "host/commands/web_message_commands.h"

#include "appdata/base64.h"

#include <gtest/gtest.h>

namespace kv::host {
namespace {

// One row: Message goes into MatchWebMessage, and Command is the name it must report, or nullopt
// where nothing may match. The last two fields default to empty, so a matching row that names
// neither also checks that the match left both empty.
struct TCase {
    std::string Message;
    std::optional<std::string> Command;
    std::string vS = {}, IDstring = {};
};

// Every row of the table, the edge cases of the rows that cut arguments, and texts that must start
// nothing: a command word inside other text (a mail body, a quoted message) is no command.
TEST(WebMessageCommands, EachMessageRunsItsOneCommandWithItsArguments) {
    const std::string preview = "<h1>Vorschau</h1>";
    // The bare words match exactly and with regard to case. Where arguments are cut, the rows fix
    // how much vS keeps: the whole message for the buyer, product and output commands, whose
    // prefix SavePDF reads again, but only the rest for TestEMail or SendMail, and the decoded
    // rest for Preview. The blank in IDstring differs too: "CreatePDF: 12" gives " 12", while
    // "_fromNewBuyer: 17" gives "17".
    const std::vector<TCase> cases = {
        {"Quit", "Quit"},
        {"Quit ", std::nullopt},
        {"quit", std::nullopt},
        {"OnlineUpdateExecute", "OnlineUpdateExecute"},
        {"NewDatabase", "NewDatabase"},
        {"OpenDatabase", "OpenDatabase"},
        {"OpenDatabase: <C:/Daten/a.kv>", "OpenNamedDatabase"},
        {"BuyersExport", "BuyersExport"},
        {"ProductsExport", "ProductsExport"},
        {"ClosenewWindow", "ClosenewWindow"},
        {"ClosenewWindowAndShowErrorMessage: Fehler beim Speichern ", "ClosenewWindowAndShowErrorMessage",
         "ClosenewWindowAndShowErrorMessage: Fehler beim Speichern ", "Fehler beim Speichern"},
        {"_fromNewBuyer: 17", "BuyerIntoDocument", "_fromNewBuyer: 17", "17"},
        {"_fromDocumentEdit:17", "BuyerIntoDocument", "_fromDocumentEdit:17", "17"},
        {"_fromDocumentProductEdit: 5", "ProductIntoDocument", "_fromDocumentProductEdit: 5", "5"},
        {"CreatePDF: 12", "CreatePDF", "CreatePDF: 12", " 12"},
        {"CreateDeliveryNote: 5;DeliveryNote;LS-1", "CreatePDF", "CreateDeliveryNote: 5;DeliveryNote;LS-1",
         " 5"},
        {"CreatePDFZUGFeRD: 12;Invoice;RE-7", "CreatePDF", "CreatePDFZUGFeRD: 12;Invoice;RE-7", " 12"},
        {"CreatePDFXRechnung3: 3;Invoice;RE-3", "CreatePDF", "CreatePDFXRechnung3: 3;Invoice;RE-3", " 3"},
        {"CreateXMLZUGFeRD: 4;Invoice;RE-4", "CreateXML", "CreateXMLZUGFeRD: 4;Invoice;RE-4", " 4"},
        {"CreateXRechnung3: 4;Invoice;RE-4", "CreateXML", "CreateXRechnung3: 4;Invoice;RE-4", " 4"},
        {"GetSourceCode", "GetSourceCode"},
        {"KositValidator", "KositValidator"},
        {"XsdValidator", "XsdValidator"},
        {"VisualizePDFXML", "VisualizePDFXML"},
        {"OAuth2ManageApps", "OAuth2ManageApps"},
        {"TestEMail: {\"Host\":\"smtp.example.com\"}", "TestEMail", "{\"Host\":\"smtp.example.com\"}"},
        {"SendMail: ID=7&Mailbody=Bitte+KositValidator+und+Quit+beachten", "SendMail",
         "ID=7&Mailbody=Bitte+KositValidator+und+Quit+beachten"},
        {"Preview: " + kv::appdata::Base64EncodeString(preview), "Preview", preview},
        {"embeddedDocument_download: {\"filename\":\"a.xml\"}", "EmbeddedDocumentDownload",
         "{\"filename\":\"a.xml\"}"},
        {"ChangePDFSignatureSettings", "ChangePDFSignatureSettings"},
        {"documentsexport: {\"DocumentType\":\"Invoice\"}", "DocumentsExport",
         "{\"DocumentType\":\"Invoice\"}"},
        {"RepairInstallation", "RepairInstallation"},
        // Command words that only stand inside a text start nothing.
        {"Betreff: TestEMail: {}", std::nullopt},
        {"Text mit KositValidator darin", std::nullopt},
        {"x_fromNewBuyer: 17", std::nullopt},
        {"", std::nullopt},
    };
    for (const TCase& c : cases) {
        // A new context for each row keeps one message's arguments out of the checks of the next.
        TWebMessageContext context;
        std::optional<TMatchedWebMessage> matched = MatchWebMessage(c.Message, context);
        // This must be an ASSERT: on a mismatch the lines below would read an empty optional, so
        // the test ends here instead.
        ASSERT_EQ(matched.has_value(), c.Command.has_value()) << c.Message;
        if (!matched) continue;
        EXPECT_EQ(matched->Command, *c.Command) << c.Message;
        // The action is only checked for presence and not run, so the context needs neither a
        // browser nor a window.
        EXPECT_NE(matched->Run, nullptr) << c.Message;
        EXPECT_EQ(context.vS, c.vS) << c.Message;
        EXPECT_EQ(context.IDstring, c.IDstring) << c.Message;
    }
}

// SavePDF reads items 1 and 2 of PDFArguments without looking at the size, so short messages must
// be filled up with empty strings.
TEST(WebMessageCommands, OutputArgumentsHaveAtLeastThreeItems) {
    TWebMessageContext context;
    ASSERT_TRUE(MatchWebMessage("CreatePDF: 12", context));
    EXPECT_EQ(context.PDFArguments, (base::TStringArray{" 12", "", ""}));
    // The same context is used again, so this match must replace the earlier list: four items are
    // expected, not the three old ones plus four. The fourth shows that nothing is cut off after
    // three.
    ASSERT_TRUE(MatchWebMessage("CreatePDFZUGFeRD: 12;Invoice;RE-7;x", context));
    EXPECT_EQ(context.PDFArguments, (base::TStringArray{" 12", "Invoice", "RE-7", "x"}));
    ASSERT_TRUE(MatchWebMessage("CreateXRechnung3: 9;Offer", context));
    EXPECT_EQ(context.XMLArguments, (base::TStringArray{" 9", "Offer", ""}));
}

// The first ">" ends the path, even when another follows. Without a closing bracket the command
// still matches, but the file name stays empty, so an action has to expect an empty OpenFileName.
TEST(WebMessageCommands, OpenDatabaseTakesThePathBetweenTheAngleBrackets) {
    struct TPathCase {
        std::string Message, FileName;
    } cases[] = {
        {"OpenDatabase: </home/anna/Firma 2025.kv>", "/home/anna/Firma 2025.kv"},
        {"OpenDatabase: </tmp/a.kv> und mehr>", "/tmp/a.kv"},
        {"OpenDatabase: </tmp/ohne-ende.kv", ""},
    };
    for (const auto& c : cases) {
        TWebMessageContext context;
        auto matched = MatchWebMessage(c.Message, context);
        ASSERT_TRUE(matched) << c.Message;
        EXPECT_EQ(context.OpenFileName, c.FileName) << c.Message;
    }
}

// The flag decides whether "DeliveryNote" is translated, and a type without a German name, such as
// "Order", comes back unchanged. SavePDF compares the result with "Lieferschein" to request a
// delivery note, so changing that word here and in the function also changes the page it loads.
TEST(WebMessageCommands, DocumentTypesGetTheirGermanFileNames) {
    EXPECT_EQ(DocumentTypeFileName("Invoice", true), "Rechnung");
    EXPECT_EQ(DocumentTypeFileName("Offer", false), "Angebot");
    EXPECT_EQ(DocumentTypeFileName("CreditNote", true), "Gutschrift");
    EXPECT_EQ(DocumentTypeFileName("DeliveryNote", true), "Lieferschein");
    EXPECT_EQ(DocumentTypeFileName("DeliveryNote", false), "DeliveryNote");
    EXPECT_EQ(DocumentTypeFileName("Order", true), "Order");
}

}  // namespace
}  // namespace kv::host
