#pragma once

#include <QTimer>

#include <sys/types.h>
#include <cstdint>
#include <functional>

namespace kv::host {

// A browser window of the program shown modally stands over the program window as a window it
// owns: the window manager keeps it above the program window (or above the modal window that stood
// in front when it came) and hands it the program window's activation, and the program window
// keeps its page from the user until the last such window has gone. A stand begins when the window
// is shown and ends when it closes; its browser's window is looked for on the X display every
// 50 ms until it is there. Main thread only.
class TModalWindowStand {
public:
    // browserProcess: the process id of the window's browser now, 0 while it has none.
    explicit TModalWindowStand(std::function<pid_t()> browserProcess);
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

private:
    void LookForWindow();

    std::function<pid_t()> FBrowserProcess;
    std::uint32_t FWindow = 0;
    QTimer FLook;
};

}  // namespace kv::host
