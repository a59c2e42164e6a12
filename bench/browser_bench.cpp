// Measures the browser layer: start to first page, the round trip of requests answered by the
// program through the interception against the same requests answered by a plain loopback HTTP
// server, and the memory of the program and of the browser. Prints figures; asserts nothing.

#include "host/browser/edge_browser_wrapper.h"
#include "host/browser/ui_origin.h"
#include "host/browser/web_request_server.h"

#include "base/manual_event_loop.h"
#include "tests/support/loopback_http_server.h"
#include "webview/browser_process.h"
#include "webview/cdp_connection.h"
#include "webview/process_group.h"
#include "webview/user_data_folder.h"
#include "webview/webview_runtime.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using kv::host::TObject;
using json = nlohmann::json;

// Times the browser layer and reads its memory use. main opens a page through the wrapper, with
// page and requests answered from this process, reads the memory figures once the page has loaded,
// and then lets a script in the page time a row of requests. LoopbackRoundTrip runs the same
// script in a second browser, driven by DevTools commands and fed by a loopback server. Both runs
// share one event loop, which has to keep turning while they wait, and both fetch the median by
// polling window.benchResult.
constexpr int kWarmUp = 100;
// With the warm-up the page sends 700 requests in a row. The 600 timed ones are sorted and
// times[300] is taken as the median.
constexpr int kRequests = 600;

// The page's own measurement: kWarmUp GETs, then kRequests GETs one after the other, each timed on
// its own; the median in ms lands in window.benchResult (-1 when a reply was wrong).
const std::string kMeasureScript =
    "window.benchResult = undefined; (async () => { const times = [];"
    " for (let i = 0; i < " + std::to_string(kWarmUp + kRequests) + "; ++i) {"
    "   const t0 = performance.now();"
    "   const text = await new Promise(done => { const x = new XMLHttpRequest(); x.open('GET', 'ping.php?i=' + i);"
    "     x.onload = () => done(x.responseText); x.onerror = () => done(''); x.send(); });"
    "   if (text !== 'pong') { window.benchResult = -1; return; }"
    "   if (i >= " + std::to_string(kWarmUp) + ") times.push(performance.now() - t0); }"
    " times.sort((a, b) => a - b); window.benchResult = times[times.length >> 1]; })(); 0";
// Gives null while the measurement runs, which tells the callers to ask again.
const char* const kResultScript = "window.benchResult === undefined ? null : window.benchResult";

const char* const kPage = "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Bench</title></head>"
                          "<body><h1>Übersicht</h1></body></html>";

// Does next to no work for a request, so that the measured time is that of the way through the
// interception and not of building a reply.
class TBenchPages : public kv::host::IPageServices {
public:
    void ProcessRequest(std::string& Body, const std::string&, const std::string&, const kv::base::TStringList*,
                        kv::base::TStream*, kv::base::TStringList& ResponseHeaders, bool) override {
        ResponseHeaders.Add("Content-Type=text/plain; charset=UTF-8");
        // Together with the changing i in the address this keeps the browser's cache out of the
        // figures.
        ResponseHeaders.Add("Cache-Control=no-store");
        // The script compares the whole reply with this word and gives up with -1 on any other.
        Body = "pong";
    }
    std::string ExpandPageTemplate(const std::vector<std::string>&, const kv::base::TStringList*, const std::string& Page,
                                   const std::string&, int) override {
        return Page;
    }
    std::string GetSellerSetting(const std::string&) override { return std::string(); }
};

// Stands in for a real parent window: it reports itself as off screen, with a fixed area of 800 by
// 600.
class TOffScreenWindow : public kv::host::IBrowserParentWindow {
public:
    bool Showing() const override { return false; }
    bool OffScreen() const override { return true; }
    kv::platform::TRect ClientRect() const override { return {0, 0, 800, 600}; }
};

// Kilobytes of a /proc/<pid>/ file's field ("VmRSS:", "Pss:").
long FieldKb(const std::string& file, const std::string& field) {
    // The field is matched at the start of a line and has to include its colon. stol skips the
    // blanks and stops at the unit, so "VmRSS:   51200 kB" gives 51200.
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    // A missing file or field counts as 0, so a process that ended after the group was listed adds
    // nothing.
    return 0;
}

