#pragma once

#include <string>

namespace kv::net {

// The IE engine's version and the browser-emulation mode it renders the program's pages in, which
// the embedded sign-in sets around its window (saved := Get; Set(11001); window; Set(saved)).
//
// On Linux there is no IE engine: the sign-in window is always the program's Chromium browser, so
// nothing renders in an emulation mode. What remains:
// - GetIEVersionFromRegistry reads "Version" of "Software\Microsoft\Internet Explorer" in the
//   machine root of the settings store, "0" when it is not there (it never is, unless put there).
// - GetIEVersion and GetMshtmledVersion read the version resources of the engine's Windows files,
//   which do not exist here: GetMshtmledVersion is always empty, GetIEVersion "0" or empty.
// - GetBrowserEmulationMode reads the user's stored mode for the program as before (7000 at least).
// - SetBrowserEmulationMode writes only for an installed IE engine of version 8 or later, so it
//   never writes here; the sign-in calls it all the same.
// The settings store has one view, so the 32-bit view of the registry is the same place.
inline constexpr int kSignInBrowserEmulationMode = 11001;
inline constexpr int kLowestBrowserEmulationMode = 7000;
// Where the mode is kept: one DWORD per program, named by the program file's name in lower case.
inline constexpr char kBrowserEmulationArea[] =
    "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl";
inline constexpr char kBrowserEmulationSection[] = "FEATURE_BROWSER_EMULATION";

std::string GetIEVersionFromRegistry();
std::string GetIEVersion();
std::string GetMshtmledVersion();
// 5 for an empty text; else the number before the first "."; 0 when that is no number or there
// is no ".".
int IEMajorVersion(const std::string& VersionText);
int GetBrowserEmulationMode();
void SetBrowserEmulationMode(int Mode);

// The value name of this program: its file name without folder, in lower case.
std::string BrowserEmulationValueName();

}  // namespace kv::net
