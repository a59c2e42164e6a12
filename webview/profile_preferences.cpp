// The browser profile's preferences that keep the user's data out of the browser.
#include "webview/profile_preferences.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace kv::platform {

// Merges a fixed set of switched-off flags into the profile's JSON preferences and rewrites the
// whole file. Settings already there survive because the old file is read first.
bool WritePrivateProfilePreferences(const std::filesystem::path& userDataFolder) {
    const std::filesystem::path file = userDataFolder / "Default" / "Preferences";
    nlohmann::json preferences = nlohmann::json::object();
    if (std::ifstream in{file}) {
        std::stringstream text;
        text << in.rdbuf();
        // Parsed without exceptions: broken or empty text gives a discarded value, which is no
        // object, so the profile then starts again from an empty one.
        preferences = nlohmann::json::parse(text.str(), nullptr, false);
        if (!preferences.is_object()) preferences = nlohmann::json::object();
    }
    preferences["autofill"]["enabled"] = false;
    preferences["autofill"]["profile_enabled"] = false;
    preferences["autofill"]["credit_card_enabled"] = false;
    preferences["credentials_enable_service"] = false;
    preferences["credentials_enable_autosignin"] = false;
    preferences["profile"]["password_manager_enabled"] = false;
    preferences["translate"]["enabled"] = false;
    std::error_code ec;
    // The error is not looked at here, since a missing folder makes the open below fail and the
    // result false.
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::trunc);
    out << preferences.dump();
    // Flushed before the result is taken, so that a write error still held back in the buffer
    // counts too.
    return static_cast<bool>(out.flush());
}

}  // namespace kv::platform
