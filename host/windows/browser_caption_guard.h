#pragma once

#include <memory>

namespace kv::host {

// A browser window of the program is created with its start page's address as its title, which the
// window manager shows as the caption until the start page has loaded (seconds on a busy machine).
// While the guard is held, every top-level window of a process this program started that is titled
// with such an address is retitled at once with the caption the address carries; the browser sets
// its own title again when its page's title arrives. The main browser's window, once the program
// window holds it (program_window_frame.h), is no top-level window any more and is left alone. Each
// window of such a process carries the program's class and icon from the moment it is made
// (program_window_marks.h), never the browser's. The guard watches on a thread of its own, so a
// busy main thread (the toolkit's start, a page's command) never leaves an address standing. Does
// nothing without an X display.
class TBrowserCaptionGuard {
public:
    // The process's one guard, started by the first holder; it runs until the last holder lets go.
    // The program holds it from before its first browser starts.
    static std::shared_ptr<TBrowserCaptionGuard> Hold();

    ~TBrowserCaptionGuard();
    TBrowserCaptionGuard(const TBrowserCaptionGuard&) = delete;
    TBrowserCaptionGuard& operator=(const TBrowserCaptionGuard&) = delete;

private:
    TBrowserCaptionGuard();
    class TWatch;
    std::unique_ptr<TWatch> FWatch;
};

}  // namespace kv::host
