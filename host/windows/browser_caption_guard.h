#pragma once

#include <memory>

namespace kv::host {

// A browser window of the program is created with its start page's address as its title, which the
// window manager shows as the caption until the start page has loaded (seconds on a busy machine).
// While the guard lives, every top-level window of a process this program started that is titled
// with such an address is retitled at once with the caption the address carries; the browser sets
// its own title again when its page's title arrives. Does nothing without an X display.
class TBrowserCaptionGuard {
public:
    TBrowserCaptionGuard();
    ~TBrowserCaptionGuard();
    TBrowserCaptionGuard(const TBrowserCaptionGuard&) = delete;
    TBrowserCaptionGuard& operator=(const TBrowserCaptionGuard&) = delete;

private:
    class TWatch;
    std::unique_ptr<TWatch> FWatch;
};

}  // namespace kv::host
