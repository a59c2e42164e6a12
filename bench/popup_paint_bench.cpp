// Measures when the "Neuer Kunde" pop-up shows its page, beside when the program window shows its
// own: the program window from its making to the dashboard's first paint, and the pop-up from the
// user's click on "Neuer Kunde" (a real mouse click on the page "Neue Rechnung") to the buyer page's
// first paint. Until that paint the window shows white. The paint is the page's own
// "first-contentful-paint" moment, so polling adds nothing to the figure. The main window (and so
// the edit window it keeps, whose browser is started ahead once the dashboard is there) is made anew
// for each run, on a virtual screen with a window manager, over the laid-out UI folder and a project
// with a seller and buyers. Prints each run and the medians with the load average; asserts nothing.

#include "host/main_window/main_window.h"
#include "host/windows/popup_windows.h"
#include "host/browser/ui_origin.h"
#include "tests/e2e_mainwin/mainwin_fixture.h"
#include "tests/e2e_mainwin/qt_suite_screen.h"
#include "tests/e2e_mainwin/steps_during_modal.h"
#include "tests/einvoice/einvoice_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kv;
using TWallClock = std::chrono::system_clock;

constexpr int kRuns = 6;
// A page that has not come by then will not: the run stops and says where.
constexpr auto kStepLimit = std::chrono::seconds(60);

// The page's first paint on the wall clock, in ms since the epoch; empty before it.
constexpr const char* kFirstPaint =
    "(function(){ var p = performance.getEntriesByName('first-contentful-paint')[0];"
    " return p ? String(performance.timeOrigin + p.startTime) : ''; })()";

double EpochMs(TWallClock::time_point t) {
    return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

struct TRunTimes {
    std::optional<double> MainMs, PopupMs;
};

// A run that stopped at a step prints which, so that a missing figure says why.
TRunTimes Missed(const char* step, TRunTimes times) {
    std::printf("  a run stopped: %s did not come within the wait\n", step);
    return times;
}

TRunTimes MeasureOnce() {
    TRunTimes times;
    host::TMainOptions options;
    options.UIRootFolder = std::string(KV_WEB_FOLDER) + "/";
    const auto made = TWallClock::now();
    host::TMain main(options);
    if (!main.FormShow()) return Missed("the program window", times);
    auto script = [&](const std::string& text) { return main.mainEdgeBrowser().ExecuteScript(text, true); };
    std::string paint;
    if (!test::Pump([&] { return main.mainEdgeBrowser().WebViewCreated() && !(paint = script(kFirstPaint)).empty(); }))
        return Missed("the program window's first paint", times);
    times.MainMs = std::stod(paint) - EpochMs(made);

    // The dashboard settled as the user meets it (in the program window, the buyer pop-up made ready by
    // the window as it does for every user); then "+ Neue Rechnung" clicked as the user does.
    auto pageReady = [&](const std::string& path, const std::string& readyExpression) {
        return test::Pump([&] {
            return main.mainEdgeBrowser().LocationURL().find(path) != std::string::npos &&
                   script("String(document.readyState === 'complete' && typeof jQuery === 'function' && "
                          "jQuery.active === 0 && (" + readyExpression + "))") == "true";
        }, kStepLimit);
    };
    if (!pageReady("/dashboard.html", "$('a.new').length === 1") ||
        !test::Pump([&] { return main.EditWindow() && main.ProgramWindow() != 0; }))
        return Missed("the dashboard with its caption and the buyer pop-up made ready", times);
    if (!test::MouseClick(main.mainEdgeBrowser(), "nav.sidebar a.new"))
        return Missed("the click on \"+ Neue Rechnung\"", times);
    if (!pageReady("/new.php", "$('#newBuyer').length === 1")) {
        std::printf("  the program window shows %s\n", main.mainEdgeBrowser().LocationURL().c_str());
        return Missed("the page \"Neue Rechnung\" with its button \"Neuer Kunde\"", times);
    }
    // The pop-up's browser kept ready, as it is for a user who takes a moment on the page.
    if (!test::Pump([&] {
            platform::TWebViewEnvironment* ready = main.EditWindow()->Browser().EnvironmentInterface();
            return ready && ready->Options().WindowOnRequest && ready->BrowserRunning();
        }, kStepLimit))
        return Missed("the pop-up's browser kept ready", times);
    auto popup = [&]() -> host::TPopupBrowserWindow* {
        host::TnewEditWindowWnd* window = main.EditWindow();
        return window && window->Visible() ? window : nullptr;
    };
    std::string popupPaint;
    test::TStepsDuringModal steps(
        popup, {{[&] {
                     return popup() && popup()->Browser().WebViewCreated() &&
                            !(popupPaint = popup()->Browser().ExecuteScript(kFirstPaint, true)).empty();
                 },
                 [&] { popup()->Close(); }}});
    const auto clicked = TWallClock::now();
    if (!test::MouseClick(main.mainEdgeBrowser(), "#newBuyer")) return Missed("the click on \"Neuer Kunde\"", times);
    test::Pump([&] { return steps.Done() && !popup(); });
    if (steps.Done()) times.PopupMs = std::stod(popupPaint) - EpochMs(clicked);
    else Missed("the pop-up's first paint", times);
    main.Close();
    return times;
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    test::TTempDir dir;
    auto folders = test::UseUserFoldersIn(dir.Path(), true);
    const std::string project = (dir / "bench.kv").string();
    test::CreateEInvoiceFixture(project);  // a seller and buyers: "Neue Rechnung" shows its form
    test::RememberRecentProject(project);
    test::TQtSuiteScreen screen("kv_bench_popup_paint");
    if (screen.Display().empty()) {
        std::printf("no virtual screen with a window manager, so nothing was measured (the error output says why)\n");
        return 1;
    }
    std::printf("load average at start: %s\n", LoadAverage().c_str());
    std::vector<double> mainMs, popupMs;
    MeasureOnce();  // warm-up: the browser's files in the page cache
    for (int i = 0; i < kRuns; ++i) {
        const TRunTimes times = MeasureOnce();
        if (times.MainMs) mainMs.push_back(*times.MainMs);
        if (times.PopupMs) popupMs.push_back(*times.PopupMs);
        // Each run as it ends: on a busy machine the whole series may take long.
        std::printf("run %d: program window %7.1f ms, pop-up %7.1f ms (load %s)\n", i + 1,
                    times.MainMs.value_or(-1), times.PopupMs.value_or(-1), LoadAverage().c_str());
    }
    std::printf("program window, made to first paint:      median %7.1f ms over %zu runs\n", Median(mainMs),
                mainMs.size());
    std::printf("\"Neuer Kunde\" pop-up, click to first paint: median %7.1f ms over %zu runs\n", Median(popupMs),
                popupMs.size());
    std::printf("load average at end:   %s\n", LoadAverage().c_str());
    return 0;
}
