#pragma once

#include "webview/webview_types.h"

#include <QRect>
#include <QSize>
#include <memory>
#include <string>

class QTimer;
class QWidget;

namespace kv::host {

class TEdgeBrowserWrapper;

// Where a browser window of the program stands, kept between starts in its registry section (such
// as "MainWindowPosition": Left, Top, Width, Height, ShowCmd, Monitor) as every form of the program
// keeps its position. The window is the browser's app window: it is opened at the stored bounds,
// and its bounds are followed (and stored when they change) while it is open, because a window the
// user closes is gone before the program learns of it. A maximized or minimized window leaves the
// stored values as they were.
// Main thread only.
class TBrowserWindowPlacement {
public:
    // How often the bounds of the open window are read.
    static constexpr int FollowIntervalMs = 1000;

    TBrowserWindowPlacement(TEdgeBrowserWrapper& browser, std::string registryKey, std::string section,
                            QSize defaultSize);
    ~TBrowserWindowPlacement();

    // Starts, before the toolkit runs, the browser that the next browser window made gets from a
    // placement of these values and LoadAppPosition (edge_browser_wrapper.h, PrestartNextBrowser).
    // Only where the place is known without the toolkit: an X display, values of the primary monitor.
    static bool PrestartBrowser(const std::string& registryKey, const std::string& section, QSize defaultSize);

    // Reads the stored position (centred on the primary screen when there is none) and has the next
    // browser window open there.
    void LoadAppPosition();
    void SaveAppPosition();
    // The browser's window exists: its bounds are followed from now on.
    void BrowserCreated();
    // Reads the window's bounds now, waiting briefly for the browser's answer.
    void RememberBounds();
    // Asks for the window's bounds now without waiting; the answer comes before any later one.
    void FollowNow();
    // The next browser window (after a restart) opens where the current one stands.
    void ApplyToNextBrowser();
    // Opens the next browser window at these bounds instead of the stored ones.
    void UseBounds(const kv::platform::TRect& bounds);
    kv::platform::TRect Bounds() const;

private:
    void ReadBounds(bool wait);
    void SetBrowserArguments();

    TEdgeBrowserWrapper& FBrowser;
    std::string FRegistryKey;
    std::string FSection;
    std::string FBaseArguments;
    // Holds the window's bounds and state for the position store, which works on forms.
    std::unique_ptr<QWidget> FForm;
    std::unique_ptr<QTimer> FFollowTimer;
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace kv::host
