// A pop-up opened from the program window's page, on the laid-out UI folder (kv_web) in a real
// Chromium on a virtual screen with a window manager: the program opens the window the page asks
// for, and the page's browser makes none of its own that the window manager would list, not even for
// a moment. The window manager's list is read on every change it reports.

#include "host/main_window/main_window.h"
#include "host/windows/popup_windows.h"
#include "host/windows/x11_windows.h"
#include "tests/e2e_mainwin/mainwin_fixture.h"
#include "tests/e2e_mainwin/program_session.h"
#include "tests/e2e_mainwin/qt_suite_screen.h"
#include "tests/e2e_mainwin/steps_during_modal.h"
#include "tests/einvoice/einvoice_fixture.h"
#include "webview/webview_environment.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kv::host {
namespace {

using kv::test::Pump;

// Every window the window manager takes into its care while the watch runs, in their order, through
// a connection of the test's own on a thread of its own: each window that comes into the window
// manager's client list, read anew on each change it reports, and each window it puts into a frame
// of its own (one taken and let go again between two reads of the list counts too). Nothing is
// sampled.
class TManagedWindows {
public:
    explicit TManagedWindows(const std::string& display) {
        FConnection = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(FConnection)) return;
        const xcb_setup_t* setup = xcb_get_setup(FConnection);
        FRoot = xcb_setup_roots_iterator(setup).data->root;
        FClientMask = setup->resource_id_mask;
        FClientList = InternAtom(FConnection, "_NET_CLIENT_LIST");
        FNetWmName = InternAtom(FConnection, "_NET_WM_NAME");
        const std::vector<std::uint32_t> check =
            CardinalProperty(FConnection, FRoot, InternAtom(FConnection, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
        if (!check.empty()) FWindowManager = Client(check.front());
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(FConnection, FRoot, XCB_CW_EVENT_MASK, &mask);
        ReadList();
        FStop = ::eventfd(0, EFD_CLOEXEC);
        FThread = std::thread([this] { Run(); });
    }
    ~TManagedWindows() {
        if (FThread.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(FStop, &one, sizeof one);
            FThread.join();
        }
        if (FStop >= 0) ::close(FStop);
        xcb_disconnect(FConnection);
    }
    TManagedWindows(const TManagedWindows&) = delete;
    TManagedWindows& operator=(const TManagedWindows&) = delete;

    // Whether the watch follows a window manager's list.
    bool Watching() const { return FThread.joinable() && FWindowManager != 0; }
    struct TTaken {
        xcb_window_t Window;
        std::string Title;  // as it was when the window was taken
    };
    // The windows taken so far.
    std::vector<TTaken> Taken() {
        std::lock_guard lock(FMutex);
        return FTaken;
    }
    // The X client that made the window (the base of its resource ids): windows of one connection share it.
    std::uint32_t Client(xcb_window_t window) const { return window & ~FClientMask; }

private:
    void Run() {
        pollfd watched[2] = {{xcb_get_file_descriptor(FConnection), POLLIN, 0}, {FStop, POLLIN, 0}};
        while (!xcb_connection_has_error(FConnection)) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(FConnection)) {
                Handle(event);
                std::free(event);
            }
            if (::poll(watched, 2, -1) < 0 || watched[1].revents != 0) return;
        }
    }
    void Handle(xcb_generic_event_t* event) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto* changed = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (changed->window == FRoot && changed->atom == FClientList) ReadList();
        } else if (type == XCB_REPARENT_NOTIFY) {
            // A window leaves the screen's top level for a frame the window manager made.
            const auto* reparented = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            if (reparented->event == FRoot && reparented->parent != FRoot && Client(reparented->parent) == FWindowManager &&
                FListed.insert(reparented->window).second)
                Add(reparented->window);
        }
    }
    // A window counts as taken when it comes into the list, not for as long as it stays there.
    void ReadList() {
        const std::vector<std::uint32_t> list = CardinalProperty(FConnection, FRoot, FClientList, XCB_ATOM_WINDOW);
        for (std::uint32_t window : list)
            if (!FListed.count(window)) Add(window);
        FListed = std::set<xcb_window_t>(list.begin(), list.end());
    }
    void Add(xcb_window_t window) {
        std::string title;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            FConnection, xcb_get_property(FConnection, 0, window, FNetWmName, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        if (reply) title.assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        std::free(reply);
        std::lock_guard lock(FMutex);
        FTaken.push_back({window, title});
    }

    xcb_connection_t* FConnection = nullptr;
    xcb_window_t FRoot = 0;
    std::uint32_t FClientMask = 0;
    std::uint32_t FWindowManager = 0;
    xcb_atom_t FClientList = 0, FNetWmName = 0;
    int FStop = -1;
    std::thread FThread;
    std::set<xcb_window_t> FListed;  // as the last read of the list and the frames since give it
    std::mutex FMutex;
    std::vector<TTaken> FTaken;
};

