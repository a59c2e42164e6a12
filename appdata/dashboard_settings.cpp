// "/dashboardsettings.php": the stored layout of a dashboard, or the UI folder's defaults.
#include "appdata/dashboard_settings.h"

#include <nlohmann/json.hpp>

#include "appdata/ansi_file.h"
#include "appdata/app_services.h"
#include "appdata/db_handler.h"
#include "appdata/json_body.h"
#include "base/exceptions.h"
#include "base/name_value_lists.h"

namespace kv::appdata {

bool LoadDashboardSettingsRoute(TRequest& r) {
    if (!r.FormParams.Empty()) return false;
    std::string settings = LoadFileAsAnsiString(Main().UIRootFolder() + "widgets/widgets.json");
    if (Main().DbHandler().LoadDashboard(r.QueryParams.Values("dashboard"), settings))
        settings = "{\"result\" :" + settings + "}";
    r.Body = std::move(settings);
    base::SetStringsValue(r.ResponseHeaders, "Content-Type", "application/json; charset=UTF-8");
    return false;
}

namespace {

// The load answers the stored settings inside a JSON object: text that is no JSON would break
// the dashboard for good, so it is never stored.
bool IsStorableSettings(const std::string& settings) {
    return settings.empty() ||
           (!JsonNestsDeeperThan(settings, kMaxRequestJsonDepth) && nlohmann::json::accept(settings));
}

}  // namespace

bool SaveDashboardSettingsRoute(TRequest& r) {
    if (r.FormParams.Empty()) return false;
    bool saved = false;
    nlohmann::json body;
    try {
        body = ParseRequestJson(r.RawBody);
    } catch (const base::EConvertError&) {
        // Refused like any other body the route cannot store.
    }
    if (body.is_object() && body.contains("dashboard") && body["dashboard"].is_string() &&
        body.contains("settings") && body["settings"].is_string() &&
        IsStorableSettings(body["settings"].get<std::string>()))
        saved = Main().DbHandler().SaveDashboard(body["dashboard"].get<std::string>(),
                                                 body["settings"].get<std::string>());
    r.Body = saved ? "<response>OK</response>" : "<response>NOK</response>";
    base::SetStringsValue(r.ResponseHeaders, "Content-Type", "application/html; charset=UTF-8");
    return false;
}

}  // namespace kv::appdata
