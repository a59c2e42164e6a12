// The window manager's list of windows on the benchmarks' virtual screen.
#include "bench/screen_windows.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

namespace kv::bench {

TScreenWindows::TScreenWindows(const std::string& display) : FConnection(xcb_connect(display.c_str(), nullptr)) {}

TScreenWindows::~TScreenWindows() {
    xcb_disconnect(FConnection);
}

xcb_atom_t TScreenWindows::Atom(const char* name) {
    // The 0 lets the server create the atom if the name is new to it. The reply is allocated by
    // xcb and released with free; without a reply the result is 0, which is no atom.
    auto* reply = xcb_intern_atom_reply(FConnection, xcb_intern_atom(FConnection, 0, std::strlen(name), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

xcb_window_t TScreenWindows::WindowWithTitle(const std::string& prefix) {
    xcb_connection_t* c = FConnection;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The length is counted in units of 4 bytes, so up to 1024 window ids are read.
    auto* list = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024), nullptr);
    xcb_window_t found = 0;
    if (list) {
        auto* windows = static_cast<xcb_window_t*>(xcb_get_property_value(list));
        const xcb_atom_t nameAtom = Atom("_NET_WM_NAME"), utf8 = Atom("UTF8_STRING");
        // The value length is in bytes and an id takes 4: a value of 12 bytes lists 3 windows. The
        // first match in the list's order ends the search.
        for (int i = 0; i < xcb_get_property_value_length(list) / 4 && !found; ++i) {
            auto* name = xcb_get_property_reply(c, xcb_get_property(c, 0, windows[i], nameAtom, utf8, 0, 1024), nullptr);
            // A window may vanish after the list was read, which leaves no reply. Property text
            // has no closing zero byte, so its length must be passed along.
            if (name && std::string(static_cast<char*>(xcb_get_property_value(name)), xcb_get_property_value_length(name))
                            .starts_with(prefix))
                found = windows[i];
            std::free(name);
        }
    }
    std::free(list);
    return found;
}

std::string TScreenWindows::HeldTitle(xcb_window_t window) {
    xcb_connection_t* c = FConnection;
    std::string title;
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (tree) {
        const xcb_atom_t nameAtom = Atom("_NET_WM_NAME"), utf8 = Atom("UTF8_STRING");
        // This array lies inside the tree reply, which therefore must not be freed until the loop
        // is over.
        const xcb_window_t* children = xcb_query_tree_children(tree);
        // Looks at direct children alone, not at their descendants, and takes the first title that
        // is not empty.
        for (int i = 0; i < xcb_query_tree_children_length(tree) && title.empty(); ++i) {
            auto* name = xcb_get_property_reply(c, xcb_get_property(c, 0, children[i], nameAtom, utf8, 0, 1024), nullptr);
            if (name) title.assign(static_cast<char*>(xcb_get_property_value(name)), xcb_get_property_value_length(name));
            std::free(name);
        }
    }
    std::free(tree);
    return title;
}

std::optional<std::uint64_t> TScreenWindows::PictureHash(xcb_window_t window) {
    xcb_connection_t* c = FConnection;
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!geometry) return std::nullopt;
    const std::uint16_t width = geometry->width, height = geometry->height;
    std::free(geometry);
    // The picture needs the size asked for above. The server refuses the request for a window that
    // is not viewable, which arrives here as a null reply. The mask ~0u asks for all colour
    // planes.
    auto* image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, width, height, ~0u), nullptr);
    if (!image) return std::nullopt;
    const std::string_view pixels(reinterpret_cast<const char*>(xcb_get_image_data(image)),
                                  xcb_get_image_data_length(image));
    // The size is mixed in, width into the top 16 bits and height into the lowest, since a plain
    // white 800x600 window and a 600x800 one have the same bytes. std::hash promises equal results
    // only within one program run, so hashes are to be compared there and not stored.
    const std::uint64_t hash = std::hash<std::string_view>{}(pixels) ^ (std::uint64_t{width} << 48) ^ height;
    std::free(image);
    return hash;
}

void TScreenWindows::Close(xcb_window_t window) {
    // Zeroed first, so that the fields not set below, the timestamp among them, go out as 0.
    // Format 32 means the data is read as 32-bit values.
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = window;
    close.type = Atom("_NET_CLOSE_WINDOW");
    close.data.data32[1] = 2;  // as a user's action
    // The event goes to the root window, where the window manager listens with these masks; the
    // window to be closed is named only inside the message.
    xcb_send_event(FConnection, 0, xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&close));
    // No reply is awaited here, so without the flush the request could stay in xcb's output
    // buffer.
    xcb_flush(FConnection);
}

}  // namespace kv::bench
