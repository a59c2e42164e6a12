// The off-screen window that prints every PDF of the program.
#include "host/windows/pdf_creator_window.h"

#include "host/browser/ui_origin.h"

#include "appdata/base64.h"
#include "base/exceptions.h"
#include "base/file_routines.h"

#include <filesystem>

#include <nlohmann/json.hpp>

namespace kv::host {

bool IsUIOriginAddress(const std::string& uri) {
    return uri.starts_with(std::string(UIOrigin) + "/");
}

namespace {

// The file an address of the program's origin names, without query; other addresses as they stand.
std::string FileOf(const std::string& uri) {
    if (!IsUIOriginAddress(uri)) return uri;
    const std::string path = uri.substr(std::string(UIOrigin).size() + 1);
    return path.substr(0, path.find_first_of("?#"));
}

std::string MissingFileFault(const std::string& uri) {
    return "Die Seite verlangt die Datei \"" + FileOf(uri) + "\", die im UI-Ordner fehlt.";
}

// The exception's own description ("ReferenceError: x is not defined", with its stack) where the
// page gives one, else the browser's text; with the script's address and line.
std::string ScriptErrorFault(const std::string& parametersAsJson) {
    std::string what = "unbekannter Fehler";
    std::string place;
    try {
        const auto details = nlohmann::json::parse(parametersAsJson).at("exceptionDetails");
        what = details.value("text", what);
        if (details.contains("exception")) what = details["exception"].value("description", what);
        what = what.substr(0, what.find('\n'));
        const std::string url = details.value("url", std::string());
        if (!url.empty())
            place = " (" + FileOf(url) + ", Zeile " + std::to_string(details.value("lineNumber", 0) + 1) + ")";
    } catch (const std::exception&) {
    }
    return "Beim Aufbau der Seite ist ein Skriptfehler aufgetreten: " + what + place;
}

}  // namespace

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
    // A file the page asks for and the UI folder lacks leaves the page without it.
    browser.SetOnWebRequest([this, serve = owner.WebRequestHandler()](
                                TObject* sender, bool& cancel, const std::string& uri, const std::string& method,
                                const kv::platform::THttpHeaders& headers, kv::base::TStream* content,
                                std::unique_ptr<kv::base::TStream>& deliverContent, std::string& deliverHeaders,
                                std::int32_t& errorCode, std::string& errorText) {
        serve(sender, cancel, uri, method, headers, content, deliverContent, deliverHeaders, errorCode, errorText);
        if (!cancel && errorCode == 404) NoteFault(MissingFileFault(uri));
    });
    // A script that fails while the page is drawn leaves it without what the script would draw.
    browser.OnDevToolsProtocolEventReceived = [this](TObject*, const std::string&, const std::string& parameters) {
        NoteFault(ScriptErrorFault(parameters));
    };
}

TPDFCreatorWnd::~TPDFCreatorWnd() {
    if (!FShowing) return;
    FShowing->WindowGone = true;
    FShowing->Closed = 1;
}

bool TPDFCreatorWnd::Show() {
    return !Begin()->BrowserMissing;
}

void TPDFCreatorWnd::ShowModal() {
    // What this caller asked for: a caller that comes in during the waits below may overwrite the fields.
    const std::string url = requestURL, html = requestString;
    // A showing still under way (the browser starting for another caller's page, that page, or the
    // warm-up load) ends first: its page's completion would otherwise end this one, with no PDF or
    // with its page printed for this caller.
    while (FShowing) {
        const std::shared_ptr<TShowing> busy = FShowing;
        WaitForFlagProcessingMessages(busy->Closed, ModalTimeoutMs);
        if (busy->WindowGone) return;
        if (busy->Closed == 0) break;  // it hangs: this showing takes its place
    }
    requestURL = url;
    requestString = html;
    const std::shared_ptr<TShowing> own = Begin();
    if (!own->BrowserMissing) WaitForFlagProcessingMessages(own->Closed, ModalTimeoutMs);
    if (own->WindowGone) return;
    // A page that never finished loading leaves no PDF.
    if (own->Closed == 0 && FShowing == own) {
        DestStream.Clear();
        NavStarted = false;
        Close();
    }
    FDrawingFault = own->Fault;
    // Other showings may have printed since: this caller gets the PDF of its own page.
    DestStream.Clear();
    if (own->Closed != 0) DestStream.WriteBytes(own->PDF);
}

void TPDFCreatorWnd::Close() {
    FVisible = false;
    if (!FShowing) return;
    const std::shared_ptr<TShowing> showing = std::move(FShowing);
    showing->PDF = DestStream.Bytes();
    showing->Closed = 1;
}

std::string TPDFCreatorWnd::GetDestAsBase64() {
    return appdata::Base64EncodeStream(DestStream);
}

std::shared_ptr<TPDFCreatorWnd::TShowing> TPDFCreatorWnd::Begin() {
    auto showing = std::make_shared<TShowing>();
    showing->URL = requestURL;
    showing->HTML = requestString;
    FShowing = showing;
    FVisible = true;
    FormShow(showing);
    return showing;
}

void TPDFCreatorWnd::FormShow(const std::shared_ptr<TShowing>& showing) {
    showing->IsInit = showing->URL.find("/init.php") != std::string::npos;
    const bool createdBefore = webViewCompleted;
    // The warm-up load prints nothing; a page loaded by the browser's start is printed.
    IgnoreIt = showing->IsInit;
    // Starting the browser waits, processing messages: other showings may come and go meanwhile.
    if (!FEdgeBrowser->EdgeExists()) {
        // Still starting after the wrapper's wait (a busy machine): its start loads the page.
        if (FEdgeBrowser->BrowserControlState() == TEdgeBrowserWrapper::TBrowserControlState::Creating) return;
        showing->BrowserMissing = true;
        if (FShowing != showing) return;
        DestStream.Clear();
        Close();
        return;
    }
    // A web view created just now has loaded the request in its creation handler already.
    if (!createdBefore || showing->IsInit || FShowing != showing) return;
    NavStarted = true;
    IgnoreIt = false;
    LoadRequest(*showing);
}

void TPDFCreatorWnd::LoadRequest(const TShowing& showing) {
    if (!showing.HTML.empty()) {
        FEdgeBrowser->NavigateToString(showing.HTML, true, true);
    } else if (!showing.URL.empty()) {
        FEdgeBrowser->Navigate(showing.URL);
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
    FEdgeBrowser->SubscribeToCDPEvent("Runtime.exceptionThrown");
    // The showing the browser was started for loads its page now.
    if (!FShowing) return;
    if (!FShowing->URL.empty())
        FEdgeBrowser->Navigate(FShowing->URL);
    else if (!FShowing->HTML.empty())
        FEdgeBrowser->NavigateToString(FShowing->HTML, true, true);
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
    if (FShowing && FShowing->IsInit) Close();
}

void TPDFCreatorWnd::NoteFault(const std::string& fault) {
    if (FShowing && !FShowing->IsInit && FShowing->Fault.empty()) FShowing->Fault = fault;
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
