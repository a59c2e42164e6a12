// Keeping a modal browser window of the program above the program window.
#include "host/windows/modal_window_stand.h"

#include "host/windows/x11_windows.h"

#include <xcb/xcb.h>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <algorithm>
#include <vector>

namespace kv::host {

namespace {

constexpr int kLookIntervalMs = 50;

std::vector<TModalWindowStand*>& Stands() {
    static std::vector<TModalWindowStand*> stands;
    return stands;
}

TModalWindowStand::TProgramWindow& ProgramWindow() {
    static TModalWindowStand::TProgramWindow programWindow;
    return programWindow;
}

// Tells the stands where the keyboard focus goes on the program's X connection.
class TFocusFilter : public QAbstractNativeEventFilter {
public:
    explicit TFocusFilter(std::function<void(std::uint32_t)> cameTo) : FCameTo(std::move(cameTo)) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_FOCUS_IN) return false;
        const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
        // Pointer: the focus is on the root window and only follows the pointer through this one.
        if (focus->detail != XCB_NOTIFY_DETAIL_POINTER) FCameTo(focus->event);
        return false;
    }

private:
    std::function<void(std::uint32_t)> FCameTo;
};

}  // namespace

TModalWindowStand::TModalWindowStand(std::function<std::uint32_t()> window, std::function<void(bool)> covered,
                                     std::function<void(std::uint32_t)> standOver)
    : FShownWindow(std::move(window)), FCoveredChanged(std::move(covered)), FStandOver(std::move(standOver)) {
    const std::uint32_t below = ProgramWindow().Window ? WindowBelowNewStand() : 0;
    Stands().push_back(this);
    if (Stands().size() == 1 && ProgramWindow().Standing) ProgramWindow().Standing(true);
    CoverAllButTheLatest();
    // Without a program window (the tools) there is nothing to stand over.
    if (!ProgramWindow().Window) return;
    if (below != 0) NameOwner(below);
    if (auto* application = QCoreApplication::instance()) {
        static TFocusFilter* filter = nullptr;
        if (!filter) {
            filter = new TFocusFilter(&TModalWindowStand::FocusCameTo);
            application->installNativeEventFilter(filter);
        }
    }
    FLook.setInterval(kLookIntervalMs);
    QObject::connect(&FLook, &QTimer::timeout, [this] { LookForWindow(); });
    FLook.start();
}

TModalWindowStand::~TModalWindowStand() {
    auto& stands = Stands();
    stands.erase(std::remove(stands.begin(), stands.end(), this), stands.end());
    CoverAllButTheLatest();
    if (stands.empty() && ProgramWindow().Standing) ProgramWindow().Standing(false);
}

void TModalWindowStand::CoverAllButTheLatest() {
    const auto& stands = Stands();
    for (std::size_t i = 0; i < stands.size(); ++i) {
        const bool covered = i + 1 < stands.size();
        if (stands[i]->FCovered == covered) continue;
        stands[i]->FCovered = covered;
        if (stands[i]->FCoveredChanged) stands[i]->FCoveredChanged(covered);
    }
}

void TModalWindowStand::SetProgramWindow(TProgramWindow programWindow) {
    ProgramWindow() = std::move(programWindow);
}

bool TModalWindowStand::AnyStanding() {
    return !Stands().empty();
}

std::uint32_t TModalWindowStand::FrontWindow() {
    const auto& stands = Stands();
    for (auto stand = stands.rbegin(); stand != stands.rend(); ++stand)
        if ((*stand)->FWindow != 0) return (*stand)->FWindow;
    return 0;
}

std::uint32_t TModalWindowStand::WindowBelowNewStand() {
    const auto& stands = Stands();
    if (stands.empty()) return ProgramWindow().Window ? ProgramWindow().Window() : 0;
    const TModalWindowStand* latest = stands.back();
    return latest->FWindow != 0 ? latest->FWindow : latest->FShownWindow();
}

void TModalWindowStand::NameOwner(std::uint32_t owner) {
    FOwnerNamed = true;
    if (FStandOver) FStandOver(owner);
}

void TModalWindowStand::BringFrontWindowForward() {
    const std::uint32_t front = FrontWindow();
    if (front == 0) return;
    // An activation alone leaves the window where it stands in a window manager that activates
    // without raising, or that counts it below a window the user clicked a moment ago.
    RequestWindowRaise(front);
    GiveInputFocus(front);
    RequestWindowActivation(front);
}

void TModalWindowStand::FocusCameTo(std::uint32_t window) {
    const auto& stands = Stands();
    const bool covered = std::any_of(stands.begin(), stands.end(), [window](const TModalWindowStand* stand) {
        return stand->FCovered && stand->FWindow == window;
    });
    // Read late (a busy program), the focus may have gone on to another program since: it stays there.
    if (!covered || FrontWindow() == window || FocusIsInAnotherProgram()) return;
    BringFrontWindowForward();
}

void TModalWindowStand::LookForWindow() {
    const std::uint32_t window = FShownWindow();
    if (window == 0) return;
    // An owner not known as the stand began: the modal window in front of the program window now,
    // else the program window itself.
    if (!FOwnerNamed) {
        std::uint32_t owner = FrontWindow();
        if (owner == 0 && ProgramWindow().Window) owner = ProgramWindow().Window();
        if (owner == 0) return;
        NameOwner(owner);
    }
    FLook.stop();
    FWindow = window;
    WatchFocusOn(window);
    RequestWindowActivation(window);
}

}  // namespace kv::host
