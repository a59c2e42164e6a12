#pragma once

#include <QTimer>

#include <sys/types.h>
#include <functional>

namespace kv::host {

// Brings the program window to the front: the main browser's app window, found on the X display by
// the browser's process id and activated through the window manager. Right after a project switch
// the browser starts anew and its window appears a moment later, so a request made before the
// window exists is carried out as soon as it is there. Main thread only.
class TMainWindowActivation {
public:
    // browserProcess: the main browser's process id now, 0 while there is none.
    explicit TMainWindowActivation(std::function<pid_t()> browserProcess);

    void Request();

private:
    bool TryNow();

    std::function<pid_t()> FBrowserProcess;
    QTimer FRetry;
    int FAttemptsLeft = 0;
};

}  // namespace kv::host
