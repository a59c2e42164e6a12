#pragma once

#include <QTimer>

#include <sys/types.h>
#include <functional>

namespace kv::host {

// Brings the program window to the front: the main browser's app window, found on the X display by
// the browser's process id and activated through the window manager. Right after a project switch
// the browser starts anew and its window appears a moment later, so a request made before the
// window exists is carried out as soon as it is there. Main thread only.
//
// A window that has just appeared is brought forward only while the user has not minimised it: the
// window can be on the screen some moments before the request finds it, and a minimise the user
// gave it then is his choice, not something the start undoes.
class TMainWindowActivation {
public:
    // browserProcess: the main browser's process id now, 0 while there is none.
    explicit TMainWindowActivation(std::function<pid_t()> browserProcess);

    // Shown again when minimised, raised and focused.
    void Request();
    // The same for the window of a browser that starts now, unless the user has minimised it; a
    // plain request still waiting for the window stays a plain one.
    void RequestUnlessMinimised();

private:
    void Begin(bool restoreMinimised);
    bool TryNow();

    std::function<pid_t()> FBrowserProcess;
    QTimer FRetry;
    int FAttemptsLeft = 0;
    bool FRestoreMinimised = true;
};

}  // namespace kv::host
