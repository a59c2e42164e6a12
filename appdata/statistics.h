#pragma once

#include <string>

#include "appdata/dispatcher.h"

namespace kv::appdata {

// Key figures of the dashboard widgets over all documents. The JSON body's "widget" is "1" for the
// counts of offers, invoices, credit notes and this year's invoices; the year's open, paid and
// overdue sums always come.
std::string AjaxWidgetStatistics(const std::string& rawBody, base::TStringList& responseHeaders);
// The same figures, all of them, over the documents of the buyer whose row id is the body's "ID".
std::string AjaxBuyerStatistics(const std::string& rawBody, base::TStringList& responseHeaders);

bool WidgetStatisticsRoute(TRequest& request);
bool BuyerStatisticsRoute(TRequest& request);

}  // namespace kv::appdata
