// The program's own top-level window around the main browser's app window.
#include "host/windows/program_window_frame.h"

#include "host/windows/program_window_marks.h"
#include "host/windows/x11_windows.h"

#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QMetaObject>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kv::host {

namespace {

// ICCCM WM_NORMAL_HINTS: 18 values, the first the flags; the place the user gave, the
// place the program gave. Values 1 and 2 hold the place.
constexpr std::size_t kSizeHintsValues = 18;
constexpr std::uint32_t kUserPosition = 1, kProgramPosition = 4, kMinimumSize = 16;
constexpr std::size_t kMinimumWidthValue = 5, kMinimumHeightValue = 6;
// _NET_MOVERESIZE_WINDOW: the place given for the window's contents (static gravity), x and y set,
// asked as a pager does.
constexpr std::uint32_t kMoveContentsTo = 10 | (1u << 8) | (1u << 9) | (2u << 12);
// ICCCM WM_HINTS: the input and initial-state fields; the normal and the iconic state.
constexpr std::uint32_t kInputHint = 1, kStateHint = 2;
constexpr std::uint32_t kNormalState = 1, kIconicState = 3;
// _NET_ACTIVE_WINDOW sent as a pager does: the user's own request.
constexpr std::uint32_t kPagerSource = 2;

struct TPropertyValue {
    xcb_atom_t Type = XCB_ATOM_NONE;
    std::uint8_t Format = 0;
    std::string Bytes;
    std::uint32_t Count() const { return Format == 0 ? 0 : static_cast<std::uint32_t>(Bytes.size() / (Format / 8)); }
};

TPropertyValue ReadProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    TPropertyValue value;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 22), nullptr);
    if (reply && reply->type != XCB_ATOM_NONE && reply->format != 0) {
        value.Type = reply->type;
        value.Format = reply->format;
        value.Bytes.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                           static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    }
    std::free(reply);
    return value;
}

void WriteProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, const TPropertyValue& value) {
    if (value.Type == XCB_ATOM_NONE)
        xcb_delete_property(c, window, property);
    else
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, value.Type, value.Format, value.Count(),
                            value.Bytes.data());
}

std::vector<std::uint32_t> Values(const TPropertyValue& value) {
    std::vector<std::uint32_t> values;
    if (value.Format != 32) return values;
    values.resize(value.Count());
    // An empty property (a window manager's empty client list) has no bytes to copy.
    if (!values.empty()) std::memcpy(values.data(), value.Bytes.data(), values.size() * 4);
    return values;
}

TPropertyValue ValuesProperty(xcb_atom_t type, const std::vector<std::uint32_t>& values) {
    TPropertyValue value;
    value.Type = type;
    value.Format = 32;
    value.Bytes.assign(reinterpret_cast<const char*>(values.data()), values.size() * 4);
    return value;
}

}  // namespace

