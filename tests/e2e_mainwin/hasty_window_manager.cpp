// kv-hasty-window-manager [TITLE]: a window manager that takes every window the moment it is shown:
// it lists it, then moves it into a decoration of its own, both under one server grab, so that a
// program looking for the window in the list finds it already inside another program's window and
// that move still waiting in its event queue. With TITLE, the first window is shown only once its title
// starts with TITLE (as a window manager that is slow to take it), so that the program is looking
// for it by then. It manages nothing else (no title bar): the window shown last takes the keys and
// is named the active one; a window that leaves its decoration or is destroyed is let go.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

class THastyWindowManager {
public:
    THastyWindowManager(xcb_connection_t* c, std::string awaitedTitle)
        : FConnection(c), FAwaitedTitle(std::move(awaitedTitle)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        FRoot = screen->root;
        FVisual = screen->root_visual;
        FClientList = Atom(c, "_NET_CLIENT_LIST");
        FSupportingCheck = Atom(c, "_NET_SUPPORTING_WM_CHECK");
        FActiveWindow = Atom(c, "_NET_ACTIVE_WINDOW");
        FSupported = Atom(c, "_NET_SUPPORTED");
        FName = Atom(c, "_NET_WM_NAME");
    }

    // Takes the screen; false when another window manager holds it.
    bool TakeScreen() {
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t* error = xcb_request_check(
            FConnection, xcb_change_window_attributes_checked(FConnection, FRoot, XCB_CW_EVENT_MASK, &mask));
        if (error) {
            std::free(error);
            return false;
        }
        PublishList();
        const xcb_atom_t supported[] = {FClientList, FActiveWindow, FSupportingCheck};
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FRoot, FSupported, XCB_ATOM_ATOM, 32, 3,
                            supported);
        // Announced last: whoever waits for the announcement finds the screen taken.
        const xcb_window_t check = xcb_generate_id(FConnection);
        xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, check, FRoot, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, FVisual, 0, nullptr);
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, check, FSupportingCheck, XCB_ATOM_WINDOW, 32,
                            1, &check);
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FRoot, FSupportingCheck, XCB_ATOM_WINDOW, 32,
                            1, &check);
        xcb_flush(FConnection);
        return true;
    }

    void Run() {
        while (xcb_generic_event_t* event = xcb_wait_for_event(FConnection)) {
            Handle(event);
            std::free(event);
            xcb_flush(FConnection);
        }
    }

