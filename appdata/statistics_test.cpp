#include "appdata/statistics.h"

#include <nlohmann/json.hpp>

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
                 std::int64_t open, std::int64_t paid, std::int64_t overDue) {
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

    // 100.50 + 50.99 = 151.49 -> 151; the overdue part 100.50 -> 100; paid 80.75 -> 80.
    EXPECT_EQ(Widget(R"({"widget":"1"})"), Figures(1, 5, 1, 4, 151, 80, 100));
    EXPECT_EQ(Buyer("1"), Figures(1, 2, 0, 2, 151, 0, 100));
    EXPECT_EQ(Buyer("2"), Figures(0, 3, 1, 2, 0, 80, 0));
    EXPECT_EQ(Buyer("3"), Figures(0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(Buyer("1' OR '1'='1"), Figures(0, 0, 0, 0, 0, 0, 0));
}

}  // namespace
}  // namespace kv::appdata
