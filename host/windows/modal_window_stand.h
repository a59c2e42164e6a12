#pragma once

#include <QTimer>

#include <cstdint>
#include <functional>

namespace kv::host {

// A browser window of the program shown modally stands over the program window as a window it
// owns: the window manager keeps it above the program window (or above the modal window that stood
// in front when it came) and hands it the activation of every window below, and each window below
// keeps its page from the user until no stand is left above it: the program window until the last
// stand has gone, a modal window until the last one that came after it has gone. A stand begins
// when the window is shown and ends when it closes. The window it stands over is known as it
// begins, so the window comes onto the screen as that window's modal one and a click on a window
// below can never put it behind; only when that window is not on the screen yet is it named once
// the new window is there (looked for every 50 ms). Should the keyboard focus land on a covered
// window (a click the window manager or the browser takes for its own, a tool), the window in front
// is raised and given the focus at once, unless the focus has gone on to another program by then;
// keys that reach the covered page meanwhile are held by its cover. Main thread only.
class TModalWindowStand {
public:
    // window: the window on the X display now, 0 while it has none. covered
    // (may be empty): what the window does when a stand begins above it (true) and when the last
    // one above it ends (false). standOver (may be empty): makes the window a modal window of the
    // window it stands over (given once, as soon as that window is known), from before it is shown
    // where it can.
    explicit TModalWindowStand(std::function<std::uint32_t()> window, std::function<void(bool)> covered = {},
                               std::function<void(std::uint32_t)> standOver = {});
    ~TModalWindowStand();
    TModalWindowStand(const TModalWindowStand&) = delete;
    TModalWindowStand& operator=(const TModalWindowStand&) = delete;

    // What the program window tells of itself, once (empty members: no program window): its window
    // on the X display now (0 while it has none), and what it does when the first stand begins
    // (true) and when the last one ends (false).
    struct TProgramWindow {
        std::function<std::uint32_t()> Window;
        std::function<void(bool)> Standing;
    };
    static void SetProgramWindow(TProgramWindow programWindow);
    static bool AnyStanding();
    // The window of the latest stand whose window is on the screen; 0 when there is none.
    static std::uint32_t FrontWindow();
    // Has the window manager raise the window in front, gives it the keyboard focus at once and
    // has the window manager activate it (which may count another window active while the focus
    // came past it); nothing when none is.
    static void BringFrontWindowForward();

    // Whether a later stand stands above this one now.
    bool Covered() const { return FCovered; }

private:
    void LookForWindow();
    // The window a new stand stands over: the window of the stand before it, else the program
    // window; 0 while that one is not on the screen yet.
    static std::uint32_t WindowBelowNewStand();
    void NameOwner(std::uint32_t owner);
    // Covers each stand below the latest and uncovers the latest.
    static void CoverAllButTheLatest();
    // The keyboard focus has come onto window: a covered stand's window gives it to the front one.
    static void FocusCameTo(std::uint32_t window);

    std::function<std::uint32_t()> FShownWindow;
    std::function<void(bool)> FCoveredChanged;
    std::function<void(std::uint32_t)> FStandOver;
    bool FOwnerNamed = false;
    bool FCovered = false;
    std::uint32_t FWindow = 0;
    QTimer FLook;
};

}  // namespace kv::host
