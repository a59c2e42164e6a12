// The browser profile of one page: name, folder, in-private flag, download folder and colour scheme.
#include "host/browser/webview2_profile.h"

namespace kv::host {

// Without a page the getters here return empty text instead of reaching through a null pointer.
std::string TWebView2Profile::ProfileName() const { return FWebView ? FWebView->ProfileName() : std::string(); }

std::string TWebView2Profile::ProfilePath() const { return FWebView ? FWebView->ProfilePath() : std::string(); }

std::string TWebView2Profile::DefaultDownloadFolderPath() const {
    return FWebView ? FWebView->DefaultDownloadFolderPath() : std::string();
}

// Without a page the value is dropped; it is not kept for a page that comes later.
void TWebView2Profile::SetDefaultDownloadFolderPath(const std::string& value) {
    if (FWebView) FWebView->SetDefaultDownloadFolderPath(value);
}

// A missing page counts as not in-private.
bool TWebView2Profile::IsInPrivateModeEnabled() const { return FWebView && FWebView->IsInPrivateModeEnabled(); }

std::string TWebView2Profile::ColorSchemeText(int value) {
    switch (value) {
        case 0: return "auto";
        case 1: return "light";
        case 2: return "dark";
        default: return std::string();
    }
}

std::string TWebView2Profile::PreferredColorScheme() const {
    return FWebView ? ColorSchemeText(FWebView->PreferredColorScheme()) : std::string();
}

// The reverse of ColorSchemeText, compared with case: "dark" writes 2, while "Dark" or empty text
// writes 0 and so reads back as "auto" if the page keeps it.
void TWebView2Profile::SetPreferredColorScheme(const std::string& value) {
    if (!FWebView) return;
    FWebView->SetPreferredColorScheme(value == "light" ? 1 : value == "dark" ? 2 : 0);
}

}  // namespace kv::host
