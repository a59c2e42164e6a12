// Tests of what a document's files are made from: which changes make a mail of it another mail.
#include "appdata/document_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "appdata/document_test_project.h"

namespace kv::appdata {
namespace {

// A project with the seller, a buyer and an invoice in its first reminder level, and a UI folder of
// the test's own holding the document template.
struct TInvoiceProject {
    // Order matters here: copy_file creates no missing folder, so the UI folder has to exist
    // first, and the invoice is posted with the record number AddBuyer returned.
    TInvoiceProject() {
        std::filesystem::create_directories(ui);
        std::filesystem::copy_file(kv::test::SourcePath("ui/document_template.html"), ui / "document_template.html");
        project.AddSeller();
        const std::int64_t buyer = project.AddBuyer("Anna Berg", "Lindenweg 3", "50667", "Koeln", "14");
        project.Post("/new.php", base::TStringList{"DocumentType=Invoice", "DocumentBuyersID=" + std::to_string(buyer),
                                                   "DocumentDate=2025-03-07"});
        // The project starts out without documents, so the highest record number after the post is
        // the new invoice's.
        invoice = project.Db->GetHighestIdFromTable("Documents");
        // DocumentSource looks up fee and days by this state, which is why changes to Reminder1
        // count below and changes to Reminder2 do not.
        project.Exec("UPDATE Documents SET DocumentState='Reminder1' WHERE ID=" + std::to_string(invoice));
    }
    // The slash is needed because DocumentSource appends the file name directly. Without it the
    // template would not be found, its bytes would read as empty, and a changed template would go
    // unnoticed.
    std::string Source() { return DocumentSource(*project.Db, invoice, ui.string() + "/"); }

    test::TDocumentTestProject project;
    // Members are initialized in the order they are declared, so project has to stay above ui,
    // whose initializer reads project.Dir.
    std::filesystem::path ui = project.Dir / "ui";
    std::int64_t invoice = 0;
};

TEST(DocumentSourceOf, ChangesToWhatTheFilesShowMakeANewSourceAndNothingElseDoes) {
    // Each case makes one change to a new project; sameSource tells whether the text from before
    // the change must still be equal afterwards.
    struct TCase {
        const char* name;
        std::function<void(TInvoiceProject&)> change;
        bool sameSource;
    } const cases[] = {
        {"the seller's IBAN corrected",
         [](auto& t) { t.project.Exec("UPDATE SellerSettings SET CompanyIBAN='DE89370400440532013000'"); }, false},
        {"the seller's own document template",
         [](auto& t) { t.project.Exec("UPDATE SellerSettings SET CompanyDocumentTemplate='PGh0bWw+'"); }, false},
        {"a position of the document",
         [](auto& t) {
             t.project.Exec("UPDATE Documents SET DocumentPositions='W3siUG9zaXRpb25OYW1lIjoiWCJ9XQ==' WHERE ID=" +
                            std::to_string(t.invoice));
         },
         false},
        {"the fee of the document's reminder level",
         [](auto& t) { t.project.Exec("UPDATE DocumentReminders SET ReminderCharge=7.5 WHERE ReminderLevel='Reminder1'"); },
         false},
        {"the days of the document's reminder level",
         [](auto& t) { t.project.Exec("UPDATE DocumentReminders SET ReminderDays=14 WHERE ReminderLevel='Reminder1'"); },
         false},
        {"the UI folder's document template",
         [](auto& t) {
             // Append mode keeps the copied template and adds to it. The temporary stream is
             // closed at the end of the statement, so the bytes are in the file before the source
             // is read again.
             std::ofstream(t.ui / "document_template.html", std::ios::app) << "<!-- Fußzeile -->";
         },
         false},
        {"the seller's mail account (a corrected copy address)",
         [](auto& t) {
             t.project.Exec("UPDATE SellerSettings SET CompanyEMailSettings='eyJDY0VNYWlsQWRkcmVzc2VzIjoiYUBiLnRlc3QifQ=='");
         },
         true},
        {"the document mailed and viewed",
         [](auto& t) {
             // Both calls write columns of the Documents row that the source leaves out, so a
             // document that was mailed and viewed compares equal.
             t.project.Db->SetDocumentAsXML(t.invoice, "<rsm:CrossIndustryInvoice/>");
             t.project.Db->SetDocumentSeen(t.invoice);
         },
         true},
        {"the fee of another reminder level",
         [](auto& t) { t.project.Exec("UPDATE DocumentReminders SET ReminderCharge=9 WHERE ReminderLevel='Reminder2'"); },
         true},
        {"the days of another reminder level",
         [](auto& t) { t.project.Exec("UPDATE DocumentReminders SET ReminderDays=21 WHERE ReminderLevel='Reminder2'"); },
         true},
        {"nothing", [](auto&) {}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new project for each case keeps one change from leaking into the next comparison.
        TInvoiceProject fresh;
        const std::string before = fresh.Source();
        // Two empty texts would be equal and let the sameSource cases pass without comparing
        // anything.
        ASSERT_FALSE(before.empty());
        c.change(fresh);
        EXPECT_EQ(fresh.Source() == before, c.sameSource);
    }
}

TEST(DocumentSourceOf, NoDocumentHasNoSource) {
    TInvoiceProject t;
    // Zero and -1 are turned away before the database is asked; the number after the highest one
    // reaches the query and finds no row.
    for (const std::int64_t id : {std::int64_t{0}, std::int64_t{-1}, t.invoice + 1}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(DocumentSource(*t.project.Db, id, t.ui.string() + "/"), "");
    }
}

}  // namespace
}  // namespace kv::appdata
