// Top-level windows of other programs on the X display, found by their process id.
#include "host/windows/x11_windows.h"

#include "host/windows/program_processes.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QGuiApplication>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace kv::host {

std::uint32_t InternAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

namespace {

xcb_connection_t* Connection() {
    auto* app = qGuiApp;
    if (!app) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t Root(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// Asks the window manager for something about window by a client message to the root window, as
// pagers and tools do; data holds the message's first three values.
void SendToWindowManager(xcb_connection_t* c, std::uint32_t window, const char* type,
                         const std::array<std::uint32_t, 3>& data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = InternAtom(c, type);
    for (std::size_t i = 0; i < data.size(); ++i) event.data.data32[i] = data[i];
    xcb_send_event(c, 0, Root(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

// The first window shown inside window (on the screen while window is); XCB_NONE when none is.
xcb_window_t FirstShownChild(xcb_connection_t* c, xcb_window_t window) {
    xcb_window_t shown = XCB_NONE;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    for (int i = 0; tree && i < xcb_query_tree_children_length(tree) && shown == XCB_NONE; ++i) {
        const xcb_window_t child = xcb_query_tree_children(tree)[i];
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, child), nullptr);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) shown = child;
        std::free(attributes);
    }
    std::free(tree);
    return shown;
}

}  // namespace

std::vector<std::uint32_t> CardinalProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                            xcb_atom_t type) {
    std::vector<std::uint32_t> values;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr);
    if (reply && reply->format == 32) {
        auto* data = static_cast<std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

std::uint32_t FindClientWindowOfProcess(pid_t pid) {
    xcb_connection_t* c = Connection();
    if (!c || pid <= 0) return 0;
    const xcb_atom_t clientList = InternAtom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t wmPid = InternAtom(c, "_NET_WM_PID");
    for (std::uint32_t window : CardinalProperty(c, Root(c), clientList, XCB_ATOM_WINDOW)) {
        auto pids = CardinalProperty(c, window, wmPid, XCB_ATOM_CARDINAL);
        if (!pids.empty() && static_cast<pid_t>(pids.front()) == pid) return window;
    }
    return 0;
}

bool IsClientWindow(std::uint32_t window) {
    xcb_connection_t* c = Connection();
    if (!c || !window) return false;
    for (std::uint32_t listed : CardinalProperty(c, Root(c), InternAtom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW))
        if (listed == window) return true;
    return false;
}

bool WindowExists(std::uint32_t window) {
    xcb_connection_t* c = Connection();
    if (!c || !window) return false;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    std::free(attributes);
    return attributes != nullptr;
}

bool IsWindowMinimised(std::uint32_t window) {
    xcb_connection_t* c = Connection();
    if (!c || !window) return false;
    const std::uint32_t hidden = InternAtom(c, "_NET_WM_STATE_HIDDEN");
    for (std::uint32_t state : CardinalProperty(c, window, InternAtom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM))
        if (state == hidden) return true;
    return false;
}

bool RequestWindowClose(std::uint32_t window) {
    xcb_connection_t* c = Connection();
    if (!c || !window) return false;
    // Source 2: a pager or tool asks, as the user's own action.
    SendToWindowManager(c, window, "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, 2, 0});
    return true;
}

bool RequestWindowActivation(std::uint32_t window) {
    xcb_connection_t* c = Connection();
    if (!c || !window) return false;
    // Source 2: a pager, i.e. the user's own request; no window of ours is active.
    SendToWindowManager(c, window, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
    return true;
}

bool RequestWindowRaise(std::uint32_t window) {
    xcb_connection_t* c = Connection();
    if (!c || !window) return false;
    // Source 2, no sibling, stack mode Above: the window goes over all others.
    SendToWindowManager(c, window, "_NET_RESTACK_WINDOW", {2, XCB_NONE, XCB_STACK_MODE_ABOVE});
    return true;
}

bool WatchFocusOn(std::uint32_t window) {
    xcb_connection_t* c = Connection();
    if (!c || !window) return false;
    // The event mask is this connection's own: the browser's selection on its window stays.
    const std::uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    return true;
}

bool GiveInputFocus(std::uint32_t window) {
    xcb_connection_t* c = Connection();
    if (!c || !window) return false;
    // A frame of the program's passes a focus on itself to the browser's window it holds, and keys
    // typed until it has are lost: the focus goes there at once.
    const xcb_window_t shownInside = FirstShownChild(c, window);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, shownInside != XCB_NONE ? shownInside : window, XCB_CURRENT_TIME);
    xcb_flush(c);
    return true;
}

bool FocusIsInAnotherProgram() {
    xcb_connection_t* c = Connection();
    if (!c) return false;
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    xcb_window_t window = focus ? focus->focus : XCB_NONE;
    std::free(focus);
    const xcb_window_t root = Root(c);
    if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT || window == root) return false;
    const xcb_atom_t wmPid = InternAtom(c, "_NET_WM_PID");
    // From the focused window up: the browser's window, the program's frame holding it, the window
    // manager's decoration.
    for (int depth = 0; window != XCB_NONE && window != root && depth < 16; ++depth) {
        const std::vector<std::uint32_t> pid = CardinalProperty(c, window, wmPid, XCB_ATOM_CARDINAL);
        if (!pid.empty() && (static_cast<pid_t>(pid.front()) == ::getpid() ||
                             StartedByThisProgram(static_cast<pid_t>(pid.front()))))
            return false;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        // Gone meanwhile: nobody's window has the focus.
        if (!tree) return false;
        window = tree->parent;
        std::free(tree);
    }
    return window == root;
}

}  // namespace kv::host
