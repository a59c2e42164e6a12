#pragma once

#include <cstdint>

struct xcb_connection_t;

namespace kv::host {

// What a task bar groups and shows the program's windows by: the program's own window class
// ("kalvora", "Kalvora") and icon, never the browser's.
//
// Gives the window the program's class and icon where it carries others; a window that carries
// them already is left untouched, so a watch of its properties hears nothing back.
void MarkAsProgramsWindow(xcb_connection_t* connection, std::uint32_t window);

}  // namespace kv::host
