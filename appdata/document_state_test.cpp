// Tests of the routes that change a document's state, cancel it into a draft copy and save its template.
#include <gtest/gtest.h>

#include "appdata/document_test_project.h"
#include "appdata/user_error_text.h"
#include "tests/support/sqlite_file.h"

namespace kv::appdata {
namespace {

using base::TStringList;

class DocumentState : public ::testing::Test {
protected:
    DocumentState() {
        project.AddSeller();
        buyer = project.AddBuyer("Anna Berg", "Lindenweg 3", "50667", "Koeln", "14");
        project.Post("/new.php",
                     TStringList{"DocumentType=Invoice", "DocumentBuyersID=" + std::to_string(buyer),
                                 "DocumentDate=2025-03-07"});
        invoice = project.Db->GetHighestIdFromTable("Documents");
        project.Exec(
            "UPDATE Documents SET DocumentState='Open', DocumentNumber='RE-2025-1001', "
            "DocumentTotalAmount=119.0, DocumentNetTotalAmount=100.0, DocumentTaxTotalAmount=19.0");
    }
    std::string Change(const std::string& query) {
        return project.Get("/ajaxchangedocumentstate.php?" + query).Body;
    }
    std::string Invoice(const std::string& column) { return project.Document(invoice)->Values(column); }

