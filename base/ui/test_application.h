#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace kv::base::test {

// The one QApplication of a test program, created on first use on the calling thread.
inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "kv_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Once a modal window of type T is shown (and accepted by which, when given), hands it to action: the
// way a test answers a dialog that its own exec() is about to block on. Checks again every 10 ms from
// the running loop.
template <class T>
void WhenModalShown(std::function<void(T&)> action, std::function<bool(T&)> which = {}) {
    QTimer::singleShot(10, [action, which] {
        auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
        if (window && window->isVisible() && (!which || which(*window)))
            action(*window);
        else
            WhenModalShown<T>(action, which);
    });
}

}  // namespace kv::base::test
