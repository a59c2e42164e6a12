#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kv::host {

// The program window as the window manager, the task bar and the user see it: a top-level window of
// the program's own that holds the main browser's app window (and, for each pop-up, the pop-up
// browser's). The browser names its window after
// the page it shows: the page's <title> while it is read, every title a script gives the page, and
// the page's address from the moment a new page is taken up until its title arrives. A window held
// inside another one is named by nobody, so the program window carries the program's caption and
// nothing else.
//
// The frame stands in for the browser's window towards the window manager: it carries the browser's
// process id (whoever looks for the browser's window finds the frame) and the program's own class
// and icon, from its first moment, so a task bar names it as the program's; it passes on
// what the browser asks of the window manager (place, size, state, activation), tells the browser
// where it stands and which state the window manager gave it, hands it the keyboard focus and the
// user's close request, and goes when the browser's window goes. It holds the browser's window with
// or without a window manager: one that starts, ends or is replaced later manages the frame, which
// keeps the browser's window inside all along; its title bar is kept on the screen, and the whole
// window (border and title bar included) no smaller than the program's least size. It works on a
// thread and a connection of its own, so a busy main thread never keeps a key or a size from the
// page. Does nothing without an X display.
class TProgramWindowFrame {
public:
    // minimumWidth, minimumHeight: the least size of the whole window (0: the browser's own limits).
    TProgramWindowFrame(const std::string& caption, int minimumWidth = 0, int minimumHeight = 0);
    ~TProgramWindowFrame();
    TProgramWindowFrame(const TProgramWindowFrame&) = delete;
    TProgramWindowFrame& operator=(const TProgramWindowFrame&) = delete;

    // The caption the window shows from now on.
    void SetCaption(const std::string& caption);
    // Takes the app window of that browser process in as soon as the window manager lists it (or,
    // without one, the browser shows it); a later window of the same browser (its developer tools)
    // stays a window of its own.
    void Hold(pid_t browserProcess);
    // The frame's window; 0 while it holds no browser window.
    std::uint32_t Window() const;
    // Whether the browser's window is about to come into the frame: the frame works on an X display,
    // and the held browser's window has not come in yet.
    bool Awaits() const;
    // The place and size (left, top of the contents; width, height) the frame takes once the
    // browser's window has come in and the window manager has let it go: what the browser asked for
    // its window before then may have been lost on the way.
    void PlaceWhenHeld(int x, int y, int width, int height);
    // The window comes as a modal window of owner (a window on the X display): the window manager
    // keeps it above owner and hands it owner's activation. Given before the browser's window comes
    // in, the frame carries both before it is first shown, so no click can put it below owner.
    void StandOver(std::uint32_t owner);
    // While a pop-up of the program stands over the program window, the user's close request, the
    // keyboard focus and the browser's own wish to come in front do not reach the browser's window,
    // whatever the page has set up by then: bringForward is called on the main thread instead, to
    // bring the pop-up in front forward (for the focus and that wish only while the focus has not
    // gone on to another program by then).
    void SetCovered(bool covered, std::function<void()> bringForward);

private:
    class TWatch;
    std::unique_ptr<TWatch> FWatch;
};

}  // namespace kv::host
