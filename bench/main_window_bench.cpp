// Measures the program as a user meets it, beside the bare browser it is built on, in one run:
//
// - Start to the dashboard shown: from starting kv, and from starting the bare browser (the
//   program's own Chromium, as an app window of the same dashboard page, a fresh profile each run,
//   on the same virtual screen), to the same two moments, read from the screen the same way for
//   both (WaitForDashboard): the page's title read, and the dashboard's content drawn. The content
//   drawn is the figure compared. The two run interleaved, run by run, taking turns at going
//   first, after one first start of each, which is printed apart.
// - Memory with the dashboard shown and settled: the proportional set size (PSS) of kv with every
//   process below it (its browser and all the browser's helpers) and of the bare browser's process
//   tree; and kv's own resident memory.
// - A project switch to the new project's dashboard (a second start hands the file over).
// - One document printed to PDF by the off-screen PDF window: the first print of a window whose
//   browser is not running yet (it starts the browser), and prints once it runs.
//
// The bare browser is served the dashboard from a small loopback HTTP server: the bench asks the
// program's own request server (host/web_request_server.h, over the same project and UI folder) for
// the page, every style, script and image it references, and the requests its script sends while
// it loads, saves the answers into a temp folder and serves them from there. Prints medians and the
// load average (/proc/loadavg) at the start and at the end; asserts nothing.

#include "appdata/app_services.h"
#include "appdata/db_handler.h"
#include "base/manual_event_loop.h"
#include "base/shared_records.h"
#include "bench/bare_browser.h"
#include "bench/process_memory.h"
#include "bench/saved_dashboard.h"
#include "bench/screen_windows.h"
#include "host/browser/app_page_services.h"
#include "host/windows/browser_window_owner.h"
#include "host/windows/pdf_creator_window.h"
#include "host/browser/ui_origin.h"
#include "host/browser/web_request_server.h"
#include "tests/e2e_mainwin/mainwin_fixture.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/x_session.h"

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

namespace {

using namespace kv;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// Each side's median over at least 8 interleaved runs.
constexpr int kRuns = 8;
constexpr int kPrints = 10;
constexpr auto kShowLimit = 120s;
const std::string kCaptionPrefix = "Kalvora 1.21 [";

// Of an even count, the mean of the two middle values.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Ms(TClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string line;
    std::getline(in, line);
    return line;
}

// Starts kv on the virtual screen with the bench's settings, data and runtime folders (the runtime
// folder holds the single-instance lock: a second start hands its file to this bench's kv and to no
// other kv of the user), with a project file when one is given.
pid_t StartKv(const std::string& program, const std::string& display, const std::filesystem::path& home,
              const std::string& project) {
    std::error_code ec;
    std::filesystem::create_directories(home / "runtime", ec);
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all, ec);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        std::freopen("/dev/null", "w", stderr);
        if (project.empty()) ::execl(program.c_str(), "kv", nullptr);
        else ::execl(program.c_str(), "kv", project.c_str(), nullptr);
        ::_exit(127);
    }
    return pid;
}

