// Loading the browser runtime, comparing its versions and removing its folders at exit.
#include "host/browser/webview_loader.h"

#include "host/browser/ui_origin.h"
#include "webview/webview_runtime.h"

#include <mutex>
#include <set>
#include <unistd.h>

namespace kv::host {

namespace runtime = kv::platform::WebViewRuntime;

std::atomic<int> WebView2State{0};
std::atomic<bool> RuntimeNoticePending{true};

bool LoadWebView2Loader(const std::string& browserFolder, bool offScreen) {
    // Only asks whether this process may execute the program's file; nothing is started, so a
    // browser that fails on launch still passes here.
    return ::access(runtime::BrowserProgram(browserFolder, offScreen).c_str(), X_OK) == 0;
}

// Forwards to the longer overload with an empty list of outside origins and leaves inCreation at
// its null default.
HRESULT LoaderCreateEnvironmentWithOptions(const std::string& browserFolder, const std::filesystem::path& userDataFolder,
                                           const TCoreWebView2EnvironmentOptions* options, bool offScreen,
                                           const std::string& appOrigin,
                                           kv::platform::TWebViewEnvironment::TCreatedHandler completion) {
    return LoaderCreateEnvironmentWithOptions(browserFolder, userDataFolder, options, offScreen, appOrigin, {},
                                              std::move(completion));
}

namespace {

// Gathers the caller's options and the per-call settings into one structure. Creation and prestart
// both build theirs here, so equal input gives equal options, which a prestarted browser needs to
// be taken over.
kv::platform::TEnvironmentOptions EnvironmentOptionsOf(const TCoreWebView2EnvironmentOptions* options, bool offScreen,
                                                       const std::string& appOrigin,
                                                       const std::vector<std::string>& allowedOutsideOrigins) {
    kv::platform::TEnvironmentOptions environmentOptions;
    // Null options are allowed: these fields then keep the defaults of the structure, while the
    // settings below are filled in either way.
    if (options) {
        environmentOptions.AdditionalBrowserArguments = options->Get_AdditionalBrowserArguments();
        environmentOptions.Language = options->Get_Language();
        environmentOptions.TargetCompatibleBrowserVersion = options->Get_TargetCompatibleBrowserVersion();
        environmentOptions.AllowSingleSignOnUsingOSPrimaryAccount = options->Get_AllowSingleSignOnUsingOSPrimaryAccount();
        environmentOptions.WindowTitle = options->Get_WindowTitle();
        environmentOptions.WindowOnRequest = options->Get_WindowOnRequest();
    }
    environmentOptions.OffScreen = offScreen;
    environmentOptions.AppOrigin = appOrigin;
    environmentOptions.StringContentOrigin = UIStringContentOrigin;
    environmentOptions.AllowedOutsideOrigins = allowedOutsideOrigins;
    return environmentOptions;
}

}  // namespace

HRESULT LoaderCreateEnvironmentWithOptions(const std::string& browserFolder, const std::filesystem::path& userDataFolder,
                                           const TCoreWebView2EnvironmentOptions* options, bool offScreen,
                                           const std::string& appOrigin,
                                           const std::vector<std::string>& allowedOutsideOrigins,
                                           kv::platform::TWebViewEnvironment::TCreatedHandler completion,
                                           std::weak_ptr<kv::platform::TWebViewEnvironment>* inCreation) {
    // On this early return the completion handler is dropped without a call, so a caller has to
    // look at the result and must not just wait for the handler.
    if (!LoadWebView2Loader(browserFolder, offScreen)) return kv::platform::E_FAIL;
    return runtime::CreateEnvironmentWithOptions(
        browserFolder, userDataFolder, EnvironmentOptionsOf(options, offScreen, appOrigin, allowedOutsideOrigins),
        std::move(completion), inCreation);
}

// Serves visible browsers only: off-screen is fixed to false and the outside origins are empty,
// both for the program check and for the options.
bool LoaderPrestartEnvironment(const std::string& browserFolder, const std::filesystem::path& userDataFolder,
                               const TCoreWebView2EnvironmentOptions& options, const std::string& appOrigin) {
    if (!LoadWebView2Loader(browserFolder, false)) return false;
    return runtime::PrestartEnvironment(browserFolder, userDataFolder, EnvironmentOptionsOf(&options, false, appOrigin, {}));
}

HRESULT LoaderGetAvailableBrowserVersionString(const std::string& browserFolder, bool offScreen, std::string& version) {
    // When the program is missing, version keeps whatever the caller had in it.
    if (!LoadWebView2Loader(browserFolder, offScreen)) return kv::platform::E_FAIL;
    return runtime::GetAvailableBrowserVersionString(browserFolder, offScreen, version);
}

// Compares two given texts, so unlike its neighbours it does not look for the browser program
// first.
HRESULT LoaderCompareBrowserVersions(const std::string& version1, const std::string& version2, int& result) {
    return runtime::CompareBrowserVersions(version1, version2, result);
}

namespace {

// The set keeps each path once and in sorted order, and Lock guards it, because browsers may be
// added from several threads.
struct TExitList {
    std::mutex Lock;
    std::set<std::filesystem::path> Folders;
    void DeleteAll() {
        std::lock_guard guard(Lock);
        for (auto& folder : Folders) {
            std::error_code ec;
            // The error-code form does not throw on a file system error, which matters because the
            // destructor runs this too, and an exception leaving a destructor ends the process.
            std::filesystem::remove_all(folder, ec);  // a folder that is already gone is no error
        }
        // Emptied whether or not each removal worked, so a second run does not try the same
        // folders again.
        Folders.clear();
    }
    ~TExitList() { DeleteAll(); }
};

// Created on first use, which the language makes thread-safe, and destroyed at normal process
// exit; that destruction is what deletes the remaining folders.
TExitList& ExitList() {
    static TExitList list;
    return list;
}

std::atomic<int> browserCounter{0};

}  // namespace

// Returns the value before the increment, so the first caller gets 0 and the next 1, and no two
// threads share a number.
int NextBrowserNumber() { return browserCounter.fetch_add(1); }
// Only a snapshot: another thread may take this number before the caller acts on it.
int PeekNextBrowserNumber() { return browserCounter.load(); }

void AddFolderToDeleteAtExit(const std::filesystem::path& folder) {
    auto& list = ExitList();
    // DeleteAll takes this same non-recursive lock, so it must not be called while the guard is
    // held.
    std::lock_guard guard(list.Lock);
    list.Folders.insert(folder);
}

// The list stays usable afterwards; folders added later are deleted by the next call or at exit.
void DeleteFoldersOfExitList() { ExitList().DeleteAll(); }

}  // namespace kv::host
