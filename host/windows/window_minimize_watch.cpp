// Noticing when the window manager minimises a window and shows it again.
#include "host/windows/window_minimize_watch.h"

#include "host/windows/x11_windows.h"

#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <cstdlib>

namespace kv::host {

namespace {

// ICCCM: the window manager's WM_STATE value of a window shown as an icon (minimised).
constexpr std::uint32_t kIconicState = 3;

}  // namespace

// A connection of its own: the event mask it sets on the followed window leaves the toolkit's and
// the other watches' masks alone (X keeps one mask per window and connection).
class TWindowMinimizeWatch::TConnection {
public:
    TConnection(std::function<void()> onMinimize, std::function<void()> onRestore)
        : FOnMinimize(std::move(onMinimize)), FOnRestore(std::move(onRestore)) {
        if (QGuiApplication::platformName() != "xcb") return;
        FConnection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(FConnection)) {
            xcb_disconnect(FConnection);
            FConnection = nullptr;
            return;
        }
        FWmState = InternAtom(FConnection, "WM_STATE");
        FNetWmState = InternAtom(FConnection, "_NET_WM_STATE");
        FHidden = InternAtom(FConnection, "_NET_WM_STATE_HIDDEN");
        FNotifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(FConnection), QSocketNotifier::Read);
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { HandleEvents(); });
    }
    ~TConnection() {
        FNotifier.reset();
        if (FConnection) xcb_disconnect(FConnection);
    }

    void Follow(xcb_window_t window) {
        if (!FConnection || window == FWindow) return;
        if (FWindow) SelectPropertyChanges(FWindow, false);
        FWindow = window;
        if (FWindow) SelectPropertyChanges(FWindow, true);
        xcb_flush(FConnection);
        // A window minimised before it was followed is told as well; a shown one is the normal case.
        Update();
        HandleEvents();
    }
    bool Minimized() const { return FMinimized; }

private:
    void SelectPropertyChanges(xcb_window_t window, bool on) {
        const std::uint32_t mask = on ? XCB_EVENT_MASK_PROPERTY_CHANGE : XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(FConnection, window, XCB_CW_EVENT_MASK, &mask);
    }

    bool ReadMinimized() {
        if (!FWindow) return false;
        for (std::uint32_t state : CardinalProperty(FConnection, FWindow, FNetWmState, XCB_ATOM_ATOM))
            if (state == FHidden) return true;
        const auto wmState = CardinalProperty(FConnection, FWindow, FWmState, FWmState);
        return !wmState.empty() && wmState.front() == kIconicState;
    }

    void Update() {
        const bool minimized = ReadMinimized();
        if (minimized == FMinimized) return;
        FMinimized = minimized;
        (minimized ? FOnMinimize : FOnRestore)();
    }

    // Until no notice is left: the answers to the state's reads take the notices that came with
    // them off the socket into the connection's queue, where the socket notifier no longer sees
    // them. A minimise given while the state was read (the user's click right after a maximise)
    // would wait there, untold, until the next change of the window.
    void HandleEvents() {
        for (;;) {
            bool changed = false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(FConnection)) {
                if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                    const auto* notice = reinterpret_cast<xcb_property_notify_event_t*>(event);
                    changed |= notice->window == FWindow && (notice->atom == FWmState || notice->atom == FNetWmState);
                }
                std::free(event);
            }
            // Both properties change on one minimise; the state is read once they have come.
            if (!changed) return;
            Update();
        }
    }

    std::function<void()> FOnMinimize, FOnRestore;
    xcb_connection_t* FConnection = nullptr;
    xcb_atom_t FWmState = 0, FNetWmState = 0, FHidden = 0;
    xcb_window_t FWindow = 0;
    bool FMinimized = false;
    std::unique_ptr<QSocketNotifier> FNotifier;
};

TWindowMinimizeWatch::TWindowMinimizeWatch(std::function<void()> onMinimize, std::function<void()> onRestore)
    : FConnection(std::make_unique<TConnection>(std::move(onMinimize), std::move(onRestore))) {}

TWindowMinimizeWatch::~TWindowMinimizeWatch() = default;

void TWindowMinimizeWatch::Follow(std::uint32_t window) { FConnection->Follow(window); }

bool TWindowMinimizeWatch::Minimized() const { return FConnection->Minimized(); }

}  // namespace kv::host
