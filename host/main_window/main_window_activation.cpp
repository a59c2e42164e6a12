// Bringing the program window to the front on the X display.
#include "host/main_window/main_window_activation.h"

#include "host/windows/x11_windows.h"

namespace kv::host {

namespace {

// How long a request waits for the window of a starting browser: 100 tries, 100 ms apart.
constexpr int ActivationAttempts = 100;
constexpr int ActivationPauseMs = 100;

}  // namespace

TMainWindowActivation::TMainWindowActivation(std::function<pid_t()> browserProcess)
    : FBrowserProcess(std::move(browserProcess)) {
    FRetry.setInterval(ActivationPauseMs);
    QObject::connect(&FRetry, &QTimer::timeout, [this] {
        if (TryNow() || --FAttemptsLeft <= 0) FRetry.stop();
    });
}

void TMainWindowActivation::Request() {
    Begin(true);
}

void TMainWindowActivation::RequestUnlessMinimised() {
    Begin(false);
}

void TMainWindowActivation::Begin(bool restoreMinimised) {
    FRestoreMinimised = restoreMinimised || (FRetry.isActive() && FRestoreMinimised);
    if (TryNow()) {
        FRetry.stop();
        return;
    }
    FAttemptsLeft = ActivationAttempts;
    FRetry.start();
}

bool TMainWindowActivation::TryNow() {
    const pid_t process = FBrowserProcess();
    const std::uint32_t window = process > 0 ? FindClientWindowOfProcess(process) : 0;
    if (window == 0) return false;
    if (!FRestoreMinimised && IsWindowMinimised(window)) return true;
    return RequestWindowActivation(window);
}

}  // namespace kv::host
