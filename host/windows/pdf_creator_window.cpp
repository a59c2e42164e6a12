#include "host/windows/pdf_creator_window.h"

#include "host/browser/ui_origin.h"

#include "appdata/base64.h"
#include "base/exceptions.h"
#include "base/file_routines.h"

#include <filesystem>

namespace kv::host {

bool IsUIOriginAddress(const std::string& uri) {
    return uri.starts_with(std::string(UIOrigin) + "/");
}

TPDFCreatorWnd::TPDFCreatorWnd(IBrowserWindowOwner& owner) : FOwner(owner) {
    FEdgeBrowser = std::make_unique<TEdgeBrowserWrapper>();
    TEdgeBrowserWrapper& browser = *FEdgeBrowser;
    browser.SetParent(this);
    browser.SetDefaultBackgroundColor(clWhite);
    browser.SetEdgeBrowserOptions(owner.MainBrowserOptions());
    browser.SetUserDataFolderAutoDrop(true);
    browser.OnCreateWebViewCompleted = [this](TObject* sender, HRESULT result) {
        EdgeBrowserCreateWebViewCompleted(sender, result);
    };
    browser.OnNavigationStarting = [this](TObject* sender, TNavigationStartingEventArgs& args) {
        EdgeBrowserNavigationStarting(sender, args);
    };
    browser.OnNavigationCompleted = [this](TObject* sender, bool success, std::int32_t status,
                                           std::uint64_t id) {
        EdgeBrowserNavigationCompleted(sender, success, status, id);
    };
    // The page opens no windows of its own.
    browser.OnNewWindowRequested = [](TObject*, TNewWindowRequestedEventArgs& args) {
        args.ArgsInterface().Handled = true;
    };
    browser.SetOnWebRequest(owner.WebRequestHandler());
}

TPDFCreatorWnd::~TPDFCreatorWnd() {
    *FClosed = 1;
}

bool TPDFCreatorWnd::Show() {
    FVisible = true;
    *FClosed = 0;
    FormShow();
    return !FBrowserMissing;
}

void TPDFCreatorWnd::ShowModal() {
    std::shared_ptr<TCompletionFlag> closed = FClosed;
    // A showing still under way (the warm-up load right after start) ends first: its page's
    // completion would otherwise end this one, with no PDF or with its own blank page printed.
    if (FVisible) WaitForFlagProcessingMessages(*closed, ModalTimeoutMs);
    if (!Show()) return;
    WaitForFlagProcessingMessages(*closed, ModalTimeoutMs);
    // A page that never finished loading leaves no PDF.
    if (*closed == 0) {
        DestStream.Clear();
        NavStarted = false;
        Close();
    }
}

void TPDFCreatorWnd::Close() {
    FVisible = false;
    *FClosed = 1;
}

std::string TPDFCreatorWnd::GetDestAsBase64() {
    return appdata::Base64EncodeStream(DestStream);
}

void TPDFCreatorWnd::FormShow() {
    isInit = requestURL.find("/init.php") != std::string::npos;
    const bool createdBefore = webViewCompleted;
    if (!FEdgeBrowser->EdgeExists()) {
        FBrowserMissing = true;
        Close();
        return;
    }
    if (isInit) IgnoreIt = true;
    // A web view created just now has loaded the request in its creation handler already.
    if (!createdBefore || isInit) return;
    NavStarted = true;
    IgnoreIt = false;
    LoadRequest();
}

void TPDFCreatorWnd::LoadRequest() {
    if (!requestString.empty()) {
        FEdgeBrowser->NavigateToString(requestString, true, true);
    } else if (!requestURL.empty()) {
        FEdgeBrowser->Navigate(requestURL);
    } else {
        NavStarted = false;
        IgnoreIt = true;
    }
}

void TPDFCreatorWnd::EdgeBrowserCreateWebViewCompleted(TObject*, HRESULT AResult) {
    if (AResult != 0) return;
    FEdgeBrowser->AddWebResourceRequestedFilter(std::string(UIOrigin) + "/*",
                                                kv::platform::TWebResourceContext::All);
    webViewCompleted = true;
    if (!requestURL.empty())
        FEdgeBrowser->Navigate(requestURL);
    else if (!requestString.empty())
        FEdgeBrowser->NavigateToString(requestString, true, true);
    // The caller's address stays for the next caller to overwrite, as the fields say.
}

void TPDFCreatorWnd::EdgeBrowserNavigationStarting(TObject* Sender, TNavigationStartingEventArgs& Args) {
    // HTML texts load from the program's own origin for texts.
    if (!IsStringContentURL(Args.ArgsInterface().Uri))
        FOwner.mainEdgeBrowserNavigationStarting(Sender, Args);
    NavStarted = true;
}

void TPDFCreatorWnd::EdgeBrowserNavigationCompleted(TObject*, bool IsSuccess, std::int32_t, std::uint64_t) {
    if (IsSuccess && NavStarted && !IgnoreIt) {
        try {
            PrintPage();
        } catch (...) {
            // Both print roads failed: the caller gets no PDF and is released all the same.
            DestStream.Clear();
            NavStarted = false;
            Close();
            throw;
        }
        NavStarted = false;
        Close();
    } else if (!IsSuccess && NavStarted) {
        DestStream.Clear();
        NavStarted = false;
        IgnoreIt = false;
        Close();
    }
    if (isInit) Close();
}

void TPDFCreatorWnd::PrintPage() {
    std::optional<kv::platform::TPrintSettings> settings = FEdgeBrowser->CreatePrintSettings();
    const kv::platform::TPrintSettings* printSettings = settings ? &*settings : nullptr;
    DestStream.Clear();
    if (FEdgeBrowser->PrintToPdfStream(DestStream, printSettings)) return;
    DestStream.Clear();
    const std::string file = kv::base::NewTempFileName(".pdf");
    if (!FEdgeBrowser->PrintToPdf(file, printSettings)) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
        throw kv::base::Exception("Can't create PDF file " + file);
    }
    DestStream.LoadFromFile(file);
    std::error_code ec;
    std::filesystem::remove(file, ec);
}

}  // namespace kv::host