class TProgramWindowFrame::TWatch {
public:
    TWatch(const std::string& caption, int minimumWidth, int minimumHeight)
        : FMinimumWidth(minimumWidth), FMinimumHeight(minimumHeight), FCaption(caption) {
        // Before the toolkit is set up the display is X's; a toolkit on another platform has none.
        if (QGuiApplication::instance() && QGuiApplication::platformName() != "xcb") return;
        FConnection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(FConnection)) return;
        FWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (FWake < 0) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
        FRoot = screen->root;
        FRootVisual = screen->root_visual;
        for (auto& [atom, name] : std::initializer_list<std::pair<xcb_atom_t*, const char*>>{
                 {&FUtf8String, "UTF8_STRING"},
                 {&FNetWmName, "_NET_WM_NAME"},
                 {&FNetWmPid, "_NET_WM_PID"},
                 {&FNetWmState, "_NET_WM_STATE"},
                 {&FNetWmStateHidden, "_NET_WM_STATE_HIDDEN"},
                 {&FNetWmStateFocused, "_NET_WM_STATE_FOCUSED"},
                 {&FNetActiveWindow, "_NET_ACTIVE_WINDOW"},
                 {&FNetClientList, "_NET_CLIENT_LIST"},
                 {&FNetFrameExtents, "_NET_FRAME_EXTENTS"},
                 {&FNetMoveResizeWindow, "_NET_MOVERESIZE_WINDOW"},
                 {&FNetWmStateMaximizedVert, "_NET_WM_STATE_MAXIMIZED_VERT"},
                 {&FNetWmStateFullscreen, "_NET_WM_STATE_FULLSCREEN"},
                 {&FNetWmStateModal, "_NET_WM_STATE_MODAL"},
                 {&FNetWmWindowType, "_NET_WM_WINDOW_TYPE"},
                 {&FNetWmWindowTypeNormal, "_NET_WM_WINDOW_TYPE_NORMAL"},
                 {&FWmProtocols, "WM_PROTOCOLS"},
                 {&FWmDeleteWindow, "WM_DELETE_WINDOW"},
                 {&FWmTakeFocus, "WM_TAKE_FOCUS"},
                 {&FNetCloseWindow, "_NET_CLOSE_WINDOW"},
                 {&FWmState, "WM_STATE"}})
            *atom = InternAtom(FConnection, name);
        // What the browser's window asks the window manager comes as client messages to the root
        // window; the window manager's client list says when the browser's window is there.
        for (const char* name : {"_NET_WM_STATE", "_NET_ACTIVE_WINDOW", "_NET_MOVERESIZE_WINDOW", "_NET_WM_MOVERESIZE",
                                 "_NET_REQUEST_FRAME_EXTENTS", "_NET_WM_DESKTOP", "_NET_CLOSE_WINDOW", "WM_CHANGE_STATE"})
            FPassedOnRequests.push_back(InternAtom(FConnection, name));
        const std::uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(FConnection, FRoot, XCB_CW_EVENT_MASK, &rootMask);
        xcb_flush(FConnection);
        FThread = std::thread([this] { Run(); });
    }

    ~TWatch() {
        if (FThread.joinable()) {
            FStop = true;
            Wake();
            FThread.join();
        }
        if (FFrame != 0 && !xcb_connection_has_error(FConnection)) {
            // The browser's window goes with the frame: the program ends, and its browser with it.
            xcb_destroy_window(FConnection, FFrame);
            xcb_flush(FConnection);
        }
        if (FWake >= 0) ::close(FWake);
        if (FConnection) xcb_disconnect(FConnection);
    }

    void SetCaption(const std::string& caption) {
        {
            std::lock_guard lock(FMutex);
            FCaption = caption;
        }
        Wake();
    }

    void Hold(pid_t browserProcess) {
        {
            std::lock_guard lock(FMutex);
            FBrowserProcess = browserProcess;
        }
        Wake();
    }

    std::uint32_t Window() const { return FShownFrame.load(); }

    void PlaceWhenHeld(int x, int y, int width, int height) {
        {
            std::lock_guard lock(FMutex);
            FPlaceWhenHeld = {x, y, width, height};
        }
        Wake();
    }

    void StandOver(std::uint32_t owner) {
        {
            std::lock_guard lock(FMutex);
            FOwner = owner;
        }
        Wake();
    }

    void SetCovered(bool covered, std::function<void()> bringForward) {
        std::lock_guard lock(FMutex);
        FCovered = covered;
        FBringForward = std::move(bringForward);
    }

    bool Awaits() const {
        std::lock_guard lock(FMutex);
        return FThread.joinable() && !FEnded && FBrowserProcess > 0 && !FEverTaken.load();
    }

