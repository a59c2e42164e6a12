#pragma once

#include <QApplication>

namespace kv::base::test {

// The one QApplication of a test program, created on first use on the calling thread.
inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "kv_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

}  // namespace kv::base::test
