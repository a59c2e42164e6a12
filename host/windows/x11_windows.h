#pragma once

#include <sys/types.h>
#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace kv::host {

// The atom of that name on the connection's display (XCB_ATOM_NONE when the server gives none).
std::uint32_t InternAtom(xcb_connection_t* connection, const char* name);

// The 32-bit values of a window's property of that type (0: any type); empty when it has none.
std::vector<std::uint32_t> CardinalProperty(xcb_connection_t* connection, std::uint32_t window,
                                            std::uint32_t property, std::uint32_t type);

// The top-level window of another program on the X display, found by its process id
// (_NET_WM_PID of the window manager's client list); 0 when the program runs on no X display, has
// no window yet or no window manager lists it.
std::uint32_t FindClientWindowOfProcess(pid_t pid);

// Whether the window manager lists the window among its client windows (also when minimised); false
// without X display.
bool IsClientWindow(std::uint32_t window);

// Whether the window exists on the X display (whoever lists or shows it); false without X display.
bool WindowExists(std::uint32_t window);

// Whether the window manager shows the window minimised (_NET_WM_STATE_HIDDEN); false without X
// display.
bool IsWindowMinimised(std::uint32_t window);

// Asks the window manager to close the window as its close button does; false without X display.
bool RequestWindowClose(std::uint32_t window);

// Asks the window manager to make the window the active one: shown again when it was minimised,
// raised and given the focus. Sent as a pager's request, which window managers honour without
// their focus-stealing rules; false without X display.
bool RequestWindowActivation(std::uint32_t window);

// Asks the window manager to put the window above the other windows, as a pager asks; false without
// X display.
bool RequestWindowRaise(std::uint32_t window);

// Has the X server report each keyboard focus that comes onto the window or into it to the
// program's own native event filters; false without X display.
bool WatchFocusOn(std::uint32_t window);

// Puts the keyboard focus into the window at once, past the window manager: onto the window it
// shows inside (the browser's window a frame of the program's holds) where it has one, else onto
// the window itself; false without X display.
bool GiveInputFocus(std::uint32_t window);

// Whether the keyboard focus is in a window of another program, so the user has gone on to it: no
// window it lies in names this program or a process it started (a browser) as its maker. False
// without X display and while no window has the focus.
bool FocusIsInAnotherProgram();

}  // namespace kv::host
