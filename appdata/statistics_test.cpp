// Tests of the key figures of the dashboard widgets over all documents.
#include "appdata/statistics.h"

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

#include "appdata/test_project.h"
#include "base/date_time.h"
#include "base/sql_date.h"

namespace kv::appdata {
namespace {

using base::TStringList;
using nlohmann::json;

class Statistics : public test::TProjectTest {
protected:
    Statistics() {
        Open();
        year = base::DecodeDateTime(base::Date()).Year;
    }
    std::string Day(int offset) { return base::DateTimeToSQLText(base::Date() + offset, true); }
    void AddDocument(const std::string& type, const std::string& state, const std::string& date,
                     const std::string& due, const std::string& total, const std::string& paid, int buyer) {
        Sql("INSERT INTO Documents (DocumentType, DocumentState, DocumentDate, DocumentDueDate, "
            "DocumentTotalAmount, DocumentTotalAmountPaid, DocumentBuyersID) VALUES ('" +
            type + "','" + state + "','" + date + "','" + due + "'," + total + "," + paid + "," +
            std::to_string(buyer) + ")");
    }
    json Widget(const std::string& body) {
        TStringList headers;
        json reply = json::parse(AjaxWidgetStatistics(body, headers));
        EXPECT_EQ(headers.Values("Content-Type"), "application/json; charset=UTF-8");
        return reply;
    }
    json Buyer(const std::string& id) {
        TStringList headers;
        return json::parse(AjaxBuyerStatistics(json{{"ID", id}}.dump(), headers));
    }
    json Figures(std::int64_t offers, std::int64_t invoices, std::int64_t creditNotes, std::int64_t thisYear,
                 double open, double paid, double overDue) {
        return json{{"ThisYear", year},
                    {"OfferCount", offers},
                    {"InvoiceCount", invoices},
                    {"CreditNoteCount", creditNotes},
                    {"InvoiceThisYearCount", thisYear},
                    {"InvoiceThisYearOpen", open},
                    {"InvoiceThisYearPaid", paid},
                    {"InvoiceThisYearOpenOverDue", overDue}};
    }
    int year = 0;
};

TEST_F(Statistics, EmptyProjectAndWidgetChoice) {
    EXPECT_EQ(Widget(R"({"widget":"1"})"), Figures(0, 0, 0, 0, 0, 0, 0));
    const json sumsOnly = {{"ThisYear", year},
                           {"InvoiceThisYearOpen", 0},
                           {"InvoiceThisYearPaid", 0},
                           {"InvoiceThisYearOpenOverDue", 0}};
    EXPECT_EQ(Widget(R"({"widget":"0"})"), sumsOnly);
    EXPECT_EQ(Widget("{}"), sumsOnly);
    EXPECT_EQ(Widget(""), sumsOnly);
    // The members keep their order.
    TStringList headers;
    EXPECT_EQ(AjaxWidgetStatistics("{}", headers).find("{\"ThisYear\":"), 0u);
}

TEST_F(Statistics, InvoicesBeingDunnedAreOpenMoney) {
    for (const char* state : {"Reminder", "Reminder1", "Reminder2", "Reminder3"})
        AddDocument("Invoice", state, Day(0), Day(-20), "100", "0", 1);
    AddDocument("Invoice", "ReminderNotice", Day(0), Day(-20), "1000", "0", 1);
    AddDocument("Invoice", "Canceled", Day(0), Day(-20), "1000", "0", 1);
    EXPECT_EQ(Widget(R"({"widget":"1"})"), Figures(0, 6, 0, 6, 400, 0, 400));
}

TEST_F(Statistics, SumsCountsAndDueDates) {
    AddDocument("Invoice", "Open", Day(0), Day(-1), "100.90", "0.40", 1);    // overdue: due yesterday
    AddDocument("Invoice", "Open", Day(0), Day(0), "50.99", "0", 1);         // due today: not overdue
    AddDocument("Invoice", "Paid", Day(0), Day(10), "80.75", "80.75", 2);
    AddDocument("Invoice", "Open", std::to_string(year - 1) + "-12-31", "2000-01-01", "999", "0", 2);
    AddDocument("Invoice", "Draft", Day(0), Day(30), "10", "0", 2);
    AddDocument("Offer", "Open", Day(0), Day(30), "10", "0", 1);
    AddDocument("CreditNote", "Open", Day(0), Day(30), "10", "0", 2);

    // Sums to the cent: 100.50 + 50.99 = 151.49 open, 100.50 of it overdue, 80.75 paid.
    EXPECT_EQ(Widget(R"({"widget":"1"})"), Figures(1, 5, 1, 4, 151.49, 80.75, 100.50));
    EXPECT_EQ(Buyer("1"), Figures(1, 2, 0, 2, 151.49, 0, 100.50));
    EXPECT_EQ(Buyer("2"), Figures(0, 3, 1, 2, 0, 80.75, 0));
    EXPECT_EQ(Buyer("3"), Figures(0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(Buyer("1' OR '1'='1"), Figures(0, 0, 0, 0, 0, 0, 0));
}

// The sums are exact cents written with two decimals, also where binary floating point drifts
// (many rows of 0.10, amounts like 1112.07 whose double is a hair below), for negative sums and
// where a paid part leaves a fraction of a cent in the stored doubles.
TEST_F(Statistics, SumsAreExactCentsWithTwoDecimals) {
    struct TCase {
        const char* What;
        std::vector<std::pair<const char*, const char*>> OpenTotalsAndPaid;
        std::vector<const char*> PaidTotals;
        const char* Expected;  // open, paid, overdue as the reply writes them
    } cases[] = {
        {"nothing", {}, {}, "0.00|0.00|0.00"},
        {"the bookkeeper's day", {{"499.80", "0"}}, {"1000", "112.07"}, "499.80|1112.07|499.80"},
        {"ten times ten cents", std::vector<std::pair<const char*, const char*>>(10, {"0.10", "0"}), {}, "1.00|0.00|1.00"},
        {"a part paid", {{"100.90", "0.40"}, {"0.07", "0"}}, {"0.05"}, "100.57|0.05|100.57"},
        {"a credit left", {{"10", "10.05"}}, {}, "-0.05|0.00|-0.05"},
        // Past what 64 bits of cents hold, the sum is still written from its own digits.
        {"a hundred of the largest amounts",
         std::vector<std::pair<const char*, const char*>>(100, {"999999999999999.99", "0"}),
         {},
         "100000000000000000.00|0.00|100000000000000000.00"},
    };
    for (const TCase& c : cases) {
        Sql("DELETE FROM Documents");
        for (const auto& [total, paid] : c.OpenTotalsAndPaid) AddDocument("Invoice", "Open", Day(0), Day(-1), total, paid, 1);
        for (const char* paid : c.PaidTotals) AddDocument("Invoice", "Paid", Day(0), Day(-1), paid, paid, 1);
        TStringList headers;
        const std::string reply = AjaxWidgetStatistics("{}", headers);
        std::string shown;
        for (const char* name : {"InvoiceThisYearOpen", "InvoiceThisYearPaid", "InvoiceThisYearOpenOverDue"}) {
            const std::string key = std::string("\"") + name + "\":";
            const std::size_t at = reply.find(key);
            ASSERT_NE(at, std::string::npos) << reply;
            const std::size_t start = at + key.size();
            shown += (shown.empty() ? "" : "|") + reply.substr(start, reply.find_first_of(",}", start) - start);
        }
        EXPECT_EQ(shown, c.Expected) << c.What << ": " << reply;
        json parsed;
        EXPECT_NO_THROW(parsed = json::parse(reply)) << reply;
    }
}

// An infinite or larger amount than a document carries (which an older version let a request
// store) counts for nothing in the dashboard's and the buyer's sums, as the documents list shows it
// as 0,00; the other invoices' sums stay as they are.
TEST_F(Statistics, AnAmountNoDocumentCarriesIsLeftOutOfTheSums) {
    AddDocument("Invoice", "Open", Day(0), Day(-1), "9e999", "0", 1);
    AddDocument("Invoice", "Open", Day(0), Day(-1), "-9e999", "0", 1);
    AddDocument("Invoice", "Open", Day(0), Day(-1), "1e300", "0", 1);
    AddDocument("Invoice", "Open", Day(0), Day(-1), "10000000000000000", "0", 1);
    AddDocument("Invoice", "Open", Day(0), Day(-1), "100", "9e999", 1);
    AddDocument("Invoice", "Paid", Day(0), Day(-1), "9e999", "9e999", 1);
    AddDocument("Invoice", "Open", Day(0), Day(-1), "20.50", "0", 1);
    AddDocument("Invoice", "Paid", Day(0), Day(-1), "999999999999999.99", "999999999999999.99", 1);
    EXPECT_EQ(Widget(R"({"widget":"1"})"), Figures(0, 8, 0, 8, 20.50, 999999999999999.99, 20.50));
    EXPECT_EQ(Buyer("1"), Figures(0, 8, 0, 8, 20.50, 999999999999999.99, 20.50));
    // The largest amount the store takes is 10^15 as a double, and is written so.
    TStringList headers;
    EXPECT_NE(AjaxWidgetStatistics("{}", headers).find("\"InvoiceThisYearPaid\":1000000000000000.00,"),
              std::string::npos);
}

}  // namespace
}  // namespace kv::appdata
