// Noticing when the program window is gone while its browser still runs.
#include "host/main_window/main_window_watch.h"

#include "host/windows/x11_windows.h"

namespace kv::host {

TMainWindowWatch::TMainWindowWatch(std::function<pid_t()> browserProcess, std::function<std::uint32_t()> heldBy,
                                   std::function<void()> onGone, std::function<void(std::uint32_t)> onWindow)
    : FBrowserProcess(std::move(browserProcess)),
      FHeldBy(std::move(heldBy)),
      FOnGone(std::move(onGone)),
      FOnWindow(std::move(onWindow)) {
    FTimer.setInterval(LookIntervalMs);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Check(); });
    FTimer.start();
    // The window usually stands by now: the browser has shown its start page.
    Check();
}

void TMainWindowWatch::Check() {
    const pid_t process = FBrowserProcess();
    if (process != FProcess) {
        FProcess = process;
        SetWindow(0);
    }
    if (process <= 0) return;
    const bool seenBefore = FWindow != 0;
    // The browser may have replaced its window by another one, or the program window taken it in.
    std::uint32_t window = FHeldBy();
    if (window == 0) window = FindClientWindowOfProcess(process);
    // No window manager lists a window while it restarts, nor when none runs: the window still stands.
    if (window == 0 && seenBefore && WindowExists(FWindow)) return;
    SetWindow(window);
    FTimer.setInterval(FWindow != 0 ? CheckIntervalMs : LookIntervalMs);
    if (FWindow != 0 || !seenBefore) return;
    FTimer.stop();
    FOnGone();
}

void TMainWindowWatch::SetWindow(std::uint32_t window) {
    if (window == FWindow) return;
    FWindow = window;
    if (FOnWindow) FOnWindow(window);
}

}  // namespace kv::host
