#pragma once

#include "appdata/dispatcher.h"

namespace kv::appdata {

// "/dashboardsettings.php" without form entries: the layout of the dashboard named by the query's
// "dashboard": {"result" :<stored settings>} when a row exists, else the widget defaults of the UI
// folder unchanged.
bool LoadDashboardSettingsRoute(TRequest& request);
// With form entries (every POST): stores the JSON body's "dashboard" and "settings" (both strings)
// and answers <response>OK</response> or <response>NOK</response>.
bool SaveDashboardSettingsRoute(TRequest& request);

}  // namespace kv::appdata