// Polls the screen until a window's title starts with prefix; the time since start, or nullopt.
std::optional<double> WaitForWindow(bench::TScreenWindows& screen, const std::string& prefix, TClock::time_point start,
                                    xcb_window_t& window) {
    while (TClock::now() - start < kShowLimit) {
        if ((window = screen.WindowWithTitle(prefix))) return Ms(TClock::now() - start);
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

// The two moments of one start, since the program's exec, both read from the virtual screen the
// same way for either side. Title read: a window first shows the page's title (while the page's
// scripts still load); kv's window carries the program's caption from its first moment and holds
// the browser's window, which takes the page's title. Content drawn: the first look at the window
// from which on its picture (its pixels, read from the X server every kLookInterval) stays as it
// settles, that is the dashboard with its widgets filled in. The picture counts as settled once it
// has not changed for kSettled after the page's load: the browser's window in kv's has the page's
// title, the bare browser's copy of the page has renamed itself at its load event.
constexpr auto kLookInterval = 10ms;
constexpr auto kSettled = 1s;
struct TStartTimes {
    double TitleReadMs = 0, DrawnMs = 0;
};
// held: the window titled loadedTitle holds the page's window (kv), rather than being it.
std::optional<TStartTimes> WaitForDashboard(bench::TScreenWindows& screen, const std::string& pageTitle,
                                            const std::string& loadedTitle, bool held, TClock::time_point start,
                                            xcb_window_t& window) {
    std::optional<double> titleRead;
    std::optional<std::uint64_t> picture;
    TClock::time_point pictureSince = start;
    bool loaded = false;
    window = 0;
    while (TClock::now() - start < kShowLimit) {
        const auto now = TClock::now();
        if (!loaded && held) {
            const xcb_window_t named = screen.WindowWithTitle(loadedTitle);
            if (named && screen.HeldTitle(named) == pageTitle) {
                window = named;
                loaded = true;
                titleRead = Ms(now - start);
            }
        } else if (!loaded) {
            if (const xcb_window_t named = screen.WindowWithTitle(loadedTitle)) {
                window = named;
                loaded = true;
            } else if (!window) {
                window = screen.WindowWithTitle(pageTitle);
            }
            if (window && !titleRead) titleRead = Ms(now - start);
        }
        if (window) {
            const std::optional<std::uint64_t> seen = screen.PictureHash(window);
            if (seen != picture) {
                picture = seen;
                pictureSince = now;
            } else if (loaded && picture && now - pictureSince >= kSettled) {
                return TStartTimes{*titleRead, Ms(pictureSince - start)};
            }
        }
        std::this_thread::sleep_for(kLookInterval);
    }
    return std::nullopt;
}

struct TFigures {
    std::vector<double> KvStartMs, BareStartMs, KvTitleMs, BareTitleMs, KvPssMiB, BarePssMiB, KvResidentMiB, SwitchMs;
    int KvProcesses = 0, BareProcesses = 0;
};

class TStartBench {
public:
    TStartBench(std::string program, const std::string& display, std::filesystem::path home, std::string pageTitle)
        : FProgram(std::move(program)),
          FDisplay(display),
          FHome(std::move(home)),
          FPageTitle(std::move(pageTitle)),
          FScreen(display) {}

    // One start of kv: to its dashboard, its memory once settled, a project switch, closed by the user.
    void KvRun(TFigures* figures) {
        const auto t0 = TClock::now();
        const pid_t pid = StartKv(FProgram, FDisplay, FHome, "");
        xcb_window_t shown = 0;
        if (auto times = WaitForDashboard(FScreen, FPageTitle, kCaptionPrefix, true, t0, shown); times && figures) {
            figures->KvTitleMs.push_back(times->TitleReadMs);
            figures->KvStartMs.push_back(times->DrawnMs);
            const bench::TTreeMemory memory = bench::SettledTreePss(pid);
            figures->KvPssMiB.push_back(memory.PssKiB / 1024.0);
            figures->KvProcesses = memory.Processes;
            figures->KvResidentMiB.push_back(bench::ResidentKiB(pid) / 1024.0);
            SwitchProject(figures);
        }
        if (shown) FScreen.Close(shown);
        for (int i = 0; i < 600 && ::waitpid(pid, nullptr, WNOHANG) != pid; ++i) std::this_thread::sleep_for(50ms);
        if (::kill(pid, 0) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // One start of the bare browser on the saved dashboard, with a fresh profile.
    void BareRun(const std::string& address, const std::string& loadedTitle, TFigures* figures) {
        const std::filesystem::path profile = FHome / ("bare-profile-" + std::to_string(++FBareRuns));
        const auto t0 = TClock::now();
        bench::TBareBrowser browser(FDisplay, profile, address);
        xcb_window_t shown = 0;
        if (auto times = WaitForDashboard(FScreen, FPageTitle, loadedTitle, false, t0, shown); times && figures) {
            figures->BareTitleMs.push_back(times->TitleReadMs);
            figures->BareStartMs.push_back(times->DrawnMs);
            const bench::TTreeMemory memory = bench::SettledTreePss(browser.Pid());
            figures->BarePssMiB.push_back(memory.PssKiB / 1024.0);
            figures->BareProcesses = memory.Processes;
        }
        if (shown) FScreen.Close(shown);
        browser.End(shown ? 30s : 0s);
        std::error_code ec;
        std::filesystem::remove_all(profile, ec);
    }

private:
    // A second start hands the other project over; the window names it with its dashboard.
    void SwitchProject(TFigures* figures) {
        const std::filesystem::path other = FHome / "zweites.kv";
        const std::filesystem::path target = FScreen.WindowWithTitle(kCaptionPrefix + other.string() + "]")
                                                 ? FHome / "data" / "Kalvora" / "kalvora.kv"
                                                 : other;
        const std::string caption = kCaptionPrefix + target.string() + "]";
        const auto s0 = TClock::now();
        const pid_t second = StartKv(FProgram, FDisplay, FHome, target.string());
        xcb_window_t window = 0;
        if (auto ms = WaitForWindow(FScreen, caption, s0, window)) figures->SwitchMs.push_back(*ms);
        ::waitpid(second, nullptr, 0);
    }

    std::string FProgram, FDisplay;
    std::filesystem::path FHome;
    std::string FPageTitle;
    bench::TScreenWindows FScreen;
    int FBareRuns = 0;
};

void MeasureStart(const std::string& program, const std::filesystem::path& home) {
    test::TXSession x;
    if (x.Display().empty()) {
        std::printf("start to dashboard: no Xvfb\n");
        return;
    }
    // The project kv opens at its first start, made beforehand so that the bare browser is served
    // the same project's dashboard.
    const std::filesystem::path project = home / "data" / "Kalvora" / "kalvora.kv";
    std::filesystem::create_directories(project.parent_path());
    test::MakeProjectWithInvoice(project);
    test::MakeProjectWithInvoice(home / "zweites.kv");
    const std::filesystem::path ui = std::filesystem::path(program).parent_path() / "kv_web";
    const bench::TSavedDashboard saved(project, ui, home / "saved-dashboard");
    test::TLoopbackHttpServer server(saved.Pages());
    const std::string address = server.Origin() + "/dashboard.html";
    std::printf("bare browser: %s (%zu saved answers, %zu bytes), window title \"%s\", once loaded \"%s\"\n",
                address.c_str(), saved.Pages().size(), saved.Bytes(), saved.Title().c_str(),
                saved.LoadedTitle().c_str());

    TStartBench bench(program, x.Display(), home, saved.Title());
    // The first start of each reads its program and files from disk: printed apart, not in the medians.
    TFigures first, figures;
    bench.KvRun(&first);
    bench.BareRun(address, saved.LoadedTitle(), &first);
    for (int run = 0; run < kRuns; ++run) {
        if (run % 2 == 0) {
            bench.KvRun(&figures);
            bench.BareRun(address, saved.LoadedTitle(), &figures);
        } else {
            bench.BareRun(address, saved.LoadedTitle(), &figures);
            bench.KvRun(&figures);
        }
    }
    const double kvStart = Median(figures.KvStartMs), bareStart = Median(figures.BareStartMs);
    const double kvPss = Median(figures.KvPssMiB), barePss = Median(figures.BarePssMiB);
    std::printf("moments, on both sides from the exec and read from the screen: title read = the window first shows\n"
                "  the page's title; content drawn = the first look (every %lld ms) at the window's pixels from which\n"
                "  on they stay as they are %lld ms after the page's load (kv: the page's title in the window its\n"
                "  program window holds, bare: the page's load title)\n",
                static_cast<long long>(kLookInterval.count()), static_cast<long long>(std::chrono::milliseconds(kSettled).count()));
    std::printf("first start, content drawn:      kv %7.1f ms, bare %7.1f ms (programs read from disk; not in the medians)\n",
                Median(first.KvStartMs), Median(first.BareStartMs));
    std::printf("start to page title read, kv:    median %7.1f ms over %zu runs\n", Median(figures.KvTitleMs),
                figures.KvTitleMs.size());
    std::printf("start to page title read, bare:  median %7.1f ms over %zu runs\n", Median(figures.BareTitleMs),
                figures.BareTitleMs.size());
    std::printf("start to content drawn, kv:      median %7.1f ms over %zu runs\n", kvStart, figures.KvStartMs.size());
    std::printf("start to content drawn, bare:    median %7.1f ms over %zu runs\n", bareStart,
                figures.BareStartMs.size());
    std::printf("start ratio kv / bare, drawn:    %7.2f (goal <= 1.20)\n", bareStart > 0 ? kvStart / bareStart : 0);
    std::printf("PSS with dashboard shown, kv:    median %7.1f MiB (kv and %d processes below it)\n", kvPss,
                figures.KvProcesses - 1);
    std::printf("PSS with dashboard shown, bare:  median %7.1f MiB (%d browser processes)\n", barePss,
                figures.BareProcesses);
    std::printf("PSS ratio kv / bare:             %7.2f (goal <= 1.10)\n", barePss > 0 ? kvPss / barePss : 0);
    std::printf("resident memory of kv itself:    median %7.1f MiB (target <= 40 MB)\n",
                Median(figures.KvResidentMiB));
    std::printf("project switch to its dashboard: median %7.1f ms over %zu switches (a second start hands the file over)\n",
                Median(figures.SwitchMs), figures.SwitchMs.size());
}

class TBenchOwner : public host::IBrowserWindowOwner, public appdata::IMainServices {
public:
    TBenchOwner(const std::string& ui) : FPages(FDb), FServer(ui, FPages) { appdata::SetMain(this); }
    ~TBenchOwner() override { appdata::SetMain(nullptr); }
    host::TEdgeBrowserOptions MainBrowserOptions() const override { return host::DefaultEdgeBrowserOptions; }
    host::TEdgeWrapperWebRequest WebRequestHandler() override { return FServer.Handler(); }
    void mainEdgeBrowserNavigationStarting(host::TObject*, host::TNavigationStartingEventArgs&) override {}
    void mainEdgeBrowserNewWindowRequested(host::TObject*, host::TNewWindowRequestedEventArgs& a) override {
        a.ArgsInterface().Handled = true;
    }
    void mainEdgeBrowserWebMessageReceived(host::TObject*, host::TWebMessageReceivedEventArgs&) override {}
    appdata::TDbHandler& DbHandler() override { return FDb; }
    base::TRegistrySettings* RegistrySettings() override { return nullptr; }
    std::string ProjectFileName() const override { return {}; }
    bool ExecuteScriptNoRes(const std::string&) override { return false; }
    std::string UIOrigin() const override { return host::UIOrigin; }
    std::string CompactXML(const std::string& xml) override { return xml; }
    void GetOAuth2Providers(base::TStringList& l) override { l.Clear(); }
    std::string GetOAuth2ProviderIdFromName(const std::string&) override { return {}; }
    appdata::TDbHandler FDb;

private:
    host::TAppPageServices FPages;
    host::TWebRequestServer FServer;
};

// One print: the window loads the document, prints it and closes; the time, or nullopt without a PDF.
std::optional<double> Print(host::TPDFCreatorWnd& window) {
    window.requestURL = std::string(host::UIOrigin) + "/showdocument.php?ID=1&type=PDF";
    const auto t0 = TClock::now();
    window.ShowModal();
    if (window.DestStream.Size() == 0) return std::nullopt;
    return Ms(TClock::now() - t0);
}

void MeasurePrint(const std::filesystem::path& folder) {
    const auto project = folder / "bench.kv";
    test::MakeProjectWithInvoice(project);
    const std::string ui = test::SourcePath("tests/e2e_mainwin/ui").string() + "/";
    base::TManualEventLoop loop;
    loop.SetMainThread(std::this_thread::get_id());
    base::SetEventLoop(&loop);
    base::UIRootFolder = ui;
    {
        TBenchOwner owner(ui);
        db::TDatabaseSettings settings;
        settings.SetSQlite(folder.string(), "bench.kv");
        owner.FDb.SetDatabaseSettings(settings);
        // First prints: each by a new window whose browser starts for it, as the program's first PDF.
        std::vector<double> firstMs, warmMs;
        for (int i = 0; i < kRuns; ++i) {
            host::TPDFCreatorWnd window(owner);
            if (auto ms = Print(window)) firstMs.push_back(*ms);
        }
        host::TPDFCreatorWnd window(owner);
        Print(window);
        for (int i = 0; i < kPrints; ++i)
            if (auto ms = Print(window)) warmMs.push_back(*ms);
        std::printf("first PDF (its browser starts):  median %7.1f ms over %zu prints\n", Median(firstMs),
                    firstMs.size());
        std::printf("one document printed to PDF:     median %7.1f ms over %zu prints (browser running; target <= 100 ms)\n",
                    Median(warmMs), warmMs.size());
        owner.FDb.CloseDatabase();
    }
    base::SetEventLoop(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string program = argc > 1 ? argv[1] : KV_PROGRAM;
    std::printf("load average at start: %s\n", LoadAverage().c_str());
    test::TTempDir dir;
    MeasureStart(program, dir.Path());
    MeasurePrint(dir.Path());
    std::printf("load average at end:   %s\n", LoadAverage().c_str());
    return 0;
}
