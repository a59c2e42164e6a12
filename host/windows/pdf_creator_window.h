#pragma once

#include "host/browser/await.h"
#include "host/browser/browser_parent_window.h"
#include "host/windows/browser_window_owner.h"
#include "host/browser/edge_browser_wrapper.h"

#include "base/stream.h"

#include <memory>
#include <string>

namespace kv::host {

// The off-screen window that prints every PDF of the program. The caller sets requestURL (an
// address of the UI origin) or requestString (HTML), and ShowModal loads it, prints it as soon as
// it has loaded and returns with the PDF bytes in DestStream (empty when the page did not load).
// Its browser starts with the first showing: a first ShowModal waits for it and then prints; a Show
// with an "/init.php" address only starts and warms the browser up, printing nothing. A caller
// that comes in while another showing is under way (the waits process messages, so other actions
// run meanwhile) waits for it and then prints its own page. All requests of its browser are
// answered by the owner's request serving, so the printed page is the page the user sees. Main
// thread only.
class TPDFCreatorWnd : public IBrowserParentWindow {
public:
    // The longest a modal showing waits for a page and its print; then it returns with no PDF.
    static constexpr std::uint32_t ModalTimeoutMs = 180000;

    explicit TPDFCreatorWnd(IBrowserWindowOwner& owner);
    ~TPDFCreatorWnd() override;

    std::string requestURL;
    std::string requestString;
    kv::base::TMemoryStream DestStream;

    // Shows the window without waiting; false when the browser cannot exist.
    bool Show();
    // Shows the window and returns once it has printed (or failed) and closed itself.
    void ShowModal();
    // What went wrong while the last modal showing's page was drawn, in German: the first file the
    // page asked for that the UI folder lacks, or the first script error. Empty when nothing did; the
    // PDF may still have been printed, without what the file or the script would have added.
    const std::string& DrawingFault() const { return FDrawingFault; }
    // The whole of DestStream as Base64 without line breaks.
    std::string GetDestAsBase64();
    bool Visible() const { return FVisible; }
    TEdgeBrowserWrapper& EdgeBrowser() { return *FEdgeBrowser; }

    // IBrowserParentWindow: a window the user never sees.
    bool Showing() const override { return FVisible; }
    bool OffScreen() const override { return true; }
    kv::platform::TRect ClientRect() const override { return {0, 0, 120, 8}; }

private:
    // One showing: what it loads, and once it has closed, the PDF it printed.
    struct TShowing {
        std::string URL, HTML;
        bool IsInit = false;
        bool BrowserMissing = false;
        bool WindowGone = false;
        TCompletionFlag Closed{0};
        std::string PDF;
        std::string Fault;
    };

    std::shared_ptr<TShowing> Begin();
    void FormShow(const std::shared_ptr<TShowing>& showing);
    void Close();
    void EdgeBrowserCreateWebViewCompleted(TObject* Sender, HRESULT AResult);
    void EdgeBrowserNavigationStarting(TObject* Sender, TNavigationStartingEventArgs& Args);
    void EdgeBrowserNavigationCompleted(TObject* Sender, bool IsSuccess, std::int32_t WebErrorStatus,
                                        std::uint64_t NavigationId);
    void PrintPage();
    // Keeps the first fault of the showing under way.
    void NoteFault(const std::string& fault);
    void LoadRequest(const TShowing& showing);

    IBrowserWindowOwner& FOwner;
    std::unique_ptr<TEdgeBrowserWrapper> FEdgeBrowser;
    bool NavStarted = false;
    bool IgnoreIt = false;
    bool webViewCompleted = false;
    bool FVisible = false;
    // The showing under way; null while the window is hidden.
    std::shared_ptr<TShowing> FShowing;
    std::string FDrawingFault;
};

}  // namespace kv::host
