// Measures the program as a user meets it: the time from starting kv to its dashboard shown (the
// window carries the program's caption once the page has loaded), the time a project switch takes
// until the new project's dashboard is shown, the time to print one document
// to PDF once the off-screen window is up, and the program's own resident memory with the dashboard
// shown (the browser's processes not counted). Medians of several runs; prints figures, asserts
// nothing.

#include "appdata/app_services.h"
#include "appdata/db_handler.h"
#include "base/manual_event_loop.h"
#include "base/shared_records.h"
#include "host/browser/app_page_services.h"
#include "host/windows/browser_window_owner.h"
#include "host/windows/pdf_creator_window.h"
#include "host/browser/ui_origin.h"
#include "host/browser/web_request_server.h"
#include "tests/e2e_mainwin/mainwin_fixture.h"
#include "tests/support/x_session.h"

#include <xcb/xcb.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

using namespace kv;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr int kPrints = 10;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double Ms(TClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
}

// The top-level window whose title starts with prefix; 0 while there is none.
xcb_window_t WindowWithTitle(xcb_connection_t* c, const std::string& prefix) {
    auto atom = [&](const char* name) { return Atom(c, name); };
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* list = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024), nullptr);
    xcb_window_t found = 0;
    if (list) {
        auto* windows = static_cast<xcb_window_t*>(xcb_get_property_value(list));
        for (int i = 0; i < xcb_get_property_value_length(list) / 4 && !found; ++i) {
            auto* name = xcb_get_property_reply(
                c, xcb_get_property(c, 0, windows[i], atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 1024),
                nullptr);
            if (name && std::string(static_cast<char*>(xcb_get_property_value(name)),
                                    xcb_get_property_value_length(name))
                            .starts_with(prefix))
                found = windows[i];
            std::free(name);
        }
    }
    std::free(list);
    return found;
}

long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return -1;
}

// Starts kv on the virtual screen with the bench's settings and data folders, with a project file
// when one is given.
pid_t StartKv(const std::string& program, const std::string& display, const std::filesystem::path& home,
              const std::string& project) {
    pid_t pid = ::fork();
    if (pid == 0) {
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

void MeasureStart(const std::string& program, const std::filesystem::path& home) {
    test::TXSession x;
    if (x.Display().empty()) {
        std::printf("start to dashboard: no Xvfb\n");
        return;
    }
    xcb_connection_t* c = xcb_connect(x.Display().c_str(), nullptr);
    std::vector<double> startMs, memoryMiB, switchMs;
    const std::filesystem::path other = home / "zweites.kv";
    test::MakeProjectWithInvoice(other);
    for (int run = 0; run < kRuns; ++run) {
        const auto t0 = TClock::now();
        pid_t pid = StartKv(program, x.Display(), home, "");
        xcb_window_t shown = 0;
        while (TClock::now() - t0 < 120s && !(shown = WindowWithTitle(c, "Kalvora 1.21 [")))
            std::this_thread::sleep_for(5ms);
        if (shown) {
            startMs.push_back(Ms(TClock::now() - t0));
            std::this_thread::sleep_for(1500ms);  // the off-screen windows are made after the first page
            memoryMiB.push_back(ResidentKiB(pid) / 1024.0);
            // A second start hands the other project over; the window names it with its dashboard.
            const std::filesystem::path target = WindowWithTitle(c, "Kalvora 1.21 [" + other.string() + "]")
                                                     ? home / "data" / "Kalvora" / "kalvora.kv"
                                                     : other;
            const auto s0 = TClock::now();
            pid_t second = StartKv(program, x.Display(), home, target.string());
            while (TClock::now() - s0 < 120s && !WindowWithTitle(c, "Kalvora 1.21 [" + target.string() + "]"))
                std::this_thread::sleep_for(5ms);
            if (WindowWithTitle(c, "Kalvora 1.21 [" + target.string() + "]")) switchMs.push_back(Ms(TClock::now() - s0));
            ::waitpid(second, nullptr, 0);
        }
        // Closed as the user closes it, so the program ends its browsers itself.
        xcb_client_message_event_t close{};
        close.response_type = XCB_CLIENT_MESSAGE;
        close.format = 32;
        close.window = shown;
        close.type = Atom(c, "_NET_CLOSE_WINDOW");
        close.data.data32[1] = 2;
        xcb_send_event(c, 0, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&close));
        xcb_flush(c);
        for (int i = 0; i < 600 && ::waitpid(pid, nullptr, WNOHANG) != pid; ++i)
            std::this_thread::sleep_for(50ms);
        if (::kill(pid, 0) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    xcb_disconnect(c);
    std::printf("start to dashboard shown:      median %7.1f ms over %zu runs (target <= 1000 ms)\n",
                Median(startMs), startMs.size());
    std::printf("resident memory of kv:         median %7.1f MiB (target <= 40 MB)\n", Median(memoryMiB));
    std::printf("project switch to its dashboard: median %7.1f ms over %zu of %d switches (a second start hands the file over)\n",
                Median(switchMs), switchMs.size(), static_cast<int>(startMs.size()));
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
        host::TPDFCreatorWnd window(owner);
        window.requestURL = std::string(host::UIOrigin) + "/init.php";
        window.Show();
        loop.ProcessUntil([&] { return !window.Visible(); }, 120s);
        std::vector<double> printMs;
        for (int i = 0; i < kPrints; ++i) {
            window.requestURL = std::string(host::UIOrigin) + "/showdocument.php?ID=1&type=PDF";
            const auto t0 = TClock::now();
            window.ShowModal();
            if (window.DestStream.Size() > 0) printMs.push_back(Ms(TClock::now() - t0));
        }
        std::printf("one document printed to PDF:   median %7.1f ms over %zu prints (target <= 100 ms)\n",
                    Median(printMs), printMs.size());
        owner.FDb.CloseDatabase();
    }
    base::SetEventLoop(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 1 ? argv[1] : KV_PROGRAM;
    test::TTempDir dir;
    MeasureStart(program, dir.Path());
    MeasurePrint(dir.Path());
    return 0;
}
