// The document routes answered by the built kv-request tool on a project file, as a developer
// reaches them: every route of the document life answers, and the file holds what they wrote.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "tests/support/sqlite_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"

namespace {

using kv::test::TToolRun;

// Runs the tool once per request, so whatever one request leaves for the next must be in the
// project file. Sql reads and fills the same file directly.
class DocumentRoutesTool : public ::testing::Test {
protected:
    // Without a form the request has no body. A form is passed through a file, which the next POST
    // overwrites.
    TToolRun Run(const std::string& method, const std::string& url, const std::string& form = "") {
        // The single quotes keep the & of a URL inside one argument, so the values passed in must
        // not contain a single quote.
        std::string arguments = "'" + project + "' " + method + " '" + url + "'";
        if (!form.empty()) {
            kv::test::WriteWholeFile(dir / "form.txt", form);
            arguments +=
                " '" + (dir / "form.txt").string() + "' --content-type application/x-www-form-urlencoded";
        }
        return kv::test::RunTool(KV_REQUEST_TOOL, arguments);
    }
    // Gives back only the first value of the result, which is why the queries below join several
    // columns into one text.
    std::string Sql(const std::string& sql) { return kv::test::SqlFirstValue(project, sql); }

    kv::test::TTempDir dir;
    // Must stay below dir, because members are initialised in the order of their declaration and
    // this one uses it.
    std::string project = (dir / "firma.kv").string();
};

TEST_F(DocumentRoutesTool, EveryDocumentRouteAnswers) {
    // Has to come first: the inserts below need the project file and its tables.
    ASSERT_EQ(Run("GET", "/init.php").ExitCode, 0);
    // With 1000 as the first number and the format RE-[Number], the first invoice becomes RE-1001
    // and the next RE-1002. Each row is the first in its table, so the requests below refer to the
    // buyer as 1.
    Sql("INSERT INTO SellerSettings (CompanyName, CompanyCity, CompanyFirstInvoiceNumber, "
        "CompanyInvoiceNumberFormat) VALUES ('Werkstatt Sommer', 'Hamburg', 1000, 'RE-[Number]');"
        "INSERT INTO Buyers (BuyerName, BuyerId, BuyerCity, BuyerPaymentDueDays) VALUES ('Anna Berg', 'K1', "
        "'Bonn', 10);"
        "INSERT INTO Products (ProductId, ProductName, ProductPrice, ProductTaxes_Name) VALUES "
        "('P-1', 'Schrauben', 12.5, 'VAT19');");

    TToolRun run = Run("GET", "/ajaxsearchbuyer.php?term=Berg");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(nlohmann::json::parse(run.Body())["data"][0]["text"], "Anna Berg,Bonn");
    // With putinResponseHeaders the fields arrive as header lines, found in the whole output, and
    // the body is just the name.
    run = Run("GET", "/ajaxsearchproduct.php?putinResponseHeaders=1&term=1");
    EXPECT_EQ(run.Body(), "Schrauben");
    EXPECT_NE(run.Output.find("\ntext: Schrauben\n"), std::string::npos);

    EXPECT_NE(Run("GET", "/new.php?showDocumentType=Invoice").Body().find("<title>Neues Dokument</title>"),
              std::string::npos);
    run = Run("POST", "/new.php", "DocumentType=Invoice&DocumentBuyersID=1&DocumentDate=2025-03-07");
    EXPECT_EQ(run.Status(), "HTTP 200 OK");
    EXPECT_NE(run.Body().find("<h1>Rechnung Draft_RE-1001</h1>"), std::string::npos);
    EXPECT_EQ(Sql("SELECT DocumentNumber || '|' || DocumentState || '|' || DocumentBuyersVisibleName FROM "
                  "Documents"),
              "Draft_RE-1001|Draft|Anna Berg,Bonn");

    // Opening drops Draft_ from the number and copies the due date, 2025-03-17, to the last
    // reminder's.
    run = Run("POST", "/documentedit.php",
              "ID=1&DocumentState=Draft&ChangeDocumentState=Open&DocumentType=Invoice&DocumentBuyersID=1"
              "&DocumentDate=2025-03-07&DocumentNumber=Draft_RE-1001&DocumentDueDate=2025-03-17"
              "&DocumentTotalAmount=14.88");
    EXPECT_NE(run.Body().find("Das Dokument wurde gespeichert."), std::string::npos);
    EXPECT_EQ(Sql("SELECT DocumentNumber || '|' || DocumentState || '|' || DocumentDueDateLastReminder FROM "
                  "Documents"),
              "RE-1001|Open|2025-03-17");

    // The document is already an invoice, so converting it again brings no page.
    EXPECT_EQ(Run("GET", "/documentedit.php?ID=1&changeToInvoice=1").Status(), "HTTP 204 No reply");
    // The credit note is only shown and never saved, so it takes no id and the copy made below
    // gets 2.
    EXPECT_NE(Run("GET", "/documentedit.php?ID=1&changeToCreditNode=1").Body().find("<h1>Gutschrift "),
              std::string::npos);
    EXPECT_EQ(Run("GET", "/ajaxchangedocumentstate.php?ID=1&DocumentState=Reminder1").Body(),
              "{\"Status\": \"OK\"}");
    EXPECT_EQ(
        Run("GET",
            "/ajaxsavedocumenttemplate.php?DocumentTemplateName=A&DocumentType=Invoice&DocumentTemplate=W10=")
            .Body(),
        "{\"Status\": \"OK\"}");
    EXPECT_NE(Run("GET", "/showdocument.php?ID=1&type=PDF").Body().find("name=\"CreatePDF\" value=\"1\""),
              std::string::npos);
    // The title follows the state set above: Reminder1 appears as level 1.
    EXPECT_NE(Run("GET", "/mailsend.php?ID=1").Body().find("Rechnung RE-1001 (Mahnstufe 1) senden"),
              std::string::npos);
    EXPECT_EQ(Run("GET", "/ajaxchangedocumentstate.php?ID=1&DocumentState=Draft").Body(),
              "{\"Status\": \"OK\", \"ID\": 2}");
    // The cancelled invoice keeps its number, and the copy waits as a draft under the next one.
    EXPECT_EQ(Sql("SELECT group_concat(DocumentNumber || '/' || DocumentState, ',') FROM Documents"),
              "RE-1001/Canceled,Draft_RE-1002/Draft");
    // A document request without its id is refused by the handler.
    EXPECT_EQ(Run("GET", "/showdocument.php?type=view").ExitCode, 1);
}

}  // namespace