class NewWindow : public kv::test::TScreenSuite {
protected:
    void SetUp() override {
        ASSERT_FALSE(FQt->Display().empty()) << "no virtual screen (its error output says why)";
        FEnvironment = kv::test::UseUserFoldersIn(FDir.Path(), true);
        FProject = (FDir / "firma.kv").string();
        kv::test::CreateEInvoiceFixture(FProject);
        kv::test::RememberRecentProject(FProject);
        FScreen = std::make_unique<kv::test::TScreen>(FQt->Display());
    }
    void TearDown() override {
        FMain.reset();
        FScreen.reset();
        FEnvironment.reset();
    }

    void Start() {
        TMainOptions options;
        options.UIRootFolder = std::string(KV_WEB_FOLDER) + "/";
        FMain = std::make_unique<TMain>(options);
        ASSERT_TRUE(FMain->FormShow());
        ASSERT_TRUE(kv::test::WaitForDashboard(*FMain)) << FMain->mainEdgeBrowser().LocationURL();
        ASSERT_TRUE(Pump([&] { return FMain->EditWindow() != nullptr; }));
    }
    std::string Script(const std::string& javaScript) { return FMain->mainEdgeBrowser().ExecuteScript(javaScript, true); }
    bool WaitForPage(const std::string& path, const std::string& readyExpression) {
        return Pump([&] {
            return FMain->mainEdgeBrowser().LocationURL().find(path) != std::string::npos &&
                   Script("document.readyState === 'complete' && typeof jQuery === 'function' && jQuery.active === 0 && (" +
                          readyExpression + ")") == "true";
        });
    }
    void Click(const std::string& selector) {
        ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), selector)) << selector << " is not on the page";
    }
    TPopupBrowserWindow* ShownEditWindow() {
        TPopupBrowserWindow* edit = FMain->EditWindow();
        return edit && edit->Visible() ? edit : nullptr;
    }
    // The program's window that holds the browser's window of that process; 0 while none holds it.
    xcb_window_t FrameOf(pid_t browser) {
        const xcb_window_t frame = FindClientWindowOfProcess(browser);
        return frame != 0 && FScreen->HeldWindow(frame) != 0 ? frame : 0;
    }

    kv::test::TTempDir FDir;
    std::unique_ptr<kv::test::TScopedEnvironment> FEnvironment;
    std::unique_ptr<TMain> FMain;
    std::unique_ptr<kv::test::TScreen> FScreen;
    std::string FProject;
};

// Twenty times "Neuer Kunde" of "+ Neue Rechnung", clicked as a person clicks it, and the pop-up
// closed with its X: each time the buyer's form shows in a window of the program's, and the window
// manager never lists a window of the program window's browser besides the program window.
TEST_F(NewWindow, APopUpOfThePageListsNoWindowOfABrowsersOwn) {
    Start();
    const pid_t mainBrowser = FMain->mainEdgeBrowser().EnvironmentInterface()->BrowserProcessId();
    const xcb_window_t programWindow = FrameOf(mainBrowser);
    ASSERT_NE(programWindow, 0u);
    Click("nav.sidebar a.new");
    ASSERT_TRUE(WaitForPage("/new.php", "$('#newBuyer').is(':visible')"))
        << FMain->mainEdgeBrowser().LocationURL() << " " << Script("document.body ? document.body.innerText : ''");

    TManagedWindows managed(FQt->Display());
    ASSERT_TRUE(managed.Watching());
    const std::uint32_t mainBrowsersClient = managed.Client(FScreen->HeldWindow(programWindow));
    for (int opening = 1; opening <= 20; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        const std::size_t before = managed.Taken().size();
        xcb_window_t frame = 0;
        kv::test::TStepsDuringModal steps(
            [&] { return ShownEditWindow(); },
            {{[&] {
                  TPopupBrowserWindow* edit = ShownEditWindow();
                  if (!edit || !edit->Browser().WebViewCreated()) return false;
                  frame = FrameOf(static_cast<pid_t>(edit->Browser().BrowserProcessID()));
                  return frame != 0 && edit->Browser().ExecuteScript(
                                           "String(document.readyState === 'complete' && "
                                           "location.pathname.endsWith('/buyeredit.php') && !!document.getElementById('BuyerName'))",
                                           true) == "true";
              },
              [&] { EXPECT_TRUE(RequestWindowClose(frame)); }}});
        Click("#newBuyer");
        ASSERT_TRUE(Pump([&] { return steps.Done() && !ShownEditWindow(); })) << "steps done: " << steps.StepsDone();
        ASSERT_TRUE(WaitForPage("/new.php", "$('#newBuyer').is(':visible')"));

        const std::vector<TManagedWindows::TTaken> taken = managed.Taken();
        bool frameTaken = false;
        for (std::size_t i = before; i < taken.size(); ++i) {
            frameTaken = frameTaken || taken[i].Window == frame;
            EXPECT_NE(managed.Client(taken[i].Window), mainBrowsersClient)
                << "the program window's browser showed a window of its own: \"" << taken[i].Title << "\"";
        }
        // The watch saw the window manager take the pop-up's frame.
        EXPECT_TRUE(frameTaken) << "the pop-up's frame was never listed";
    }
}

}  // namespace
}  // namespace kv::host
