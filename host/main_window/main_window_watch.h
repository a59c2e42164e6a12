#pragma once

#include <QTimer>

#include <sys/types.h>
#include <cstdint>
#include <functional>

namespace kv::host {

// Notices when the program window is gone while its browser still runs: another program may destroy
// any window on an X display, and the browser then keeps its page without a window, so the program
// would live on unseen and take every later start. The program window is the one that holds the
// browser's window, else the one the window manager lists for the browser. Once one was seen
// (looked for at once and twenty times a second until then, so that a window destroyed soon after
// it appeared is seen first), the watch looks about once a second whether it still exists; when
// neither it nor another one does, onGone is called once. A window manager that ends or restarts
// lists no window for a while, or for good: the window still stands then, and nothing ends. A
// browser without a window yet is left alone. Each window found (the first, and another one after
// a restart of the browser) is handed to onWindow, 0 when none is there any more. Main thread only.
class TMainWindowWatch {
public:
    static constexpr int CheckIntervalMs = 1000;
    // Until the window has been seen, so that one destroyed right after it appeared is noticed too.
    static constexpr int LookIntervalMs = 50;

    // browserProcess: the main browser's process id now, 0 while there is none or it is restarted.
    // heldBy: the window that holds the browser's window now, 0 while none does.
    TMainWindowWatch(std::function<pid_t()> browserProcess, std::function<std::uint32_t()> heldBy,
                     std::function<void()> onGone, std::function<void(std::uint32_t)> onWindow = {});

private:
    void Check();
    void SetWindow(std::uint32_t window);

    std::function<pid_t()> FBrowserProcess;
    std::function<std::uint32_t()> FHeldBy;
    std::function<void()> FOnGone;
    std::function<void(std::uint32_t)> FOnWindow;
    QTimer FTimer;
    pid_t FProcess = 0;
    std::uint32_t FWindow = 0;
};

}  // namespace kv::host
