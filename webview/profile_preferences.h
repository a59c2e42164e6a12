#pragma once

#include <filesystem>

namespace kv::platform {

// Turns off in the browser profile what would keep the user's data in the browser or ask about it in
// the window: address and card autofill with its "save address?" prompt, form entry suggestions, the
// password manager and the translation offer. Existing preferences of the profile are kept. Returns
// false when the preferences file could not be written.
bool WritePrivateProfilePreferences(const std::filesystem::path& userDataFolder);

}  // namespace kv::platform
