#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kv::bench {

// The window manager's list of windows on a virtual screen, through a connection of the bench's own.
class TScreenWindows {
public:
    explicit TScreenWindows(const std::string& display);
    ~TScreenWindows();
    TScreenWindows(const TScreenWindows&) = delete;
    TScreenWindows& operator=(const TScreenWindows&) = delete;

    // The top-level window whose title starts with prefix; 0 while there is none.
    xcb_window_t WindowWithTitle(const std::string& prefix);
    // The title of the window that window holds (kv's program window holds its browser's window,
    // which the page names); empty while it holds none.
    std::string HeldTitle(xcb_window_t window);
    // A hash of the window's picture as the screen shows it now (its pixels, read from the server);
    // nullopt while the window cannot be read (not shown yet, gone).
    std::optional<std::uint64_t> PictureHash(xcb_window_t window);
    // Asks the window manager to close the window, as the user's click on its close button does.
    void Close(xcb_window_t window);

private:
    xcb_atom_t Atom(const char* name);

    xcb_connection_t* FConnection;
};

}  // namespace kv::bench
