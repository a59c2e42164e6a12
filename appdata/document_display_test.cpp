// Tests of the routes that show one document and prepare its mail.
#include "appdata/document_render.h"

#include <gtest/gtest.h>

#include "appdata/document_test_project.h"

namespace kv::appdata {
namespace {

using base::TStringList;

// Fixture with one seller, one buyer, an invoice and an offer. GoogleTest constructs it anew for
// each test, so the ids are set again every time and a test may change its documents freely.
class DocumentDisplay : public ::testing::Test {
protected:
    // The buyer has to be added before the documents, because NewDocument posts its id as
    // DocumentBuyersID.
    DocumentDisplay() {
        project.AddSeller();
        buyer = project.AddBuyer("Anna Berg", "Lindenweg 3", "50667", "Koeln", "14");
        invoice = NewDocument("Invoice");
        offer = NewDocument("Offer");
    }
    // Creates the document through the /new.php route and takes the highest id in the table as the
    // new one, which holds as long as nothing else inserts documents in between.
    std::int64_t NewDocument(const std::string& type) {
        project.Post("/new.php",
                     TStringList{"DocumentType=" + type, "DocumentBuyersID=" + std::to_string(buyer),
                                 "DocumentDate=2025-03-07"});
        return project.Db->GetHighestIdFromTable("Documents");
    }
    // The ID already opens the query, so rest has to begin with '&'.
    std::string Show(std::int64_t id, const std::string& rest) {
        return project.Get("/showdocument.php?ID=" + std::to_string(id) + rest).Body;
    }
    std::string Seen(std::int64_t id) { return project.Document(id)->Values("DocumentSeen"); }
    // The value the page's restore script puts into the field of that name.
    static std::string Field(const std::string& page, const std::string& name) {
        return test::FormValuesOfPage(page).Values(name);
    }