private:
    void Handle(xcb_generic_event_t* event) {
        switch (event->response_type & 0x7f) {
            case XCB_MAP_REQUEST: {
                const xcb_window_t window = reinterpret_cast<xcb_map_request_event_t*>(event)->window;
                if (Named(window)) {
                    FAwaitedTitle.clear();
                    Manage(window);
                    return;
                }
                // Its title is looked at again as it changes.
                const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(FConnection, window, XCB_CW_EVENT_MASK, &mask);
                FWithheld.insert(window);
                return;
            }
            case XCB_PROPERTY_NOTIFY: {
                const xcb_window_t window = reinterpret_cast<xcb_property_notify_event_t*>(event)->window;
                if (FWithheld.count(window) && Named(window)) {
                    FWithheld.erase(window);
                    FAwaitedTitle.clear();
                    Manage(window);
                }
                return;
            }
            case XCB_CONFIGURE_REQUEST: {
                const auto* request = reinterpret_cast<xcb_configure_request_event_t*>(event);
                std::vector<std::uint32_t> values;
                std::uint16_t mask = 0;
                const auto add = [&](std::uint16_t bit, std::uint32_t value) {
                    if (request->value_mask & bit) {
                        mask |= bit;
                        values.push_back(value);
                    }
                };
                add(XCB_CONFIG_WINDOW_X, static_cast<std::uint32_t>(static_cast<std::int32_t>(request->x)));
                add(XCB_CONFIG_WINDOW_Y, static_cast<std::uint32_t>(static_cast<std::int32_t>(request->y)));
                add(XCB_CONFIG_WINDOW_WIDTH, request->width);
                add(XCB_CONFIG_WINDOW_HEIGHT, request->height);
                const auto managed = FDecorations.find(request->window);
                const xcb_window_t target = managed != FDecorations.end() ? managed->second : request->window;
                if (mask != 0) xcb_configure_window(FConnection, target, mask, values.data());
                if (managed != FDecorations.end() &&
                    (mask & (XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT))) {
                    const std::uint32_t size[] = {request->width, request->height};
                    xcb_configure_window(FConnection, request->window,
                                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
                }
                return;
            }
            case XCB_REPARENT_NOTIFY: {
                const auto* reparented = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
                const auto managed = FDecorations.find(reparented->window);
                if (managed != FDecorations.end() && reparented->parent != managed->second)
                    LetGo(reparented->window);
                return;
            }
            case XCB_DESTROY_NOTIFY:
                FWithheld.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window);
                LetGo(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window);
                return;
            default:
                return;
        }
    }

    // Whether the window's title starts with the awaited one (any title when none is awaited).
    bool Named(xcb_window_t window) {
        if (FAwaitedTitle.empty()) return true;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            FConnection, xcb_get_property(FConnection, 0, window, FName, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
            nullptr);
        std::string title;
        if (reply)
            title.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
        return title.rfind(FAwaitedTitle, 0) == 0;
    }

    // Lists the window, then moves it into a decoration where it stood, under one grab.
    void Manage(xcb_window_t window) {
        if (FDecorations.count(window)) return;
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, window), nullptr);
        if (!geometry) return;
        xcb_grab_server(FConnection);
        const xcb_window_t decoration = xcb_generate_id(FConnection);
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, decoration, FRoot, geometry->x, geometry->y,
                          geometry->width, geometry->height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, FVisual,
                          XCB_CW_EVENT_MASK, &mask);
        std::free(geometry);
        FDecorations[window] = decoration;
        PublishList();
        xcb_change_save_set(FConnection, XCB_SET_MODE_INSERT, window);
        xcb_reparent_window(FConnection, window, decoration, 0, 0);
        xcb_map_window(FConnection, window);
        xcb_map_window(FConnection, decoration);
        xcb_ungrab_server(FConnection);
        // The window just shown takes the keys, as under any window manager.
        xcb_set_input_focus(FConnection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FRoot, FActiveWindow, XCB_ATOM_WINDOW, 32, 1,
                            &window);
    }

    void LetGo(xcb_window_t window) {
        const auto managed = FDecorations.find(window);
        if (managed == FDecorations.end()) return;
        xcb_destroy_window(FConnection, managed->second);
        FDecorations.erase(managed);
        PublishList();
    }

    void PublishList() {
        std::vector<xcb_window_t> clients;
        for (const auto& [client, decoration] : FDecorations) clients.push_back(client);
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FRoot, FClientList, XCB_ATOM_WINDOW, 32,
                            static_cast<std::uint32_t>(clients.size()), clients.data());
    }

    xcb_connection_t* FConnection;
    xcb_window_t FRoot = 0;
    xcb_visualid_t FVisual = 0;
    xcb_atom_t FClientList = 0, FSupportingCheck = 0, FActiveWindow = 0, FSupported = 0;
    std::string FAwaitedTitle;
    xcb_atom_t FName = 0;
    std::map<xcb_window_t, xcb_window_t> FDecorations;  // client window → its decoration
    std::set<xcb_window_t> FWithheld;                   // windows that asked to be shown, not yet named
};

}  // namespace

int main(int argc, char** argv) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return 2;
    THastyWindowManager windowManager(connection, argc > 1 ? argv[1] : "");
    if (!windowManager.TakeScreen()) return 1;
    windowManager.Run();
    xcb_disconnect(connection);
    return 0;
}