// Resident and proportional memory of every process in the group, in kilobytes.
std::pair<long, long> GroupMemoryKb(int pgid, int& processes) {
    // The two sums differ by the shared pages: 12 MB shared by three processes adds 36 MB to rss,
    // but 12 MB to pss, where each process carries its third.
    long rss = 0, pss = 0;
    auto members = kv::platform::LivingProcessesOfGroup(pgid);
    processes = static_cast<int>(members.size());
    for (int pid : members) {
        const std::string folder = "/proc/" + std::to_string(pid);
        rss += FieldKb(folder + "/status", "VmRSS:");
        // smaps_rollup holds the kernel's totals over all mappings, so a single line per process
        // is enough.
        pss += FieldKb(folder + "/smaps_rollup", "Pss:");
    }
    return {rss, pss};
}

// The double keeps the fraction: 1500 microseconds give 1.5, where whole milliseconds would give
// 1.
double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The same browser program driven directly (no interception, no message channel): the page and
// its requests come from the loopback server.
double LoopbackRoundTrip(kv::base::TManualEventLoop& loop, int port) {
    namespace pf = kv::platform;
    // The wrapper's browser is still running at this point. Chromium passes a second start on the
    // same profile to the running instance, so this one needs a folder of its own.
    std::filesystem::path folder = pf::UserDataFolders::Create("bench-plain");
    pf::TBrowserProcess process;
    std::string error;
    std::vector<std::string> args = {"--remote-debugging-pipe", "--user-data-dir=" + folder.string(), "--no-first-run",
                                     "--disable-gpu", "--disable-background-networking"};
    // Chromium refuses to start as root with its sandbox on.
    if (::geteuid() == 0) args.push_back("--no-sandbox");
    if (!process.Start(pf::WebViewRuntime::BrowserProgram("", true), args, folder / "browser.log", error)) return -1;
    pf::TCdpConnection cdp(process.CommandFd(), process.ReplyFd());
    process.ReleasePipe();
    std::string session;
    bool loaded = false;
    // Holds the page's median in spite of its name. Negative values stand for failures: -1 for a
    // wrong reply in the page, -3 for a failed evaluation.
    double mean = -2;
    bool measured = false;
    cdp.OnEvent = [&](const json& event) {
        if (event.value("method", "") == "Page.loadEventFired") loaded = true;
    };
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    // The calls are nested because each needs an id from the reply before it: the target gives the
    // targetId, attaching gives the sessionId that addresses the page. Page.enable has to precede
    // the navigation, as the load event is not reported without it.
    cdp.Send("Target.createTarget", {{"url", "about:blank"}}, {}, [&](const json& result, const std::string&) {
        cdp.Send("Target.attachToTarget", {{"targetId", result.value("targetId", "")}, {"flatten", true}}, {},
                 [&](const json& attached, const std::string&) {
                     session = attached.value("sessionId", "");
                     cdp.Send("Page.enable", json::object(), session);
                     cdp.Send("Page.navigate", {{"url", url}}, session);
                 });
    });
    loop.ProcessUntil([&] { return loaded; }, 30s);
    // The expression ends in 0 and not in the promise, so its answer does not wait for the
    // requests; the loop below asks for the result.
    cdp.Send("Runtime.evaluate", {{"expression", kMeasureScript}}, session);
    while (!measured) {
        bool answered = false;
        cdp.Send("Runtime.evaluate", {{"expression", kResultScript}, {"returnByValue", true}}, session,
                 [&](const json& result, const std::string& error) {
                     answered = true;
                     // A null value is no number and leads to another poll. An error becomes -3,
                     // which is a number and so ends the loop.
                     const json value = error.empty() ? result["result"].value("value", json()) : json(-3.0);
                     if (value.is_number()) {
                         mean = value.get<double>();
                         measured = true;
                     }
                 });
        loop.ProcessUntil([&] { return answered; }, 60s);
        if (!measured) std::this_thread::sleep_for(50ms);
    }
    // The browser is first asked to close and given time, then killed. The folder goes last, since
    // a living browser still writes to its profile.
    cdp.Send("Browser.close", json::object());
    process.WaitForExit(2000);
    process.Kill();
    pf::UserDataFolders::Remove(folder);
    return mean;
}

}  // namespace

