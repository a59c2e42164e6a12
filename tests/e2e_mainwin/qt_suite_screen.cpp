// The Qt application of a test suite on a virtual screen of its own.
#include "tests/e2e_mainwin/qt_suite_screen.h"

#include <cerrno>
#include <cstdlib>

namespace kv::test {

TQtSuiteScreen::TQtSuiteScreen(const std::string& programName) : FProgramName(programName) {
    // Qt ends the whole process when it finds no display: the caller says why instead.
    if (FX.Display().empty()) return;
    ::setenv("DISPLAY", FX.Display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    FArgv[0] = FProgramName.data();
    FApp = std::make_unique<QApplication>(FArgc, FArgv);
    // Message boxes are windows too; the tests end the application themselves.
    FApp->setQuitOnLastWindowClosed(false);
    FLoop = std::make_unique<kv::base::TQtEventLoop>();
}

void TScreenSuite::SetUpTestSuite() {
    FQt = std::make_unique<TQtSuiteScreen>(program_invocation_short_name);
}

}  // namespace kv::test
