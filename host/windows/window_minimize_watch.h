#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace kv::host {

// Tells when the window manager minimises a top-level window of another program (a browser's app
// window) and when it shows it again. The window manager marks a minimised window with
// _NET_WM_STATE_HIDDEN and the ICCCM's iconic WM_STATE; both are watched as property changes on a
// connection of the watch's own, so no polling is needed. onMinimize and onRestore are called on
// each change of that state, not for the state a window has when it starts being followed unless it
// is minimised then. Does nothing without an X display. Main thread only.
class TWindowMinimizeWatch {
public:
    TWindowMinimizeWatch(std::function<void()> onMinimize, std::function<void()> onRestore);
    ~TWindowMinimizeWatch();
    TWindowMinimizeWatch(const TWindowMinimizeWatch&) = delete;
    TWindowMinimizeWatch& operator=(const TWindowMinimizeWatch&) = delete;

    // Follows this window from now on, in place of the one followed before (0: none).
    void Follow(std::uint32_t window);
    bool Minimized() const;

private:
    class TConnection;
    std::unique_ptr<TConnection> FConnection;
};

}  // namespace kv::host