private:
    void Wake() {
        if (FWake < 0) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(FWake, &one, sizeof one);
    }

    void Run() {
        pollfd watched[2] = {{xcb_get_file_descriptor(FConnection), POLLIN, 0}, {FWake, POLLIN, 0}};
        while (!xcb_connection_has_error(FConnection) && !FStop) {
            TakeRequests();
            HandleEvents();
            xcb_flush(FConnection);
            if (::poll(watched, 2, -1) < 0 && errno != EINTR) return;
            if (watched[1].revents != 0) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t read = ::read(FWake, &count, sizeof count);
            }
        }
        // A lost connection took the frame with it; the browser's window is back on the screen.
        FShownFrame = 0;
        FEnded = true;
    }

    // What the main thread asked for since the last look.
    void TakeRequests() {
        std::string caption;
        pid_t process = 0;
        xcb_window_t owner = XCB_NONE;
        {
            // The owner comes with the process: a window taken for it is shown with its owner.
            std::lock_guard lock(FMutex);
            caption = FCaption;
            process = FBrowserProcess;
            owner = FOwner;
        }
        if (caption != FFrameCaption) {
            FFrameCaption = caption;
            if (FFrame != 0) ShowCaption();
        }
        if (owner != FFrameOwner) {
            FFrameOwner = owner;
            if (FFrame != 0) ShowOwnerOfShownFrame();
        }
        if (process != FHeldProcess) {
            FHeldProcess = process;
            FTakenWindow = 0;
        }
        LookForBrowserWindow();
    }

    void HandleEvents() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(FConnection)) {
            Handle(event);
            std::free(event);
        }
    }

    void Handle(xcb_generic_event_t* event) {
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* changed = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (changed->window == FRoot && changed->atom == FNetClientList) LookForBrowserWindow();
            if (FChild == 0) return;
            if (changed->window == FFrame && (changed->atom == FNetFrameExtents || changed->atom == FWmState)) {
                CopySizeHints();
                KeepTitleBarOnScreen();
            }
            if (changed->window == FChild && changed->atom == FWmState && changed->state == XCB_PROPERTY_DELETE &&
                !FReleased)
                Released();
            // The state the window manager gives the frame is the browser window's state.
            if (changed->window == FFrame && (changed->atom == FNetWmState || changed->atom == FNetFrameExtents))
                WriteProperty(FConnection, FChild, changed->atom, ReadProperty(FConnection, FFrame, changed->atom));
            // The browser's size limits are the frame's; its class and icon are not.
            if (changed->window == FChild && changed->atom == XCB_ATOM_WM_NORMAL_HINTS) CopySizeHints();
            return;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configured = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (FFrame != 0 && configured->window == FFrame && configured->event == FFrame) {
                FrameConfigured(configured->width, configured->height);
                KeepTitleBarOnScreen();
            }
            return;
        }
        case XCB_CONFIGURE_REQUEST: {
            const auto* request = reinterpret_cast<xcb_configure_request_event_t*>(event);
            // Until the window manager has let the browser's window go (it takes its WM_STATE away
            // last), the requests are its own: it gives the window its border and place back, which
            // are no wish of the browser's and would move the frame.
            if (request->window == FChild && FReleased) PassOnConfigureRequest(*request);
            return;
        }
        case XCB_MAP_REQUEST: {
            const auto* request = reinterpret_cast<xcb_map_request_event_t*>(event);
            if (request->window == FChild) xcb_map_window(FConnection, FChild);
            return;
        }
        case XCB_MAP_NOTIFY: {
            const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
            // Without a window manager the browser shows its window on the screen itself.
            if (mapped->event == FRoot) {
                LookForBrowserWindow();
                return;
            }
            // The focus the window manager gave the frame before the browser's window was shown in it.
            if (FChild != 0 && mapped->window == FChild && mapped->event == FFrame) PassFocusOnIfOnFrame();
            return;
        }
        case XCB_UNMAP_NOTIFY: {
            // The window manager lets the browser's window go as it leaves its care; inside the frame
            // it is shown for as long as the frame holds it.
            const auto* unmapped = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
            if (FChild != 0 && unmapped->window == FChild && unmapped->event == FFrame)
                xcb_map_window(FConnection, FChild);
            return;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            if (FChild != 0 && destroyed->window == FChild) LetGo();
            // Another program destroyed the frame, and the browser's window inside it.
            if (FFrame != 0 && destroyed->window == FFrame) {
                FFrame = 0;
                LetGo();
            }
            return;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* reparented = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            // A window manager gone leaves the frame on the screen: the keys go on to the page.
            if (FFrame != 0 && reparented->window == FFrame && reparented->parent == FRoot) KeepFocusWithoutWindowManager();
            // Only a window that really left the frame is let go: a window manager's move of it
            // from before it came in may still be queued.
            if (FChild != 0 && reparented->window == FChild && reparented->parent != FFrame && ParentOf(FChild) != FFrame) {
                LetGo();
                LookForBrowserWindow();
            }
            return;
        }
        case XCB_FOCUS_IN: {
            const auto* focus = reinterpret_cast<xcb_focus_in_event_t*>(event);
            if (FChild == 0 || focus->event != FFrame || focus->detail == XCB_NOTIFY_DETAIL_POINTER) return;
            // Under a pop-up the keys belong to the pop-up, wherever the focus came from.
            if (BroughtForwardIfCovered(TAsked::FocusOrActivation)) return;
            // The focus came onto the frame itself (from outside or from the browser's window): the
            // keys belong to the page. The focus may have moved on meanwhile; a focus taken back
            // from there would take the keys from the window that has them now.
            if (focus->detail == XCB_NOTIFY_DETAIL_ANCESTOR || focus->detail == XCB_NOTIFY_DETAIL_INFERIOR ||
                focus->detail == XCB_NOTIFY_DETAIL_NONLINEAR)
                PassFocusOnIfOnFrame();
            return;
        }
        case XCB_CLIENT_MESSAGE:
            HandleClientMessage(*reinterpret_cast<xcb_client_message_event_t*>(event));
            return;
        default:
            return;
        }
    }

    void HandleClientMessage(const xcb_client_message_event_t& message) {
        if (FChild == 0) return;
        if (message.window == FFrame && message.type == FWmProtocols) {
            const xcb_atom_t protocol = message.data.data32[0];
            if (protocol == FWmTakeFocus && BroughtForwardIfCovered(TAsked::FocusOrActivation)) return;
            if (protocol == FWmDeleteWindow && BroughtForwardIfCovered(TAsked::Close)) return;
            if (protocol == FWmTakeFocus)
                xcb_set_input_focus(FConnection, XCB_INPUT_FOCUS_PARENT, FChild, message.data.data32[1]);
            // The user closes the window: the browser decides, as for its own window (the page may
            // ask first).
            if (protocol == FWmDeleteWindow) {
                xcb_client_message_event_t close = message;
                close.window = FChild;
                xcb_send_event(FConnection, 0, FChild, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
            }
            return;
        }
        // What the browser asks the window manager for its window, the window manager does for the frame.
        if (message.window != FChild) return;
        bool passedOn = false;
        for (xcb_atom_t request : FPassedOnRequests) passedOn = passedOn || message.type == request;
        if (!passedOn) return;
        // The browser brings its window in front (for its close question, on a click): under a pop-up
        // the pop-up comes instead; so does a close the browser asks for.
        if (message.type == FNetActiveWindow && BroughtForwardIfCovered(TAsked::FocusOrActivation)) return;
        if (message.type == FNetCloseWindow && BroughtForwardIfCovered(TAsked::Close)) return;
        xcb_client_message_event_t forFrame = message;
        forFrame.window = FFrame;
        if (message.type == FNetActiveWindow) forFrame.data.data32[0] = kPagerSource;
        xcb_send_event(FConnection, 0, FRoot, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&forFrame));
    }

    // The browser's app window as the window manager lists it, or as the browser shows it on the
    // screen when no window manager runs. Once one came in, only that one is taken again.
    void LookForBrowserWindow() {
        if (FChild != 0 || FHeldProcess <= 0) return;
        std::vector<std::uint32_t> candidates = Values(ReadProperty(FConnection, FRoot, FNetClientList));
        for (std::uint32_t window : ShownTopLevelWindows()) candidates.push_back(window);
        for (std::uint32_t window : candidates) {
            if (window == FFrame || (FTakenWindow != 0 && window != FTakenWindow)) continue;
            const std::vector<std::uint32_t> pid = Values(ReadProperty(FConnection, window, FNetWmPid));
            if (!pid.empty() && static_cast<pid_t>(pid.front()) == FHeldProcess) {
                Take(window);
                return;
            }
        }
    }

    // The windows shown straight on the screen, as the programs that made them placed them (menus
    // and tips, which place themselves, left out).
    std::vector<std::uint32_t> ShownTopLevelWindows() {
        std::vector<std::uint32_t> shown;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, FRoot), nullptr);
        if (!tree) return shown;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        std::vector<xcb_get_window_attributes_cookie_t> cookies;
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
            cookies.push_back(xcb_get_window_attributes(FConnection, children[i]));
        for (std::size_t i = 0; i < cookies.size(); ++i) {
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(FConnection, cookies[i], nullptr);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect)
                shown.push_back(children[i]);
            std::free(attributes);
        }
        std::free(tree);
        return shown;
    }

    xcb_window_t ParentOf(xcb_window_t window) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, window), nullptr);
        const xcb_window_t parent = tree ? tree->parent : XCB_NONE;
        std::free(tree);
        return parent;
    }

    // The browser's window comes into a new frame that stands where it stood, in the same state.
    void Take(xcb_window_t child) {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, child), nullptr);
        xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
            FConnection, xcb_translate_coordinates(FConnection, child, FRoot, 0, 0), nullptr);
        if (!geometry || !place) {
            std::free(geometry);
            std::free(place);
            return;
        }
        // The place the browser gave its window (the window manager may not have moved it there
        // yet), else where it stands.
        const std::vector<std::uint32_t> sizeHints = Values(ReadProperty(FConnection, child, XCB_ATOM_WM_NORMAL_HINTS));
        const bool placed = sizeHints.size() >= 3 && (sizeHints[0] & (kUserPosition | kProgramPosition)) != 0;
        const auto x = static_cast<std::int16_t>(placed ? static_cast<std::int32_t>(sizeHints[1]) : place->dst_x);
        const auto y = static_cast<std::int16_t>(placed ? static_cast<std::int32_t>(sizeHints[2]) : place->dst_y);
        const std::uint16_t width = geometry->width, height = geometry->height;
        std::free(geometry);
        std::free(place);
        FTakenWindow = child;
        FEverTaken = true;
        FChild = child;
        FReleased = false;
        const bool released = ReadProperty(FConnection, child, FWmState).Type == XCB_ATOM_NONE;

        std::vector<std::uint32_t> state;
        bool minimised = false;
        for (std::uint32_t atom : Values(ReadProperty(FConnection, child, FNetWmState))) {
            if (atom == FNetWmStateHidden) minimised = true;
            if (atom != FNetWmStateHidden && atom != FNetWmStateFocused) state.push_back(atom);
        }
        const std::vector<std::uint32_t> active = Values(ReadProperty(FConnection, FRoot, FNetActiveWindow));
        const bool wasActive = !active.empty() && active.front() == child;

        FFrame = xcb_generate_id(FConnection);
        const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0,
                                        XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_FOCUS_CHANGE |
                                            XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, FFrame, FRoot, x, y, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, FRootVisual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK, values);
        for (xcb_atom_t atom : {xcb_atom_t(XCB_ATOM_WM_CLIENT_MACHINE), FNetWmPid})
            WriteProperty(FConnection, FFrame, atom, ReadProperty(FConnection, child, atom));
        MarkAsProgramsWindow(FConnection, FFrame);
        CopySizeHints();
        // The window manager never puts the focus on the frame itself (no input hint): it asks the
        // frame to take it (WM_TAKE_FOCUS, on every click), and the frame gives it to the browser's
        // window. Put on the frame first, the focus would leave the browser's window and come back on
        // each click, which the browser takes for its window losing the activation: a list that the
        // click opened in the page closes at once.
        const std::uint32_t hints[9] = {kInputHint | kStateHint, 0, minimised ? kIconicState : kNormalState};
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FFrame, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
        const std::uint32_t protocols[] = {FWmDeleteWindow, FWmTakeFocus};
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FFrame, FWmProtocols, XCB_ATOM_ATOM, 32, 2, protocols);
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FFrame, FNetWmWindowType, XCB_ATOM_ATOM, 32, 1,
                            &FNetWmWindowTypeNormal);
        // A window the window manager takes as another's modal one stands above it from its first
        // moment: made so only once shown, a click on the owner meanwhile would raise the owner above it.
        if (FFrameOwner != XCB_NONE) {
            WriteOwner();
            if (std::find(state.begin(), state.end(), FNetWmStateModal) == state.end()) state.push_back(FNetWmStateModal);
        }
        if (!state.empty()) WriteProperty(FConnection, FFrame, FNetWmState, ValuesProperty(XCB_ATOM_ATOM, state));
        ShowCaption();

        // The browser's size limits as it changes them.
        const std::uint32_t childMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(FConnection, child, XCB_CW_EVENT_MASK, &childMask);
        // Should the program end without letting go, the browser's window stays on the screen.
        xcb_change_save_set(FConnection, XCB_SET_MODE_INSERT, child);
        // The frame is listed before the browser's window leaves the window manager's list, so the
        // browser's process has a window all along.
        xcb_map_window(FConnection, FFrame);
        xcb_reparent_window(FConnection, child, FFrame, 0, 0);
        xcb_map_window(FConnection, child);
        if (wasActive) RequestActivation();
        xcb_flush(FConnection);
        FShownFrame = FFrame;
        if (released) Released();
    }

    // The window manager has let the browser's window go: from now on the browser's requests reach
    // the frame. What it asked meanwhile went to the window manager, or was taken for the window
    // manager's own: the frame takes the place and size the window was opened for, and the browser
    // learns where its window stands.
    void Released() {
        FReleased = true;
        std::optional<std::array<int, 4>> place;
        {
            std::lock_guard lock(FMutex);
            place = std::exchange(FPlaceWhenHeld, std::nullopt);
        }
        if (place) {
            xcb_configure_request_event_t request{};
            request.value_mask =
                XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
            request.x = static_cast<std::int16_t>((*place)[0]);
            request.y = static_cast<std::int16_t>((*place)[1]);
            request.width = static_cast<std::uint16_t>(std::max(1, (*place)[2]));
            request.height = static_cast<std::uint16_t>(std::max(1, (*place)[3]));
            PassOnConfigureRequest(request);
        }
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, FFrame), nullptr);
        if (geometry) FrameConfigured(geometry->width, geometry->height);
        std::free(geometry);
        xcb_flush(FConnection);
    }

    // What asks for the window: a close is always answered with the pop-up in front; the focus or
    // an activation may come late, from a click the user has long gone on from, and brings the
    // pop-up only while the focus has not gone to another program meanwhile.
    enum class TAsked { Close, FocusOrActivation };

    // Whether a pop-up stands over the window; if so, the main thread is asked to bring it forward.
    bool BroughtForwardIfCovered(TAsked asked) {
        std::function<void()> bringForward;
        {
            std::lock_guard lock(FMutex);
            if (!FCovered) return false;
            bringForward = FBringForward;
        }
        if (bringForward && asked == TAsked::FocusOrActivation)
            bringForward = [bringForward = std::move(bringForward)] {
                if (!FocusIsInAnotherProgram()) bringForward();
            };
        if (bringForward && QCoreApplication::instance())
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(bringForward), Qt::QueuedConnection);
        return true;
    }

    void PassFocusOnIfOnFrame() {
        xcb_get_input_focus_reply_t* focus =
            xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr);
        if (focus && focus->focus == FFrame)
            xcb_set_input_focus(FConnection, XCB_INPUT_FOCUS_PARENT, FChild, XCB_CURRENT_TIME);
        std::free(focus);
    }

    // The browser's window is gone or has left the frame: the empty frame goes.
    void LetGo() {
        xcb_window_t frame = FFrame;
        FChild = 0;
        FFrame = 0;
        FShownFrame = 0;
        FTitleBarPlace = {-1, -1};
        if (frame != 0) xcb_destroy_window(FConnection, frame);
    }

    // A window manager that takes a shown window keeps its contents where they stand, which may put
    // its title bar above the screen (a window at the top edge): the window moves down until the
    // user can reach its title bar. Not while maximised or full screen.
    void KeepTitleBarOnScreen() {
        xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
            FConnection, xcb_translate_coordinates(FConnection, FFrame, FRoot, 0, 0), nullptr);
        if (!place) return;
        const std::pair<int, int> standing{place->dst_x, place->dst_y};
        std::free(place);
        const std::pair<int, int> wanted = PlaceWithTitleBarOnScreen(standing);
        if (wanted == standing) return;
        // Asked once for a place: a window manager that keeps the window elsewhere is not asked again.
        if (wanted == FTitleBarPlace) return;
        FTitleBarPlace = wanted;
        AskWindowManager(FNetMoveResizeWindow, {kMoveContentsTo, static_cast<std::uint32_t>(wanted.first),
                                                static_cast<std::uint32_t>(wanted.second)});
    }

    // A place for the frame's contents that keeps the title bar and the left border on the screen,
    // for a frame the window manager decorates (not while maximised or full screen); any other
    // place as it is.
    std::pair<int, int> PlaceWithTitleBarOnScreen(std::pair<int, int> place) {
        const std::vector<std::uint32_t> extents = Values(ReadProperty(FConnection, FFrame, FNetFrameExtents));
        if (extents.size() < 4 || ReadProperty(FConnection, FFrame, FWmState).Type == XCB_ATOM_NONE) return place;
        for (std::uint32_t atom : Values(ReadProperty(FConnection, FFrame, FNetWmState)))
            if (atom == FNetWmStateMaximizedVert || atom == FNetWmStateFullscreen) return place;
        return {std::max(place.first, static_cast<int>(extents[0])),
                std::max(place.second, static_cast<int>(extents[2]))};
    }

    // The window manager that gave the focus has gone; a focus left nowhere goes to the page.
    void KeepFocusWithoutWindowManager() {
        xcb_get_input_focus_reply_t* focus =
            xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr);
        if (focus && (focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
                      focus->focus == FRoot || focus->focus == FFrame))
            xcb_set_input_focus(FConnection, XCB_INPUT_FOCUS_PARENT, FChild, XCB_CURRENT_TIME);
        std::free(focus);
    }

    // An owner named once the frame is shown: the window manager takes both while it manages it.
    void ShowOwnerOfShownFrame() {
        if (FFrameOwner == XCB_NONE) return;
        WriteOwner();
        // Action 1: the state is added.
        AskWindowManager(FNetWmState, {1, FNetWmStateModal, 0, kPagerSource});
    }

    void WriteOwner() {
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FFrame, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32,
                            1, &FFrameOwner);
    }

    void ShowCaption() {
        const auto length = static_cast<std::uint32_t>(FFrameCaption.size());
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FFrame, FNetWmName, FUtf8String, 8, length,
                            FFrameCaption.data());
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FFrame, XCB_ATOM_WM_NAME, FUtf8String, 8, length,
                            FFrameCaption.data());
    }

    // The browser's size limits and gravity: a place the browser asks for means for the frame what
    // it meant for the browser's own window. The frame's first place is its own. The program's
    // smallest window is the whole window, the window manager's border and title bar taken off.
    void CopySizeHints() {
        std::vector<std::uint32_t> hints = Values(ReadProperty(FConnection, FChild, XCB_ATOM_WM_NORMAL_HINTS));
        hints.resize(kSizeHintsValues, 0);
        hints[0] |= kUserPosition;
        if (FMinimumWidth > 0 && FMinimumHeight > 0) {
            const std::pair<std::uint32_t, std::uint32_t> least = LeastContentsSize();
            const bool browserLimits = (hints[0] & kMinimumSize) != 0;
            hints[kMinimumWidthValue] = std::max(browserLimits ? hints[kMinimumWidthValue] : 0, least.first);
            hints[kMinimumHeightValue] = std::max(browserLimits ? hints[kMinimumHeightValue] : 0, least.second);
            hints[0] |= kMinimumSize;
        }
        WriteProperty(FConnection, FFrame, XCB_ATOM_WM_NORMAL_HINTS, ValuesProperty(XCB_ATOM_WM_SIZE_HINTS, hints));
    }

    // The smallest size of the frame's contents: the program's smallest window less the window
    // manager's border and title bar (none without a window manager); 0 × 0 for a frame without one.
    std::pair<std::uint32_t, std::uint32_t> LeastContentsSize() {
        if (FMinimumWidth <= 0 || FMinimumHeight <= 0) return {0, 0};
        std::vector<std::uint32_t> extents = Values(ReadProperty(FConnection, FFrame, FNetFrameExtents));
        extents.resize(4, 0);
        const auto least = [](int whole, std::uint32_t taken) {
            return static_cast<std::uint32_t>(std::max(1, whole - static_cast<int>(taken)));
        };
        return {least(FMinimumWidth, extents[0] + extents[1]), least(FMinimumHeight, extents[2] + extents[3])};
    }

    void RequestActivation() { AskWindowManager(FNetActiveWindow, {kPagerSource, XCB_CURRENT_TIME}); }

    // A request about the frame to the window manager, as the frame's owner sends it.
    void AskWindowManager(xcb_atom_t type, std::initializer_list<std::uint32_t> data) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = FFrame;
        message.type = type;
        std::copy(data.begin(), data.end(), message.data.data32);
        xcb_send_event(FConnection, 0, FRoot, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    }

    // The browser's window fills the frame, and learns where on the screen it now stands, as the
    // window manager tells a window it moved.
    void FrameConfigured(std::uint16_t width, std::uint16_t height) {
        if (FChild == 0) return;
        const std::uint32_t size[] = {width, height};
        xcb_configure_window(FConnection, FChild, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
            FConnection, xcb_translate_coordinates(FConnection, FFrame, FRoot, 0, 0), nullptr);
        if (!place) return;
        xcb_configure_notify_event_t moved{};
        moved.response_type = XCB_CONFIGURE_NOTIFY;
        moved.event = FChild;
        moved.window = FChild;
        moved.above_sibling = XCB_NONE;
        moved.x = place->dst_x;
        moved.y = place->dst_y;
        moved.width = width;
        moved.height = height;
        std::free(place);
        xcb_send_event(FConnection, 0, FChild, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&moved));
    }

    // The place and size the browser asks for its window are the frame's: the frame has the browser's
    // gravity, so a place means for it what it meant for the browser's own window.
    void PassOnConfigureRequest(const xcb_configure_request_event_t& request) {
        std::uint16_t mask = 0;
        std::vector<std::uint32_t> values;
        // The browser asks again for the place it was opened at, also after the frame moved down to
        // bring its title bar onto the screen: the title bar stays there.
        const std::pair<int, int> place = PlaceWithTitleBarOnScreen({request.x, request.y});
        if (request.value_mask & XCB_CONFIG_WINDOW_X) {
            mask |= XCB_CONFIG_WINDOW_X;
            values.push_back(static_cast<std::uint32_t>(place.first));
        }
        if (request.value_mask & XCB_CONFIG_WINDOW_Y) {
            mask |= XCB_CONFIG_WINDOW_Y;
            values.push_back(static_cast<std::uint32_t>(place.second));
        }
        // Never smaller than the program's smallest window, whatever the page asked for.
        const std::pair<std::uint32_t, std::uint32_t> least = LeastContentsSize();
        if (request.value_mask & XCB_CONFIG_WINDOW_WIDTH) {
            mask |= XCB_CONFIG_WINDOW_WIDTH;
            values.push_back(std::max<std::uint32_t>(request.width, least.first));
        }
        if (request.value_mask & XCB_CONFIG_WINDOW_HEIGHT) {
            mask |= XCB_CONFIG_WINDOW_HEIGHT;
            values.push_back(std::max<std::uint32_t>(request.height, least.second));
        }
        if (mask != 0) xcb_configure_window(FConnection, FFrame, mask, values.data());
    }

    xcb_connection_t* FConnection = nullptr;
    xcb_window_t FRoot = 0;
    xcb_visualid_t FRootVisual = 0;
    xcb_atom_t FUtf8String = 0, FNetWmName = 0, FNetWmPid = 0, FNetWmState = 0, FNetWmStateHidden = 0,
               FNetWmStateFocused = 0, FNetActiveWindow = 0, FNetClientList = 0, FNetFrameExtents = 0,
               FNetWmWindowType = 0, FNetWmWindowTypeNormal = 0, FWmProtocols = 0, FWmDeleteWindow = 0,
               FWmTakeFocus = 0, FWmState = 0, FNetCloseWindow = 0, FNetMoveResizeWindow = 0,
               FNetWmStateMaximizedVert = 0, FNetWmStateFullscreen = 0, FNetWmStateModal = 0;
    std::vector<xcb_atom_t> FPassedOnRequests;
    int FWake = -1;
    std::atomic<bool> FStop{false};
    std::thread FThread;

    const int FMinimumWidth, FMinimumHeight;
    std::atomic<bool> FEverTaken{false};
    std::atomic<bool> FEnded{false};
    // Set by the main thread, taken by the watch's thread.
    mutable std::mutex FMutex;
    std::string FCaption;
    pid_t FBrowserProcess = 0;
    bool FCovered = false;
    std::function<void()> FBringForward;
    std::optional<std::array<int, 4>> FPlaceWhenHeld;  // left, top, width, height
    xcb_window_t FOwner = XCB_NONE;  // the window this one stands over as its modal window

    // The watch's thread only.
    std::string FFrameCaption;
    pid_t FHeldProcess = 0;
    xcb_window_t FTakenWindow = 0;  // the held process's window that came into a frame
    std::pair<int, int> FTitleBarPlace{-1, -1};  // where the frame was last asked to go for its title bar
    xcb_window_t FFrameOwner = XCB_NONE;  // the owner the frame carries
    xcb_window_t FFrame = 0;
    xcb_window_t FChild = 0;
    bool FReleased = false;  // the window manager has let the held browser's window go
    std::atomic<std::uint32_t> FShownFrame{0};
};

TProgramWindowFrame::TProgramWindowFrame(const std::string& caption, int minimumWidth, int minimumHeight)
    : FWatch(std::make_unique<TWatch>(caption, minimumWidth, minimumHeight)) {}

TProgramWindowFrame::~TProgramWindowFrame() = default;

void TProgramWindowFrame::SetCaption(const std::string& caption) {
    FWatch->SetCaption(caption);
}

void TProgramWindowFrame::Hold(pid_t browserProcess) {
    FWatch->Hold(browserProcess);
}

std::uint32_t TProgramWindowFrame::Window() const {
    return FWatch->Window();
}

bool TProgramWindowFrame::Awaits() const {
    return FWatch->Awaits();
}

void TProgramWindowFrame::PlaceWhenHeld(int x, int y, int width, int height) {
    FWatch->PlaceWhenHeld(x, y, width, height);
}

void TProgramWindowFrame::StandOver(std::uint32_t owner) {
    FWatch->StandOver(owner);
}

void TProgramWindowFrame::SetCovered(bool covered, std::function<void()> bringForward) {
    FWatch->SetCovered(covered, std::move(bringForward));
}

}  // namespace kv::host
