#pragma once

#include "webview/webview_environment.h"
#include "webview/hresult.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace kv::host {

using kv::platform::HRESULT;

// The options the program hands the browser runtime when it creates an environment.
// On Linux: the switches and language of the Chromium program an environment starts, by the Windows name.
class TCoreWebView2EnvironmentOptions {
public:
    TCoreWebView2EnvironmentOptions(std::string aAdditionalBrowserArguments, std::string aLanguage,
                                    std::string aTargetCompatibleBrowserVersion,
                                    bool aAllowSingleSignOnUsingOSPrimaryAccount)
        : FAdditionalBrowserArguments(std::move(aAdditionalBrowserArguments)), FLanguage(std::move(aLanguage)),
          FTargetCompatibleBrowserVersion(std::move(aTargetCompatibleBrowserVersion)),
          FAllowSingleSignOnUsingOSPrimaryAccount(aAllowSingleSignOnUsingOSPrimaryAccount) {}

    const std::string& Get_AdditionalBrowserArguments() const { return FAdditionalBrowserArguments; }
    void Set_AdditionalBrowserArguments(std::string value) { FAdditionalBrowserArguments = std::move(value); }
    const std::string& Get_Language() const { return FLanguage; }
    void Set_Language(std::string value) { FLanguage = std::move(value); }
    const std::string& Get_TargetCompatibleBrowserVersion() const { return FTargetCompatibleBrowserVersion; }
    void Set_TargetCompatibleBrowserVersion(std::string value) { FTargetCompatibleBrowserVersion = std::move(value); }
    // The caption the browser's window shows until its first page names itself (app windows only).
    const std::string& Get_WindowTitle() const { return FWindowTitle; }
    void Set_WindowTitle(std::string value) { FWindowTitle = std::move(value); }
    // A visible browser started with no window, which makes its app window when asked for it.
    bool Get_WindowOnRequest() const { return FWindowOnRequest; }
    void Set_WindowOnRequest(bool value) { FWindowOnRequest = value; }
    bool Get_AllowSingleSignOnUsingOSPrimaryAccount() const { return FAllowSingleSignOnUsingOSPrimaryAccount; }
    void Set_AllowSingleSignOnUsingOSPrimaryAccount(bool value) { FAllowSingleSignOnUsingOSPrimaryAccount = value; }

private:
    std::string FAdditionalBrowserArguments;
    std::string FLanguage;
    std::string FTargetCompatibleBrowserVersion;
    bool FAllowSingleSignOnUsingOSPrimaryAccount;
    bool FWindowOnRequest = false;
    std::string FWindowTitle;
};

// The loader of the browser runtime. The browser programs come from Debian packages; the loader is
// "loaded" when the program for the kind of window exists, and is looked for again on every call.
bool LoadWebView2Loader(const std::string& browserFolder, bool offScreen);
HRESULT LoaderCreateEnvironmentWithOptions(const std::string& browserFolder, const std::filesystem::path& userDataFolder,
                                           const TCoreWebView2EnvironmentOptions* options, bool offScreen,
                                           const std::string& appOrigin,
                                           kv::platform::TWebViewEnvironment::TCreatedHandler completion);
// The same for a browser that may open the named outside origins ("https://host[:port]",
// "https://*.domain"; see TEnvironmentOptions::AllowedOutsideOrigins).
HRESULT LoaderCreateEnvironmentWithOptions(const std::string& browserFolder, const std::filesystem::path& userDataFolder,
                                           const TCoreWebView2EnvironmentOptions* options, bool offScreen,
                                           const std::string& appOrigin,
                                           const std::vector<std::string>& allowedOutsideOrigins,
                                           kv::platform::TWebViewEnvironment::TCreatedHandler completion,
                                           std::weak_ptr<kv::platform::TWebViewEnvironment>* inCreation = nullptr);
// Starts the browser of a window without outside origins ahead of the creation of its environment,
// which takes it over when it asks for the very same browser (webview_environment.h, Prestart).
bool LoaderPrestartEnvironment(const std::string& browserFolder, const std::filesystem::path& userDataFolder,
                               const TCoreWebView2EnvironmentOptions& options, const std::string& appOrigin);
HRESULT LoaderGetAvailableBrowserVersionString(const std::string& browserFolder, bool offScreen, std::string& version);
HRESULT LoaderCompareBrowserVersions(const std::string& version1, const std::string& version2, int& result);

// Process-wide state of the browser units.
// Numbers the wrappers' user-data folders; 0 at start.
int NextBrowserNumber();
// The number the next browser gets, without taking it.
int PeekNextBrowserNumber();
// Folders deleted at process end (kept sorted, each once). The wrappers delete their folders as
// soon as their browser has ended; this list catches what could not be deleted then.
void AddFolderToDeleteAtExit(const std::filesystem::path& folder);
// Deletes every listed folder with its content, in sorted order, and empties the list; folders that
// are already gone are skipped. Runs at process end by itself.
void DeleteFoldersOfExitList();
// 0 nothing tried yet, 1 a web view was created, 2 the last creation failed.
extern std::atomic<int> WebView2State;
// True until the missing-runtime notice was considered once in this process.
extern std::atomic<bool> RuntimeNoticePending;

}  // namespace kv::host
