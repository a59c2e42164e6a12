#include "host/windows/browser_caption_guard.h"

#include "host/windows/program_processes.h"
#include "host/windows/program_window_marks.h"
#include "host/windows/start_page_caption.h"
#include "host/windows/x11_windows.h"

#include <xcb/xcb.h>
#include <QGuiApplication>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace kv::host {

namespace {

std::string StringProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    std::string value;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 16384), nullptr);
    if (reply && reply->format == 8)
        value.assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

}  // namespace

// A connection of its own, so the event masks it sets on the screen's windows leave the toolkit's
// own masks alone; only the watch's thread uses it once that runs.
class TBrowserCaptionGuard::TWatch {
public:
    TWatch() {
        // Before the toolkit is set up (the program's browser starts first) the display is X's; a
        // toolkit on another platform has no X windows to watch.
        if (QGuiApplication::instance() && QGuiApplication::platformName() != "xcb") return;
        FConnection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(FConnection)) return;
        FStop = ::eventfd(0, EFD_CLOEXEC);
        if (FStop < 0) return;
        FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
        FNetWmName = InternAtom(FConnection, "_NET_WM_NAME");
        FNetWmPid = InternAtom(FConnection, "_NET_WM_PID");
        FNetWmIcon = InternAtom(FConnection, "_NET_WM_ICON");
        FUtf8String = InternAtom(FConnection, "UTF8_STRING");
        // Every window made on the screen is reported, so the browser's window is watched from its
        // creation on, before it is shown.
        const std::uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(FConnection, FRoot, XCB_CW_EVENT_MASK, &rootMask);
        // A browser started before the guard may have made its window already.
        WatchExistingWindows();
        xcb_flush(FConnection);
        FThread = std::thread([this] { Run(); });
    }
    ~TWatch() {
        if (FThread.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(FStop, &one, sizeof one);
            FThread.join();
        }
        if (FStop >= 0) ::close(FStop);
        if (FConnection) xcb_disconnect(FConnection);
    }

private:
    void Watch(xcb_window_t window) {
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(FConnection, window, XCB_CW_EVENT_MASK, &mask);
    }

    void WatchExistingWindows() {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, FRoot), nullptr);
        if (!tree) return;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            Watch(children[i]);
            Retitle(children[i]);
            Mark(children[i]);
        }
        std::free(tree);
    }

    // Until the guard is let go or the display goes.
    void Run() {
        pollfd watched[2] = {{xcb_get_file_descriptor(FConnection), POLLIN, 0}, {FStop, POLLIN, 0}};
        while (!xcb_connection_has_error(FConnection)) {
            HandleEvents();
            if (::poll(watched, 2, -1) < 0 && errno != EINTR) return;
            if (watched[1].revents != 0) return;
        }
    }

    void HandleEvents() {
        // Replies read the events that came with them into the queue; the loop takes those too.
        while (xcb_generic_event_t* event = xcb_poll_for_event(FConnection)) {
            const int type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                if (created->parent == FRoot) {
                    Watch(created->window);
                    Retitle(created->window);
                    Mark(created->window);
                }
            } else if (type == XCB_DESTROY_NOTIFY) {
                FCaptions.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window);
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto* changed = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (changed->atom == FNetWmName || changed->atom == XCB_ATOM_WM_NAME || changed->atom == FNetWmPid)
                    Retitle(changed->window);
                if (changed->atom == FNetWmPid || changed->atom == XCB_ATOM_WM_CLASS ||
                    changed->atom == FNetWmIcon)
                    Mark(changed->window);
            }
            std::free(event);
        }
        xcb_flush(FConnection);
    }

    // The window's title as the window manager shows it.
    std::string Title(xcb_window_t window) {
        std::string title = StringProperty(FConnection, window, FNetWmName);
        return title.empty() ? StringProperty(FConnection, window, XCB_ATOM_WM_NAME) : title;
    }

    // A start page's address gives way to the caption it carries; a later address (a page of the
    // program that has not set its title yet) to the window's last caption.
    void Retitle(xcb_window_t window) {
        const std::string title = Title(window);
        if (title.empty() || !StartedByThisProgram(ProcessOf(window))) return;
        if (!IsAddressTitle(title)) {
            FCaptions[window] = title;
            return;
        }
        if (HeldInsideAProgramWindow(window)) return;
        // The browser sets a title once, when its page's title changes: one it set between this
        // look and the caption written here would be lost for good, and the window would keep the
        // caption of the page before (a busy machine leaves this thread waiting long enough). With
        // the server held, the title is read anew and replaced before any other program's request.
        xcb_grab_server(FConnection);
        ReplaceAddress(window);
        xcb_ungrab_server(FConnection);
        xcb_flush(FConnection);
    }

    // The browser names its windows by its own class and shows its own icon (a page's icon later),
    // which a task bar groups them by: they carry the program's from the moment they are made.
    void Mark(xcb_window_t window) {
        if (StartedByThisProgram(ProcessOf(window))) MarkAsProgramsWindow(FConnection, window);
    }

    // Only while the server is held.
    void ReplaceAddress(xcb_window_t window) {
        const std::string title = Title(window);
        if (!IsAddressTitle(title)) {
            if (!title.empty()) FCaptions[window] = title;
            return;
        }
        std::string caption = CaptionOfStartPageTitle(title);
        if (caption.empty()) {
            auto known = FCaptions.find(window);
            if (known == FCaptions.end()) return;
            caption = known->second;
        }
        const auto length = static_cast<std::uint32_t>(caption.size());
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, window, FNetWmName, FUtf8String, 8, length, caption.data());
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, FUtf8String, 8, length,
                            caption.data());
    }

    // The main browser's window inside the program window is named by nobody: its parent is a
    // window of a program (a window manager's frame carries no process id).
    bool HeldInsideAProgramWindow(xcb_window_t window) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, window), nullptr);
        const xcb_window_t parent = tree ? tree->parent : FRoot;
        std::free(tree);
        return parent != FRoot && ProcessOf(parent) != 0;
    }

    pid_t ProcessOf(xcb_window_t window) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            FConnection, xcb_get_property(FConnection, 0, window, FNetWmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        pid_t pid = 0;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
            pid = static_cast<pid_t>(*static_cast<std::uint32_t*>(xcb_get_property_value(reply)));
        std::free(reply);
        return pid;
    }

    xcb_connection_t* FConnection = nullptr;
    xcb_window_t FRoot = 0;
    xcb_atom_t FNetWmName = 0, FNetWmPid = 0, FNetWmIcon = 0, FUtf8String = 0;
    int FStop = -1;  // written once to end the thread
    std::thread FThread;
    // The last title that was no address, of each window of the program.
    std::map<xcb_window_t, std::string> FCaptions;
};

TBrowserCaptionGuard::TBrowserCaptionGuard() : FWatch(std::make_unique<TWatch>()) {}
TBrowserCaptionGuard::~TBrowserCaptionGuard() = default;

std::shared_ptr<TBrowserCaptionGuard> TBrowserCaptionGuard::Hold() {
    static std::mutex mutex;
    static std::weak_ptr<TBrowserCaptionGuard> held;
    std::lock_guard lock(mutex);
    std::shared_ptr<TBrowserCaptionGuard> guard = held.lock();
    if (!guard) {
        guard.reset(new TBrowserCaptionGuard());
        held = guard;
    }
    return guard;
}

}  // namespace kv::host
