// "/importsettings.php": the last choices of a CSV import page, kept in the user's settings.
#include "appdata/import_settings.h"

#include <nlohmann/json.hpp>

#include "appdata/json_body.h"
#include "base/exceptions.h"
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

// Stored text as an object, or nothing when it is none (or nests too deeply to be handled).
nlohmann::json StoredSettings(const std::string& stored) {
    try {
        nlohmann::json settings = ParseRequestJson(stored);
        if (settings.is_object()) return settings;
    } catch (const base::EConvertError&) {
    }
    return nlohmann::json::object();
}

}  // namespace

bool ImportSettingsRoute(TRequest& r) {
    base::SetStringsValue(r.ResponseHeaders, "Content-Type", "application/json; charset=UTF-8");
    base::TTheRegIniFile key = ImportSettingsKey();
    if (r.RawBody.empty()) {
        const std::string page = r.QueryParams.Values("page");
        const std::string stored = IsImportPage(page) ? key.RStrUTF8(page, "{}") : "{}";
        // Only an object the page can read goes back; anything else counts as nothing stored.
        r.Body = StoredSettings(stored).dump();
        return true;
    }
    nlohmann::json body;
    try {
        body = ParseRequestJson(r.RawBody);
    } catch (const base::EConvertError& error) {
        r.Body = nlohmann::json{{"Result", "NOK"}, {"Message", error.what()}}.dump();
        return true;
    }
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