int main() {
    kv::base::TManualEventLoop loop;
    // The loop is a local of main, so the registration is taken back before main ends normally.
    kv::base::SetEventLoop(&loop);
    loop.SetMainThread(std::this_thread::get_id());

    std::filesystem::path ui = kv::platform::UserDataFolders::Create("bench-ui");
    // The temporary stream closes at the end of this statement, so the page is fully written
    // before the browser asks for it.
    std::ofstream(ui / "index.html") << kPage;
    TBenchPages pages;
    kv::host::TWebRequestServer server(ui, pages);
    TOffScreenWindow window;

    std::printf("Browser layer benchmark (%d requests per measurement after %d to warm up)\n", kRequests, kWarmUp);
    // The clock starts before the wrapper is built, so its construction counts towards the first
    // figure.
    auto start = std::chrono::steady_clock::now();
    auto browser = std::make_unique<kv::host::TEdgeBrowserWrapper>();
    browser->SetParent(&window);
    // Set before Navigate, so that the handler is in place for the very first request.
    browser->SetOnWebRequest(server.Handler());
    bool loaded = false;
    // A failed navigation leaves loaded false, so the wait below then runs into its 60 seconds.
    browser->OnNavigationCompleted = [&](TObject*, bool success, std::int32_t, std::uint64_t) { loaded = success; };
    browser->Navigate(std::string(kv::host::UIOrigin) + "/index.html");
    if (!loop.ProcessUntil([&] { return loaded; }, 60s)) {
        std::printf("the page did not load\n");
        return 1;
    }
    std::printf("browser start to first page loaded: %.1f ms\n", Milliseconds(std::chrono::steady_clock::now() - start));

    int processes = 0;
    // The browser's process id serves as the group id here, which requires the browser to lead its
    // own group. Both memory readings come before the request run, so they show the state after
    // one page load.
    auto [groupRss, groupPss] = GroupMemoryKb(static_cast<int>(browser->BrowserProcessID()), processes);
    long hostRss = FieldKb("/proc/self/status", "VmRSS:");

    browser->ExecuteScript(kMeasureScript, true);
    // The poll's null arrives as the text "null". The condition that is never true makes
    // ProcessUntil run the loop for 50 ms between two polls.
    std::string intercepted;
    while ((intercepted = browser->ExecuteScript(kResultScript, true)) == "null") loop.ProcessUntil([] { return false; }, 50ms);
    // Offers the same page and the same "pong" as the intercepted run. The page sits at "/", so
    // the script's relative ping.php leads to the second entry.
    kv::test::TLoopbackHttpServer loopback({{"/", {"text/html; charset=utf-8", kPage}},
                                            {"/ping.php", {"text/plain; charset=UTF-8", "pong"}}});
    double plain = LoopbackRoundTrip(loop, loopback.Port());
    double viaHost = std::atof(intercepted.c_str());
    std::printf("median XHR round trip through the interception: %.3f ms\n", viaHost);
    std::printf("median XHR round trip from a loopback HTTP server: %.3f ms\n", plain);
    // A failed loopback run has a negative figure and gets no ratio.
    if (plain > 0) std::printf("ratio of the medians, interception / loopback: %.2f (target at most 1.5)\n", viaHost / plain);
    // The figures are in kilobytes, so 40960 prints as 40.0 MB.
    std::printf("resident memory of the host process: %.1f MB (target under 40 MB)\n", hostRss / 1024.0);
    std::printf("browser process group: %d processes, resident %.1f MB summed (shared pages counted in each), "
                "proportional %.1f MB (target under 300 MB)\n",
                processes, groupRss / 1024.0, groupPss / 1024.0);

    // Ends the browser while the window, the server and the event loop it was given still exist,
    // and before its pages are removed.
    browser.reset();
    kv::platform::UserDataFolders::Remove(ui);
    kv::base::SetEventLoop(nullptr);
    return 0;
}
