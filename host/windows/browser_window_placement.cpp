// Where a browser window of the program stands, kept between starts.
#include "host/windows/browser_window_placement.h"

#include "host/browser/await.h"
#include "host/browser/edge_browser_wrapper.h"

#include "base/ui/window_position.h"

#include <QTimer>
#include <xcb/xcb.h>
#include <optional>
#include <QWidget>

namespace kv::host {

TBrowserWindowPlacement::TBrowserWindowPlacement(TEdgeBrowserWrapper& browser, std::string registryKey,
                                                 std::string section, QSize defaultSize)
    : FBrowser(browser),
      FRegistryKey(std::move(registryKey)),
      FSection(std::move(section)),
      FBaseArguments(browser.AdditionalBrowserArguments_()),
      FForm(std::make_unique<QWidget>()) {
    FForm->resize(defaultSize);
}

TBrowserWindowPlacement::~TBrowserWindowPlacement() {
    *FAlive = false;
}

void TBrowserWindowPlacement::LoadAppPosition() {
    kv::base::TRePosApp position(FForm.get());
    position.InifileName = FRegistryKey;
    position.SectionName = FSection;
    position.AllowMaximized = false;
    position.LoadAppPosition();
    SetBrowserArguments();
}

void TBrowserWindowPlacement::SaveAppPosition() {
    kv::base::TRePosApp position(FForm.get());
    position.InifileName = FRegistryKey;
    position.SectionName = FSection;
    position.AllowMaximized = false;
    position.SaveAppPosition();
}

namespace {

// The switches that open the browser's window at r, after the browser's other switches.
std::string WithPlace(const std::string& baseArguments, const QRect& r) {
    return (baseArguments.empty() ? std::string() : baseArguments + " ") + "--window-position=" + std::to_string(r.x()) +
           "," + std::to_string(r.y()) + " --window-size=" + std::to_string(r.width()) + "," +
           std::to_string(r.height());
}

// The X screen as one monitor; nothing without an X display.
std::optional<QRect> WholeXScreen() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    std::optional<QRect> screen;
    if (!xcb_connection_has_error(connection)) {
        const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        if (root) screen = QRect(0, 0, root->width_in_pixels, root->height_in_pixels);
    }
    xcb_disconnect(connection);
    return screen;
}

}  // namespace

void TBrowserWindowPlacement::SetBrowserArguments() {
    FBrowser.SetAdditionalBrowserArguments_(WithPlace(FBaseArguments, FForm->geometry()));
}

bool TBrowserWindowPlacement::PrestartBrowser(const std::string& registryKey, const std::string& section,
                                              QSize defaultSize) {
    // A window whose values belong to another monitor is placed by the toolkit's list of monitors.
    kv::base::TRePosApp position(nullptr);
    position.InifileName = registryKey;
    position.SectionName = section;
    const kv::base::TStoredPosition stored = position.StoredInRegistry();
    if (stored.Monitor != 0) return false;
    const std::optional<QRect> screen = WholeXScreen();
    if (!screen) return false;
    // Placed as LoadAppPosition places the window of a new placement: a sizeable form of the default
    // size at the origin. On a screen of several monitors the toolkit may place it otherwise; the
    // window's environment then starts its own browser and this one is ended.
    const kv::base::TPlacementResult place = kv::base::ComputePlacement(
        stored, {QRect(QPoint(0, 0), defaultSize), false, kv::base::TFormBorder::Sizeable}, {{*screen, true}}, false);
    return PrestartNextBrowser(WithPlace(ProgramDisableArguments(), place.Bounds));
}

void TBrowserWindowPlacement::ApplyToNextBrowser() {
    SetBrowserArguments();
}

void TBrowserWindowPlacement::UseBounds(const kv::platform::TRect& bounds) {
    FForm->setGeometry(bounds.Left, bounds.Top, bounds.Right - bounds.Left, bounds.Bottom - bounds.Top);
    SetBrowserArguments();
}

kv::platform::TRect TBrowserWindowPlacement::Bounds() const {
    const QRect r = FForm->geometry();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void TBrowserWindowPlacement::BrowserCreated() {
    if (!FFollowTimer) {
        FFollowTimer = std::make_unique<QTimer>();
        QObject::connect(FFollowTimer.get(), &QTimer::timeout, [this] { ReadBounds(false); });
    }
    FFollowTimer->start(FollowIntervalMs);
    ReadBounds(false);
}

void TBrowserWindowPlacement::RememberBounds() {
    ReadBounds(true);
}

void TBrowserWindowPlacement::FollowNow() {
    ReadBounds(false);
}

void TBrowserWindowPlacement::ReadBounds(bool wait) {
    auto* view = FBrowser.DefaultInterface();
    auto* environment = FBrowser.EnvironmentInterface();
    if (!view || !environment || !environment->BrowserRunning()) return;
    auto done = std::make_shared<TCompletionFlag>(0);
    std::weak_ptr<bool> alive = FAlive;
    environment->Cdp().Send("Browser.getWindowForTarget", {{"targetId", view->TargetId()}}, {},
                            [this, alive, done](const kv::platform::json& result, const std::string& error) {
                                *done = 1;
                                auto token = alive.lock();
                                if (!token || !*token || !error.empty() || !result.contains("bounds")) return;
                                const auto& bounds = result["bounds"];
                                const std::string state = bounds.value("windowState", std::string("normal"));
                                Qt::WindowStates states = Qt::WindowNoState;
                                if (state == "minimized") states = Qt::WindowMinimized;
                                if (state == "maximized" || state == "fullscreen")
                                    states = Qt::WindowMaximized;
                                // Only noted: setting the state of the hidden form would make Qt map
                                // it as an empty window of its own when the state leaves "minimised".
                                FForm->overrideWindowState(states);
                                if (states != Qt::WindowNoState) return;
                                const QRect before = FForm->geometry();
                                FForm->setGeometry(bounds.value("left", FForm->x()),
                                                   bounds.value("top", FForm->y()),
                                                   bounds.value("width", FForm->width()),
                                                   bounds.value("height", FForm->height()));
                                // Stored as soon as it changes: the store always says where the
                                // window stands, also after an end that skips the close sequence.
                                if (FForm->geometry() != before) SaveAppPosition();
                            });
    if (wait) WaitForFlagProcessingMessages(*done, 3000);
}

}  // namespace kv::host
