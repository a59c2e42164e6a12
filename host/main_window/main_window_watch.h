#pragma once

#include <QTimer>

#include <sys/types.h>
#include <cstdint>
#include <functional>

namespace kv::host {

// Notices when the program window is gone while its browser still runs: another program may destroy
// any window on an X display, and the browser then keeps its page without a window, so the program
// would live on unseen and take every later start. Once the window manager has listed a window of
// the main browser (looked for at once and twenty times a second until then, so that a window
// destroyed soon after it appeared is seen first), the watch looks about once a second whether the
// browser still has one; when it has none, onGone is called once. A browser without a listed window
// yet (starting, no window manager) is left alone. Each window it lists for the browser (the first,
// and another one after a restart of the browser) is handed to onWindow, 0 when none is listed any
// more. Main thread only.
class TMainWindowWatch {
public:
    static constexpr int CheckIntervalMs = 1000;
    // Until the window has been seen, so that one destroyed right after it appeared is noticed too.
    static constexpr int LookIntervalMs = 50;

    // browserProcess: the main browser's process id now, 0 while there is none or it is restarted.
    TMainWindowWatch(std::function<pid_t()> browserProcess, std::function<void()> onGone,
                     std::function<void(std::uint32_t)> onWindow = {});

private:
    void Check();
    void SetWindow(std::uint32_t window);

    std::function<pid_t()> FBrowserProcess;
    std::function<void()> FOnGone;
    std::function<void(std::uint32_t)> FOnWindow;
    QTimer FTimer;
    pid_t FProcess = 0;
    std::uint32_t FWindow = 0;
};

}  // namespace kv::host
