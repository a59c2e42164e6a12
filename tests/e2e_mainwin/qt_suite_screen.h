#pragma once

#include "base/ui/qt_event_loop.h"
#include "tests/support/x_session.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kv::test {

// The Qt application of a test suite that shows the program's windows, on a virtual screen of its
// own (Xvfb with a window manager). Qt allows one application per process, so a suite makes it once
// in SetUpTestSuite and ends it in TearDownTestSuite; DISPLAY names the screen meanwhile.
class TQtSuiteScreen {
public:
    explicit TQtSuiteScreen(const std::string& programName);
    // Empty when Xvfb or its window manager could not be started (there is no Qt application then).
    const std::string& Display() const { return FX.Display(); }

private:
    TXSession FX;
    std::string FProgramName;
    int FArgc = 1;
    char* FArgv[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> FApp;
    std::unique_ptr<kv::base::TQtEventLoop> FLoop;
};

// A test suite whose tests show the program's windows on the suite's own virtual screen, made
// before its first test and ended after its last; the Qt application is named after the test
// program.
class TScreenSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite() { FQt.reset(); }
    inline static std::unique_ptr<TQtSuiteScreen> FQt;
};

}  // namespace kv::test