    test::TDocumentTestProject project;
    std::int64_t buyer = 0, invoice = 0, offer = 0;
};

// The PDF request comes first on purpose: the later view sets DocumentSeen to 1, after which the
// PDF case could no longer show that it leaves the flag at 0.
TEST_F(DocumentDisplay, PdfOutputIsNotMarkedSeen) {
    std::string page = Show(invoice, "&type=PDF");
    EXPECT_NE(page.find("name=\"CreatePDF\" value=\"1\">"), std::string::npos);
    // The second search starts one character past the first hit, so npos means that value="1"
    // occurs once in the page and no other field was given it.
    EXPECT_EQ(page.find("value=\"1\"", page.find("value=\"1\"") + 1), std::string::npos);
    EXPECT_EQ(Seen(invoice), "0");

    page = Show(invoice, "&type=view");
    EXPECT_EQ(page.find("name=\"CreatePDF\" value"), std::string::npos);
    EXPECT_EQ(Seen(invoice), "1");
}

// The three queries in the loop lack a usable ID: it is missing, zero or not a number. The
// exception has to reach the caller of Get instead of becoming an error page.
TEST_F(DocumentDisplay, IncompleteQueriesRaise) {
    for (const char* query : {"/showdocument.php?type=view", "/showdocument.php?ID=0&type=view",
                              "/showdocument.php?ID=x&type=view"})
        EXPECT_THROW(project.Get(query), base::Exception) << query;
    // Here the ID is a valid number, so the check for the missing type is what raises.
    EXPECT_THROW(project.Get("/showdocument.php?ID=1"), base::Exception);
    EXPECT_EQ(Seen(invoice), "0");
}

// Both conditions are needed: the invoice with "yes" stays an invoice, and the offer with "create"
// stays an offer.
TEST_F(DocumentDisplay, DeliveryNoteOnlyForInvoices) {
    struct TCase {
        std::int64_t id;
        std::string flag, type;
    };
    const std::vector<TCase> cases = {
        {invoice, "create", "DeliveryNote"}, {invoice, "yes", "Invoice"}, {offer, "create", "Offer"}};
    for (const auto& c : cases)
        EXPECT_EQ(Field(Show(c.id, "&type=view&DeliveryNote=" + c.flag), "DocumentType"), c.type) << c.flag;
    // The delivery note exists in the rendered page alone; the stored row keeps its type.
    EXPECT_EQ(project.Document(invoice)->Values("DocumentType"), "Invoice");
}

// The seller is changed after the fixture has created the invoice, so the new street and city can
// appear only if the page takes the seller's data when it is shown.
TEST_F(DocumentDisplay, SellerDataIsTheCurrentOne) {
    project.Exec("UPDATE SellerSettings SET CompanyStreet='Neuer Wall 9', CompanyCity='Bremen'");
    auto seller = test::DecodedJSON(Field(Show(invoice, "&type=view"), "DocumentSellersData"));
    ASSERT_EQ(seller.size(), 1u);
    // In alphabetical order CompanyCity would precede this key, so the check depends on the
    // decoder keeping the order in which the page wrote the keys.
    EXPECT_EQ(seller[0].begin().key(), "DocumentSellersID");
    EXPECT_EQ(seller[0].at("CompanyStreet"), "Neuer Wall 9");
    EXPECT_EQ(seller[0].at("CompanyCity"), "Bremen");
}

// The decoded seller must lack the account field, and the password must not occur anywhere in the
// page's plain text. The IBAN check shows that the other settings are still delivered, so the
// field is not missing merely because the seller is empty.
TEST_F(DocumentDisplay, TheMailAccountWithItsPasswordStaysOutOfTheDocumentPage) {
    project.Exec("UPDATE SellerSettings SET CompanyEMailSettings='{\"SMTPPassword\":\"geheim-4711\"}', "
                 "CompanyIBAN='DE02120300000000202051'");
    const std::string page = Show(invoice, "&type=view");
    auto seller = test::DecodedJSON(Field(page, "DocumentSellersData"));
    ASSERT_EQ(seller.size(), 1u);
    EXPECT_FALSE(seller[0].contains("CompanyEMailSettings"));
    EXPECT_EQ(seller[0].at("CompanyIBAN"), "DE02120300000000202051");
    EXPECT_EQ(page.find("geheim-4711"), std::string::npos);
}

// The mail page carries the account in its own field only; its copy of the seller keeps what the
// page reads from it: the company's name for the subject and the mail signature.
TEST_F(DocumentDisplay, TheMailPagesSellerDataLeavesOutTheMailAccountWithItsPassword) {
    const std::string account =
        Base64EncodeString("{\"SMTPServer\":\"mail.example\",\"SMTPPassword\":\"geheim-4711\"}");
    // char(10) puts a line feed into the stored signature; the last check expects it back as \n
    // after the trip through JSON and Base64.
    project.Exec("UPDATE SellerSettings SET CompanyEMailSettings='" + account +
                 "', CompanyEMailSignature='Viele Grüße' || char(10) || 'Jana Sommer'");
    const TStringList form =
        test::FormValuesOfPage(project.Get("/mailsend.php?ID=" + std::to_string(invoice)).Body);
    EXPECT_EQ(form.Values("CompanyEMailSettings"), account);
    // The snapshot is decoded before the search, because the account text would not be
    // recognizable inside another layer of Base64.
    const std::string snapshot = Base64DecodeString(form.Values("CompanySettings"));
    EXPECT_EQ(snapshot.find(account), std::string::npos);
    auto seller = test::DecodedJSON(form.Values("CompanySettings"));
    // An assertion that stops the test, since the following lines access seller[0].
    ASSERT_EQ(seller.size(), 1u);
    EXPECT_FALSE(seller[0].contains("CompanyEMailSettings"));
    EXPECT_EQ(seller[0].at("CompanyName"), "Werkstatt Sommer GmbH");
    EXPECT_EQ(seller[0].at("CompanyEMailSignature"), "Viele Grüße\nJana Sommer");
}

// What stands before the generator section of a stored template is kept, while the section itself
// is replaced by the current one. A template without such a section does not gain one.
TEST_F(DocumentDisplay, StoredTemplateGetsTheCurrentGeneratorSection) {
    const std::string current = kv::test::ReadWholeFile(kv::test::SourcePath("ui/document_template.html"));
    const std::string generator = current.substr(current.find("<document_generator>"));
    struct TCase {
        std::string stored, expectedStart;
        bool hasGenerator;
    };
    // The settings page stores the file's bytes taken one by one as characters, then UTF-8.
    const std::string doubleEncoded =
        "<p>Gr\xC3\x83\xC2\xBC\xC3\x83\xC5\xB8"
        "e</p>";
    // The second and third rows expect the same "Grüße": doubly encoded text is repaired, and text
    // that is already correct must not be converted again.
    const std::vector<TCase> cases = {
        {"<p>Eigenes Layout</p><document_generator>alt</document_generator>", "<p>Eigenes Layout</p>", true},
        {doubleEncoded + "<document_generator></document_generator>", "<p>Grüße</p>", true},
        {"<p>Grüße</p><document_generator></document_generator>", "<p>Grüße</p>", true},
        {"<p>Ohne Generator</p>", "<p>Ohne Generator</p>", false},
    };
    // Each round overwrites the one template setting, so the rows do not influence each other.
    // RenderDocument is called directly, without the route and its query checks.
    for (const auto& c : cases) {
        project.Exec("UPDATE SellerSettings SET CompanyDocumentTemplate='" + Base64EncodeString(c.stored) +
                     "'");
        std::string page = RenderDocument(invoice, false);
        EXPECT_EQ(page.substr(0, c.expectedStart.size()), c.expectedStart);
        // The angle brackets tie the search to the old section's content; a bare "alt" could also
        // match an HTML attribute.
        EXPECT_EQ(page.find(">alt<"), std::string::npos);
        // The function name serves as the mark of the current generator section, so it has to be
        // found in the first three rows and be absent in the last.
        EXPECT_EQ(page.find("function UpdateData()") != std::string::npos, c.hasGenerator) << c.stored;
    }
}

// The canceled invoice gets one image and the new credit note, still a draft, the other. The offer
// is the counter-check and must show neither.
TEST_F(DocumentDisplay, BackgroundsOfCanceledAndDraftDocuments) {
    const std::int64_t creditNote = NewDocument("CreditNote");
    // The state is written by SQL, so no route's rules for changing states take part.
    project.Exec("UPDATE Documents SET DocumentState='Canceled' WHERE ID=" + std::to_string(invoice));
    EXPECT_NE(Show(invoice, "&type=view").find("images/canceled.png"), std::string::npos);
    EXPECT_NE(Show(creditNote, "&type=view").find("images/pencil.png"), std::string::npos);
    std::string offerPage = Show(offer, "&type=view");
    EXPECT_EQ(offerPage.find("images/pencil.png"), std::string::npos);
    EXPECT_EQ(offerPage.find("images/canceled.png"), std::string::npos);
}

TEST_F(DocumentDisplay, MailPageCarriesChargeTemplateAndNames) {
    // The charge is stored as 10.5 but expected as "10.50", which also covers the formatting with
    // two decimals.
    project.Exec("UPDATE DocumentReminders SET ReminderCharge=10.5, ReminderDays=21 WHERE ReminderLevel='Reminder2'");
    project.Exec("UPDATE Documents SET DocumentState='Reminder2', DocumentNumber='RE-2025-1001' WHERE ID=" +
                 std::to_string(invoice));
    std::string page = project.Get("/mailsend.php?ID=" + std::to_string(invoice) + "&referer=list").Body;
    TStringList form = test::FormValuesOfPage(page);
    EXPECT_EQ(form.Values("ReminderLevelCharge"), "10.50");
    EXPECT_EQ(form.Values("ReminderLevelDays"), "21");
    // The letter of the mail asks for the same fee within the same days.
    const TStringList letter = test::FormValuesOfPage(Show(invoice, "&type=PDF"));
    EXPECT_EQ(letter.Values("ReminderLevelCharge"), "10.50");
    EXPECT_EQ(letter.Values("ReminderLevelDays"), "21");
    EXPECT_EQ(form.Values("referer"), "list");
    EXPECT_EQ(form.Values("CompanyEMailSettings"), "eyJTTVRQU2VydmVyIjoibWFpbC5leGFtcGxlIn0=");
    EXPECT_EQ(test::DecodedJSON(form.Values("CompanySettings"))[0].at("CompanyName"),
              "Werkstatt Sommer GmbH");
    auto mailTemplate = test::DecodedJSON(form.Values("DocumentTemplate"));
    // The word for a reminder in the mail body shows that the template follows the document's
    // state and not just its type.
    EXPECT_NE(mailTemplate.at("Mailbody").get<std::string>().find("Mahnung"), std::string::npos);
    // One heading covers all three placeholders: Invoice becomes "Rechnung", Reminder2 becomes
    // "Mahnstufe 2", and the number is inserted between them.
    EXPECT_NE(page.find("<h1>Rechnung RE-2025-1001 (Mahnstufe 2) senden</h1>"), std::string::npos);

    // An open offer: no charge, and a template exists for it.
    page = project.Get("/mailsend.php?ID=" + std::to_string(offer)).Body;
    form = test::FormValuesOfPage(page);
    // Outside the reminder states the two fields differ: the charge is "0", without decimals,
    // while the days are empty.
    EXPECT_EQ(form.Values("ReminderLevelCharge"), "0");
    EXPECT_EQ(form.Values("ReminderLevelDays"), "");
    // A credit note draft has no mail template.
    const std::int64_t creditNote = NewDocument("CreditNote");
    form = test::FormValuesOfPage(project.Get("/mailsend.php?ID=" + std::to_string(creditNote)).Body);
    // The missing template does not stop the reply: DocumentType is still filled in, so the mail
    // page was served.
    EXPECT_EQ(form.Values("DocumentTemplate"), "");
    EXPECT_EQ(form.Values("DocumentType"), "CreditNote");
    // Without a document number the route does not answer.
    EXPECT_EQ(project.Get("/mailsend.php?referer=list").Body, "");
}

}  // namespace
}  // namespace kv::appdata
