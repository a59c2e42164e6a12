#include "appdata/statistics.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "appdata/app_services.h"
#include "appdata/db_lease.h"
#include "appdata/json_body.h"
#include "base/date_time.h"
#include "base/name_value_lists.h"
#include "base/sql_date.h"

namespace kv::appdata {

namespace {

using TJson = nlohmann::ordered_json;

// Runs the figures' statements; a buyer id limits every one of them to that buyer's documents.
class TStatisticsQueries {
public:
    TStatisticsQueries(db::TSQLDatabase& db, std::optional<std::string> buyerId)
        : FDb(db), FBuyerId(std::move(buyerId)) {
        const base::TDateTimeParts today = base::DecodeDateTime(base::Date());
        FYear = today.Year;
        const std::string year = std::to_string(FYear);
        FThisYear = " AND DocumentDate >= \"" + year + "-01-01\" AND DocumentDate <= \"" + year + "-12-31\"";
        FToday = base::DateTimeToSQLText(base::Date(), true);
    }

    int Year() const { return FYear; }

    std::int64_t Count(const char* documentType, bool thisYear) {
        return Scalar(std::string("SELECT COUNT(ID) FROM Documents WHERE DocumentType=\"") + documentType + "\"" +
                      (thisYear ? FThisYear : ""));
    }
    // An invoice being dunned is still open money.
    static constexpr const char* kOpenStates =
        "(\"Open\", \"Reminder\", \"Reminder1\", \"Reminder2\", \"Reminder3\")";

    std::int64_t OpenSum(bool overDueOnly) {
        return Scalar(std::string("SELECT SUM(DocumentTotalAmount - DocumentTotalAmountPaid) FROM Documents WHERE "
                      "DocumentType=\"Invoice\" AND DocumentState IN ") + kOpenStates +
                      FThisYear + (overDueOnly ? " AND \"" + FToday + "\" > DocumentDueDate" : ""));
    }
    std::int64_t PaidSum() {
        return Scalar(
            "SELECT SUM(DocumentTotalAmountPaid) FROM Documents WHERE DocumentType=\"Invoice\" AND "
            "DocumentState=\"Paid\"" +
            FThisYear);
    }

private:
    // The figure as a 64-bit integer: sums lose their fraction, a sum over no rows is 0.
    std::int64_t Scalar(std::string sql) {
        db::TSQLBindValues binds;
        if (FBuyerId) {
            sql += " AND DocumentBuyersID=?";
            db::AddSQLBindValue(binds, *FBuyerId);
        }
        auto table = FDb.GetTable(sql, binds);
        return table->Eof() ? 0 : table->FieldAsInt64(0);
    }

    db::TSQLDatabase& FDb;
    std::optional<std::string> FBuyerId;
    int FYear = 0;
    std::string FThisYear, FToday;
};

std::string Statistics(bool withCounts, std::optional<std::string> buyerId) {
    TDbLease lease(Main().DbHandler(), db::opReading);
    TStatisticsQueries queries(lease.Db(), std::move(buyerId));
    TJson reply;
    reply["ThisYear"] = queries.Year();
    if (withCounts) {
        reply["OfferCount"] = queries.Count("Offer", false);
        reply["InvoiceCount"] = queries.Count("Invoice", false);
        reply["CreditNoteCount"] = queries.Count("CreditNote", false);
        reply["InvoiceThisYearCount"] = queries.Count("Invoice", true);
    }
    reply["InvoiceThisYearOpen"] = queries.OpenSum(false);
    reply["InvoiceThisYearPaid"] = queries.PaidSum();
    reply["InvoiceThisYearOpenOverDue"] = queries.OpenSum(true);
    return reply.dump(-1, ' ', true);
}

void SetJsonContentType(base::TStringList& responseHeaders) {
    base::SetStringsValue(responseHeaders, "Content-Type", "application/json; charset=UTF-8");
}

}  // namespace

std::string AjaxWidgetStatistics(const std::string& rawBody, base::TStringList& responseHeaders) {
    SetJsonContentType(responseHeaders);
    return Statistics(JsonBodyMember(ParseJsonBody(rawBody), "widget") == "1", std::nullopt);
}

std::string AjaxBuyerStatistics(const std::string& rawBody, base::TStringList& responseHeaders) {
    SetJsonContentType(responseHeaders);
    return Statistics(true, JsonBodyMember(ParseJsonBody(rawBody), "ID"));
}

bool WidgetStatisticsRoute(TRequest& r) {
    r.Body = AjaxWidgetStatistics(r.RawBody, r.ResponseHeaders);
    return false;
}

bool BuyerStatisticsRoute(TRequest& r) {
    r.Body = AjaxBuyerStatistics(r.RawBody, r.ResponseHeaders);
    return false;
}

}  // namespace kv::appdata
