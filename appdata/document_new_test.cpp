// Tests of the route that starts a new document, with the buyer it is for.
#include <gtest/gtest.h>

#include "appdata/document_test_project.h"
#include "appdata/document_values.h"
#include "base/date_time.h"
#include "base/sql_date.h"

namespace kv::appdata {
namespace {

using base::TStringList;

// Posts forms to /new.php and checks the stored document together with the page that comes back:
// the editor on success, the form with a message on a refusal. The fixture creates a buyer but no
// seller, so a test that wants a document must call AddSeller first. This helper gives today's
// date moved by a number of days, as text in the form the table holds, so that expected due dates
// move along with the day the tests run.
std::string DaysFromToday(int days) {
    return base::DateTimeToSQLText(base::Date() + days, true);
}

class NewDocument : public ::testing::Test {
protected:
    // The last value is the buyer's payment days: with 14, a document dated today falls due in 14
    // days.
    NewDocument() { buyer = project.AddBuyer("Anna Berg", "Lindenweg 3", "50667", "Koeln", "14"); }
    // The visible name is sent empty so that the route has to look it up from the buyer's record.
    TStringList Form(const std::string& type, const std::string& buyerID) {
        return TStringList{"DocumentType=" + type, "DocumentBuyersID=" + buyerID,
                           "DocumentDate=" + TodayText(), "DocumentCurrency=EUR",
                           "DocumentBuyersVisibleName="};
    }
    test::TDocumentTestProject project;
    std::int64_t buyer = 0;
};

TEST_F(NewDocument, WithoutSellerNothingIsCreated) {
    // The form itself is complete and its buyer exists, so only the missing seller can stop the
    // document; the route checks for it before it reads the form.
    auto reply = project.Post("/new.php", Form("Invoice", std::to_string(buyer)));
    EXPECT_EQ(project.DocumentCount(), 0);
    EXPECT_EQ(reply.Body.find("documentedit"), std::string::npos);
}

TEST_F(NewDocument, PagePreselectsTypeAndToday) {
    project.AddSeller();
    // A request without form fields only shows the page: the type from the query is preselected
    // and the date is set to today.
    auto reply = project.Get("/new.php?showDocumentType=Offer");
    // The page fills its fields by script, so the test looks for the script line; the backslashes
    // are part of that line.
    EXPECT_NE(reply.Body.find("$(\"[name=\\\"DocumentType\\\"]\").val( HTMLEntityDecode(\"Offer\") );"),
              std::string::npos);
    EXPECT_NE(reply.Body.find("$(\"[name=\\\"DocumentDate\\\"]\").val( HTMLEntityDecode(\"" + TodayText() +
                              "\") );"),
              std::string::npos);
    EXPECT_EQ(project.DocumentCount(), 0);
}

TEST_F(NewDocument, OfferAndInvoiceDrafts) {
    project.AddSeller();
    const std::string year = TodayText().substr(0, 4);
    struct TCase {
        std::string type, number, lastReminder;
    };
    // The three documents stay in the same project, so the numbers also show that each type counts
    // on its own: the invoice gets 1001 although an offer was made before it.
    const std::vector<TCase> cases = {
        // Offers never carry the draft prefix and keep their due date as last reminder date.
        {"Offer", "AN-501", DaysFromToday(14)},
        {"Invoice", "Draft_RE-" + year + "-1001", ""},
        {"CreditNote", "Draft_GS-1", ""},
    };
    for (const auto& c : cases) {
        auto reply = project.Post("/new.php", Form(c.type, std::to_string(buyer)));
        const std::int64_t id = project.Db->GetHighestIdFromTable("Documents");
        auto row = project.Document(id);
        EXPECT_EQ(row->Values("DocumentType"), c.type);
        EXPECT_EQ(row->Values("DocumentState"), "Draft");
        EXPECT_EQ(row->Values("DocumentNumber"), c.number);
        EXPECT_EQ(row->Values("DocumentDueDate"), DaysFromToday(14));
        EXPECT_EQ(row->Values("DocumentDueDateLastReminder"), c.lastReminder);
        // The form sent this field empty, so the text comes from the buyer search.
        EXPECT_EQ(row->Values("DocumentBuyersVisibleName"), "Anna Berg,Lindenweg 3,50667,Koeln");
        // Parsed JSON is compared, so the spacing of the stored text does not matter.
        EXPECT_EQ(test::DecodedJSON(row->Values("DocumentData")),
                  nlohmann::ordered_json::parse("[{\"DocumentEffectiveSpecifiedPeriodAsCompleteDate\":\"" +
                                                TodayText() + "\"}]"));
        auto snapshot = test::DecodedJSON(row->Values("DocumentBuyersData"));
        // An ASSERT, because the next checks read the first element.
        ASSERT_EQ(snapshot.size(), 1u);
        EXPECT_EQ(snapshot[0].begin().key(), "DocumentBuyersID");
        EXPECT_EQ(snapshot[0].at("BuyerName"), "Anna Berg");
        // The reply is the editor of the new document with the success message.
        EXPECT_NE(reply.Body.find("Das Dokument wurde erstellt, vervollständigen Sie das Dokument jetzt.\""), std::string::npos);
        EXPECT_NE(reply.Body.find("$(\"[name=\\\"ID\\\"]\").val( HTMLEntityDecode(\"" + std::to_string(id) +
                                  "\") );"),
                  std::string::npos);
        // No template was sent, so the hint about checking prices must be missing.
        EXPECT_EQ(reply.Body.find("Einzelpreise"), std::string::npos);
    }
}

TEST_F(NewDocument, PaymentDaysDefaultToThirty) {
    project.AddSeller();
    // This buyer has no payment days entered, in contrast to the fixture's 14.
    auto noDays = project.AddBuyer("Carl Dorn", "Ring 1", "10115", "Berlin", "");
    project.Post("/new.php", Form("Invoice", std::to_string(noDays)));
    EXPECT_EQ(project.Document(project.Db->GetHighestIdFromTable("Documents"))->Values("DocumentDueDate"),
              DaysFromToday(30));
}

// The date chosen on the page is the document's date; the due date follows it by the buyer's
// payment days and the service date is that date, also for a date far from today.
TEST_F(NewDocument, DueAndServiceDatesFollowTheChosenDate) {
    project.AddSeller();
    struct TCase {
        // With 14 payment days the cases cross what a simple sum could get wrong: 2024-12-20 runs
        // into the next year, to 2025-01-03, and 2024-02-15 ends on the leap day 2024-02-29.
        std::string type, date, due;
    } cases[] = {{"Invoice", "2026-10-01", "2026-10-15"},
                 {"Offer", "2024-12-20", "2025-01-03"},
                 {"CreditNote", "2024-02-15", "2024-02-29"}};
    for (const TCase& c : cases) {
        TStringList form = Form(c.type, std::to_string(buyer));
        base::SetStringsValue(form, "DocumentDate", c.date);
        project.Post("/new.php", form);
        auto row = project.Document(project.Db->GetHighestIdFromTable("Documents"));
        EXPECT_EQ(row->Values("DocumentDate"), c.date) << c.type;
        EXPECT_EQ(row->Values("DocumentDueDate"), c.due) << c.type;
        // Only an offer takes over the due date as last reminder date when it is created; the
        // other types start empty.
        EXPECT_EQ(row->Values("DocumentDueDateLastReminder"), c.type == "Offer" ? c.due : "") << c.type;
        EXPECT_EQ(test::DecodedJSON(row->Values("DocumentData")),
                  nlohmann::ordered_json::parse("[{\"DocumentEffectiveSpecifiedPeriodAsCompleteDate\":\"" + c.date +
                                                "\"}]"))
            << c.type;
    }
    // A date that is none makes nothing and says so.
    const auto before = project.DocumentCount();
    // A day that does not exist, a real day written the German way, and no date at all.
    for (const std::string date : {"2026-02-30", "01.10.2026", ""}) {
        TStringList form = Form("Invoice", std::to_string(buyer));
        base::SetStringsValue(form, "DocumentDate", date);
        auto reply = project.Post("/new.php", form);
        EXPECT_EQ(project.DocumentCount(), before) << date;
        // The quotes around the date carry a backslash because the message stands in a script on
        // the page.
        const std::string refusal = "Das Datum \\\"" + date + "\\\" ist kein gültiges Datum.";
        EXPECT_NE(reply.Body.find(refusal), std::string::npos) << refusal;
        EXPECT_NE(reply.Body.find("<title>Neues Dokument</title>"), std::string::npos) << date;
    }
}

TEST_F(NewDocument, TemplatePositionsAndPriceHint) {
    project.AddSeller();
    TStringList form = Form("Invoice", std::to_string(buyer));
    // The route copies the template's text to the positions as it stands, so the same encoded text
    // is expected back.
    const std::string positions = Base64EncodeString("[{\"ProductName\":\"Schrauben\",\"Quantity\":\"3\"}]");
    // Added here because Form leaves the field out, and without it the route would not treat the
    // document as made from a template.
    form.Add("DocumentTemplates=" + positions);
    auto reply = project.Post("/new.php", form);
    auto row = project.Document(project.Db->GetHighestIdFromTable("Documents"));
    EXPECT_EQ(row->Values("DocumentPositions"), positions);
    EXPECT_NE(reply.Body.find("\"Das Dokument wurde erstellt, vervollständigen Sie das Dokument jetzt. "
                                  "Prüfen Sie die Einzelpreise der Positionen auf Korrektheit.\""), std::string::npos);
}

// An id that names no buyer, whatever its form, is answered alike and creates nothing; record
// number 0 and below once made a document holding every buyer's data.
TEST_F(NewDocument, BadBuyersShowTheFormAgain) {
    project.AddSeller();
    // A second buyer, so that a lookup matching more than one record would have something to mix
    // up.
    project.AddBuyer("Bernd Feld", "Am Markt 1", "10115", "Berlin", "30");
    // No number, nothing, zero, a negative number, and a well-formed number that belongs to no
    // buyer.
    for (const std::string buyerID : {"abc", "", "0", "-5", "4711"}) {
        SCOPED_TRACE("\"" + buyerID + "\"");
        auto reply = project.Post("/new.php", Form("Invoice", buyerID));
        // The route looks up the buyer before it saves, so a refusal leaves the table empty.
        EXPECT_EQ(project.DocumentCount(), 0);
        EXPECT_NE(reply.Body.find("ShowMessagePopup(\"Buyer not found.\", \"error\")"), std::string::npos)
            << reply.Body.substr(0, 2000);
        EXPECT_NE(reply.Body.find("<title>Neues Dokument</title>"), std::string::npos);
    }
}

}  // namespace
}  // namespace kv::appdata
