#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QWindow;

namespace kv::host {

class TEdgeBrowserWrapper;

// While a native dialog or message box of the program is open, it stands in front of the program
// window (transient for the browser's app window, or for the pop-up that stands over it, so the
// window manager keeps it on top and centres it there) and the page is covered, so the user cannot
// work in the page meanwhile.
// Watches every dialog of the application from creation to destruction. Main thread only.
class TDialogPresence : public QObject {
public:
    explicit TDialogPresence(TEdgeBrowserWrapper& mainBrowser);
    ~TDialogPresence() override;

    // How many dialogs are open now.
    int OpenDialogs() const { return FOpenDialogs; }
    // Called from the event loop after the last open dialog has closed.
    std::function<void()> OnAllClosed;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWindow* BrowserWindow();

    TEdgeBrowserWrapper& FMainBrowser;
    int FOpenDialogs = 0;
    std::uint32_t FBrowserWindowId = 0;
    std::unique_ptr<QWindow> FBrowserWindow;
};

}  // namespace kv::host
