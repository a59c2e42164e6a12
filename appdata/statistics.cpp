// The key figures of the dashboard widgets over all documents.
#include "appdata/statistics.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "appdata/app_services.h"
#include "appdata/db_lease.h"
#include "appdata/json_body.h"
#include "base/date_time.h"
#include "base/name_value_lists.h"
#include "base/sql_date.h"

namespace kv::appdata {

namespace {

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

    // An amount a document can carry: 15 digits before the point, as the store bounds it (whose
    // largest, 999999999999999.99, is 10^15 as a double). An older version let a request store an
    // infinite or larger amount; the documents list shows an infinite one as 0,00, and the sums
    // leave every such amount out.
    static std::string Carried(const char* column) { return std::string(" AND abs(") + column + ") <= 1e15"; }

    // Sums in cents: each document's amount is money to the cent, so it is rounded to whole cents
    // before the sum, which then holds exactly (no fraction is cut off, no binary drift adds up).
    double OpenSumCents(bool overDueOnly) {
        return CentsScalar(
            std::string("SELECT SUM(ROUND((DocumentTotalAmount - DocumentTotalAmountPaid) * 100)) FROM "
                        "Documents WHERE DocumentType=\"Invoice\" AND DocumentState IN ") +
            kOpenStates + FThisYear + (overDueOnly ? " AND \"" + FToday + "\" > DocumentDueDate" : "") +
            Carried("DocumentTotalAmount") + Carried("DocumentTotalAmountPaid"));
    }
    double PaidSumCents() {
        return CentsScalar(
            "SELECT SUM(ROUND(DocumentTotalAmountPaid * 100)) FROM Documents WHERE DocumentType=\"Invoice\" AND "
            "DocumentState=\"Paid\"" +
            FThisYear + Carried("DocumentTotalAmountPaid"));
    }

private:
    std::unique_ptr<db::TSQLTable> Query(std::string sql) {
        db::TSQLBindValues binds;
        if (FBuyerId) {
            sql += " AND DocumentBuyersID=?";
            db::AddSQLBindValue(binds, *FBuyerId);
        }
        return FDb.GetTable(sql, binds);
    }
    // A count; 0 over no rows.
    std::int64_t Scalar(std::string sql) {
        auto table = Query(std::move(sql));
        return table->Eof() ? 0 : table->FieldAsInt64(0);
    }
    // A sum of whole cents; 0 over no rows. Kept as a double, which holds it exactly below 2^53
    // cents and never wraps above.
    double CentsScalar(std::string sql) {
        auto table = Query(std::move(sql));
        return table->Eof() || table->FieldIsNull(0) ? 0 : table->FieldAsDouble(0);
    }

    db::TSQLDatabase& FDb;
    std::optional<std::string> FBuyerId;
    int FYear = 0;
    std::string FThisYear, FToday;
};

// A whole number of cents as a JSON number with two decimals: 49980 -> 499.80, -5 -> -0.05. Written
// from the double's own digits, so no sum is too large for it.
std::string CentsAsJsonNumber(double cents) {
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.0f", std::fabs(cents));
    std::string text = digits;
    if (text.size() < 3) text.insert(0, 3 - text.size(), '0');
    text.insert(text.size() - 2, ".");
    return (cents <= -0.5 ? "-" : "") + text;
}

// The reply, members in their order; counts are whole numbers, sums are euros with two decimals.
std::string Statistics(bool withCounts, std::optional<std::string> buyerId) {
    TDbLease lease(Main().DbHandler(), db::opReading);
    TStatisticsQueries queries(lease.Db(), std::move(buyerId));
    std::string reply = "{\"ThisYear\":" + std::to_string(queries.Year());
    const auto add = [&reply](const char* name, const std::string& number) {
        reply += std::string(",\"") + name + "\":" + number;
    };
    if (withCounts) {
        add("OfferCount", std::to_string(queries.Count("Offer", false)));
        add("InvoiceCount", std::to_string(queries.Count("Invoice", false)));
        add("CreditNoteCount", std::to_string(queries.Count("CreditNote", false)));
        add("InvoiceThisYearCount", std::to_string(queries.Count("Invoice", true)));
    }
    add("InvoiceThisYearOpen", CentsAsJsonNumber(queries.OpenSumCents(false)));
    add("InvoiceThisYearPaid", CentsAsJsonNumber(queries.PaidSumCents()));
    add("InvoiceThisYearOpenOverDue", CentsAsJsonNumber(queries.OpenSumCents(true)));
    return reply + "}";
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
