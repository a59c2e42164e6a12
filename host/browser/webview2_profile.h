#pragma once

#include "webview/webview.h"

#include <string>

namespace kv::host {

// The browser profile of one page: name, folder, in-private flag, download folder and colour scheme.
// The page is asked anew on every access.
// On Linux: the settings of a Chromium page's private profile folder, under the Windows runtime's name.
class TWebView2Profile {
public:
    explicit TWebView2Profile(kv::platform::TWebView* DefaultInterface) : FWebView(DefaultInterface) {}

    std::string ProfileName() const;
    std::string ProfilePath() const;
    std::string DefaultDownloadFolderPath() const;
    void SetDefaultDownloadFolderPath(const std::string& value);
    bool IsInPrivateModeEnabled() const;
    // "auto", "light" or "dark"; empty for any other value. Writing takes exactly "light" and "dark",
    // anything else means auto.
    std::string PreferredColorScheme() const;
    void SetPreferredColorScheme(const std::string& value);

    // The scheme's text for the runtime's value.
    static std::string ColorSchemeText(int value);

private:
    kv::platform::TWebView* FWebView;
};

}  // namespace kv::host