    test::TDocumentTestProject project;
    std::int64_t buyer = 0, invoice = 0;
};

TEST_F(DocumentState, StatesAndPaidDates) {
    const std::string id = "ID=" + std::to_string(invoice);
    struct TCase {
        std::string query, reply, state, paidDate, paid;
    };
    const std::vector<TCase> cases = {
        {id + "&DocumentState=Reminder1&DocumentDueDateLastReminder=2025-04-01", "{\"Status\": \"OK\"}",
         "Reminder1", "", "0"},
        {id + "&DocumentState=Paid&DocumentPaidDate=2025-04-10&DocumentTotalAmountPaid=119.00",
         "{\"Status\": \"OK\"}", "Paid", "2025-04-10", "119"},
        // Taking the payment back stores the other columns only.
        {id + "&DocumentState=DONTCHANGE&DocumentPaidDate=2025-05-01&DocumentTotalAmountPaid=0.00",
         "{\"Status\": \"OK\"}", "Paid", "2025-04-10", "0"},
        // "paid" is no known state; it is stored as given.
        {id + "&DocumentState=paid", "{\"Status\": \"OK\"}", "paid", "2025-04-10", "0"},
        {"ID=4711&DocumentState=Paid", "{\"Status\": \"ERROR\"}", "paid", "2025-04-10", "0"},
        {"ID=abc&DocumentState=Reminder2", "{\"Status\": \"ERROR\"}", "paid", "2025-04-10", "0"},
        {"DocumentState=Reminder2", "{\"Status\": \"ERROR\"}", "paid", "2025-04-10", "0"},
        // Nothing named to change: the error status, not a broken statement.
        {id, "{\"Status\": \"ERROR\"}", "paid", "2025-04-10", "0"},
        {id + "&DocumentState=", "{\"Status\": \"ERROR\"}", "paid", "2025-04-10", "0"},
        {id + "&DocumentState=DONTCHANGE&DocumentPaidDate=2025-06-01", "{\"Status\": \"ERROR\"}", "paid",
         "2025-04-10", "0"},
    };
    for (const auto& c : cases) {
        test::TReply reply = project.Get("/ajaxchangedocumentstate.php?" + c.query);
        EXPECT_EQ(reply.Body, c.reply) << c.query;
        EXPECT_EQ(reply.Headers.Values("Content-Type"), "application/json; charset=UTF-8");
        EXPECT_EQ(Invoice("DocumentState"), c.state) << c.query;
        EXPECT_EQ(Invoice("DocumentPaidDate"), c.paidDate) << c.query;
        EXPECT_EQ(Invoice("DocumentTotalAmountPaid"), c.paid) << c.query;
        EXPECT_EQ(Invoice("DocumentNumber"), "RE-2025-1001");
        EXPECT_EQ(Invoice("DocumentTotalAmount"), "119");
    }
    EXPECT_EQ(project.DocumentCount(), 1);
}

TEST_F(DocumentState, DraftCancelsTheDocumentAndContinuesWithACopy) {
    std::string reply = Change("ID=" + std::to_string(invoice) + "&DocumentState=Draft&DocumentNumber=RE-9");
    const std::int64_t copy = project.Db->GetHighestIdFromTable("Documents");
    ASSERT_NE(copy, invoice);
    EXPECT_EQ(reply, "{\"Status\": \"OK\", \"ID\": " + std::to_string(copy) + "}");
    EXPECT_EQ(Invoice("DocumentState"), "Canceled");
    EXPECT_EQ(Invoice("DocumentNumber"), "RE-2025-1001");
    auto row = project.Document(copy);
    EXPECT_EQ(row->Values("DocumentState"), "Draft");
    // Numbers count on past the final invoices, the cancelled one among them.
    EXPECT_EQ(row->Values("DocumentNumber"), "Draft_RE-2025-1002");
    EXPECT_EQ(row->Values("DocumentTotalAmount"), "119");
    EXPECT_EQ(row->Values("DocumentBuyersData"), Invoice("DocumentBuyersData"));
}

TEST_F(DocumentState, FailedCopyLeavesTheDocumentAsItWas) {
    // The copy's update is refused by the file itself, as a full disk or a lock would: the copy is
    // rolled back, and the error leaves the route with its reason for the page.
    project.Exec(
        "CREATE TRIGGER RefuseDrafts BEFORE UPDATE ON Documents WHEN NEW.DocumentState='Draft' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const std::string id = "ID=" + std::to_string(invoice);
    try {
        Change(id + "&DocumentState=Draft");
        ADD_FAILURE() << "the file's refusal was swallowed";
    } catch (const std::exception& error) {
        EXPECT_EQ(UserErrorText(error), "Die Projektdatei hat die Änderung abgelehnt (constraint failed).");
    }
    EXPECT_EQ(Invoice("DocumentState"), "Open");
    EXPECT_EQ(project.DocumentCount(), 1);
    EXPECT_FALSE(project.Db->HasLockedDatabase());
    project.Exec("DROP TRIGGER RefuseDrafts");

    // No document to copy, or a number of the copy past its bound: the error status, nothing written.
    for (const std::string& query :
         {std::string("ID=4711&DocumentState=Draft"), std::string("DocumentState=Draft"),
          id + "&DocumentState=Draft&DocumentSeen=1e400",
          id + "&DocumentState=Draft&DocumentBuyersID=1e400"}) {
        EXPECT_EQ(Change(query), "{\"Status\": \"ERROR\"}") << query;
        EXPECT_EQ(Invoice("DocumentState"), "Open");
        EXPECT_EQ(project.DocumentCount(), 1);
    }
    // The bracket is closed again: later changes work.
    EXPECT_EQ(Change(id + "&DocumentState=Reminder"), "{\"Status\": \"OK\"}");
    EXPECT_FALSE(project.Db->HasLockedDatabase());
}

// A project the program may only read: every kind of state change leaves the route with the reason
// the page shows, and nothing changes.
TEST_F(DocumentState, AReadOnlyProjectLeavesEveryChangeWithItsReason) {
    const std::string id = "ID=" + std::to_string(invoice);
    project.Db->CloseDatabase();
    kv::test::MakeReadOnlyForTheEngine(project.Services.ProjectFile);
    project.Db->OpenDatabase();
    for (const std::string& query :
         {id + "&DocumentState=Paid&DocumentPaidDate=2025-04-10&DocumentTotalAmountPaid=119.00",
          id + "&DocumentState=DONTCHANGE&DocumentTotalAmountPaid=10.00", id + "&DocumentState=Reminder1",
          id + "&DocumentState=Draft"}) {
        try {
            Change(query);
            ADD_FAILURE() << "no reason for " << query;
        } catch (const std::exception& error) {
            EXPECT_EQ(UserErrorText(error), "Die Projektdatei ist schreibgeschützt.") << query;
        }
        EXPECT_EQ(Invoice("DocumentState"), "Open");
        EXPECT_EQ(Invoice("DocumentTotalAmountPaid"), "0");
        EXPECT_EQ(project.DocumentCount(), 1);
        EXPECT_FALSE(project.Db->HasLockedDatabase());
    }
}

TEST_F(DocumentState, DocumentTemplatesAreReplacedByNameAndType) {
    const std::string positions = Base64EncodeString("[{\"ProductName\":\"Wartung\",\"Quantity\":\"1\"}]");
    EXPECT_EQ(project
                  .Get("/ajaxsavedocumenttemplate.php?DocumentTemplateName=Wartung&DocumentType=Invoice"
                       "&DocumentTemplate=old")
                  .Body,
              "{\"Status\": \"OK\"}");
    EXPECT_EQ(project
                  .Get("/ajaxsavedocumenttemplate.php?DocumentTemplateName=Wartung&DocumentType=Invoice"
                       "&DocumentTemplate=" +
                       base::URLEncodeText(positions))
                  .Body,
              "{\"Status\": \"OK\"}");
    auto templates = nlohmann::json::parse(project.Db->GetDocumentTemplates("Invoice")).at("data");
    ASSERT_EQ(templates.size(), 1u);
    EXPECT_EQ(templates[0].at("DocumentTemplate"), positions);
    EXPECT_EQ(nlohmann::json::parse(project.Db->GetDocumentTemplates("Offer")).at("data").size(), 0u);
}

}  // namespace
}  // namespace kv::appdata
