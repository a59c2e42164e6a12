#include "appdata/import_settings.h"

#include <nlohmann/json.hpp>

#include "base/name_value_lists.h"
#include "base/registry_ini_file.h"

namespace kv::appdata {

namespace {

bool IsImportPage(const std::string& page) { return page == "buyers" || page == "products"; }

base::TTheRegIniFile ImportSettingsKey() {
    base::TTheRegIniFile key;
    key.SetRegKey(base::HKEY_CURRENT_USER);
    key.SetArea("Software\\Harnwick Software\\Kalvora");
    key.SetSection("CSVImport");
    return key;
}

}  // namespace

bool ImportSettingsRoute(TRequest& r) {
    base::SetStringsValue(r.ResponseHeaders, "Content-Type", "application/json; charset=UTF-8");
    base::TTheRegIniFile key = ImportSettingsKey();
    if (r.RawBody.empty()) {
        const std::string page = r.QueryParams.Values("page");
        const std::string stored = IsImportPage(page) ? key.RStrUTF8(page, "{}") : "{}";
        // Only an object the page can read goes back; anything else counts as nothing stored.
        const nlohmann::json settings = nlohmann::json::parse(stored, nullptr, false);
        r.Body = settings.is_object() ? settings.dump() : "{}";
        return true;
    }
    const nlohmann::json body = nlohmann::json::parse(r.RawBody, nullptr, false);
    bool saved = false;
    if (body.is_object() && body.contains("page") && body["page"].is_string() && IsImportPage(body["page"].get<std::string>()) &&
        body.contains("settings") && body["settings"].is_object()) {
        key.WStrUTF8(body["page"].get<std::string>(), body["settings"].dump());
        saved = key.ErrorCode() == 0;
    }
    r.Body = saved ? R"({"Result":"OK"})" : R"({"Result":"NOK"})";
    return true;
}

}  // namespace kv::appdata
