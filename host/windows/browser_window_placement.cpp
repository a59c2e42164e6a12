// Where a browser window of the program stands, kept between starts.
#include "host/windows/browser_window_placement.h"

#include "host/browser/await.h"
#include "host/browser/edge_browser_wrapper.h"

#include "base/ui/window_position.h"

#include <QTimer>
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

void TBrowserWindowPlacement::SetBrowserArguments() {
    const QRect r = FForm->geometry();
    FBrowser.SetAdditionalBrowserArguments_(
        (FBaseArguments.empty() ? std::string() : FBaseArguments + " ") +
        "--window-position=" + std::to_string(r.x()) + "," + std::to_string(r.y()) +
        " --window-size=" + std::to_string(r.width()) + "," + std::to_string(r.height()));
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
