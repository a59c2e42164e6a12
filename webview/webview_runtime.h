#pragma once

#include "webview/hresult.h"
#include "webview/webview_environment.h"

#include <filesystem>
#include <string>

namespace kv::platform {

// The runtime's loader: finds the browser program, reports its version and starts environments.
// The program is looked up on every call, so a browser installed while the program runs is found.
namespace WebViewRuntime {

// Debian packages that hold the two browser programs.
inline constexpr const char* kWindowPackage = "chromium";
inline constexpr const char* kOffScreenPackage = "chromium-headless-shell";

// The browser program in browserFolder (empty: the system's browser folder) for windows or for
// off-screen pages.
std::filesystem::path BrowserProgram(const std::string& browserFolder, bool offScreen);
// The Debian package that provides that program.
const char* BrowserPackage(bool offScreen);

// The installed browser's version ("156.0.8078.149"); fails when the program is missing.
HRESULT GetAvailableBrowserVersionString(const std::string& browserFolder, bool offScreen, std::string& version);
// result < 0, 0, > 0 as version1 is lower, equal or higher; numbers are compared part by part.
HRESULT CompareBrowserVersions(const std::string& version1, const std::string& version2, int& result);

HRESULT CreateEnvironmentWithOptions(const std::string& browserFolder, const std::filesystem::path& userDataFolder,
                                     const TEnvironmentOptions& options, TWebViewEnvironment::TCreatedHandler completion,
                                     std::weak_ptr<TWebViewEnvironment>* inCreation = nullptr);
// Starts a window's browser ahead of the environment that will take it over
// (TWebViewEnvironment::Prestart).
bool PrestartEnvironment(const std::string& browserFolder, const std::filesystem::path& userDataFolder,
                         const TEnvironmentOptions& options);

}  // namespace WebViewRuntime

}  // namespace kv::platform
