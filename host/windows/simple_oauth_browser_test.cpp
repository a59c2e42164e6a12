// The OAuth2 sign-in in the program's own browser window: a real Chromium window on a virtual
// screen, the OAuth2 test provider on loopback, and the sign-in flow of the OAuth2 manager.
#include "host/windows/simple_oauth_browser.h"

#include "host/windows/modal_window_stand.h"
#include "host/windows/signin_command_bar.h"
#include "host/windows/url_history.h"
#include "host/windows/x11_windows.h"

#include "base/message_box.h"
#include "base/shell_execute.h"
#include "base/ui/qt_event_loop.h"
#include "oauth_net/oauth2/oauth2_manager.h"
#include "oauth_net/oauth2/oauth2_secret_store.h"
#include "oauth_net/oauth2/oauth2_signin_window.h"
#include "tests/support/environment.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/oauth2_mock_provider.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_limit.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFileDialog>
#include <QMouseEvent>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QTimer>
#include <nlohmann/json.hpp>

#include <unistd.h>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kv::host {
namespace {

using kv::net::TSASLOAuthDM;

constexpr char kAccount[] = "anna@example.org";

// A running direct child of this test process by its process name ("chromium": the visible browser
// the window started); 0 when none runs, an ended one counts as gone.
pid_t ChildProcess(const std::string& name) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid() && state != 'Z' && line.substr(open + 1, close - open - 1) == name)
            return static_cast<pid_t>(std::stoi(line.substr(0, open)));
    }
    return 0;
}


using nlohmann::json;

// Lets the program and its browser work until done holds; false when the wait limit passed first.
bool Pump(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + kv::test::WaitLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The caption the window manager shows for the window.
std::string WindowCaption(TSimpleOAuthBrowser& window) {
    auto* environment = window.EdgeBrowser().EnvironmentInterface();
    const std::uint32_t id = environment ? FindClientWindowOfProcess(environment->BrowserProcessId()) : 0;
    if (id == 0) return std::string();
    FILE* pipe = popen(("xdotool getwindowname " + std::to_string(id) + " 2>/dev/null").c_str(), "r");
    std::string caption;
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) caption += buffer;
    if (pipe) pclose(pipe);
    if (!caption.empty() && caption.back() == '\n') caption.pop_back();
    return caption;
}

// The person in front of the sign-in window: reads its command bar and uses it with the browser's
// own input events (mouse and keys), as a person's hands give them.
class TBarUser {
public:
    explicit TBarUser(TSimpleOAuthBrowser& window) : FWindow(window) {}

    // What the bar shows: its buttons (command, text, hint, enabled), status, address and address
    // list, with the page's own address; null while the page has no bar yet.
    json Bar() {
        return InBar(R"JS((() => {
          const view = globalThis.kvSignInBarView;
          if (!view || !view.root.host.isConnected) return null;
          const root = view.root;
          return { buttons: [...root.querySelectorAll('button')].map(b => [b.dataset.command, b.textContent, b.title, !b.disabled]),
                   status: root.querySelector('.status').textContent, address: root.querySelector('.address').value,
                   history: [...root.querySelectorAll('option')].map(o => o.value), location: location.href };
        })())JS");
    }
    bool Enabled(const std::string& command) {
        const json bar = Bar();
        if (!bar.is_object()) return false;
        for (const json& button : bar["buttons"])
            if (button[0] == command) return button[3].get<bool>();
        return false;
    }
    // A click on the middle of the bar's element, when nothing lies over it.
    bool Click(const std::string& selector) {
        const json point = InBar("(() => { const root = globalThis.kvSignInBarView.root;"
                                 " const e = root.querySelector(" + json(selector).dump() + ");"
                                 " const r = e.getBoundingClientRect(), x = r.left + r.width / 2, y = r.top + r.height / 2;"
                                 " return root.elementFromPoint(x, y) === e ? [x, y] : null; })()");
        if (!point.is_array()) return false;
        for (const char* type : {"mouseMoved", "mousePressed", "mouseReleased"})
            Call("Input.dispatchMouseEvent", {{"type", type}, {"x", point[0]}, {"y", point[1]},
                                              {"button", "left"}, {"clickCount", 1}});
        return true;
    }
    bool ClickCommand(const std::string& command) { return Click("[data-command=" + command + "]"); }
    void Key(const std::string& key, int keyCode, const std::string& text = {}, json commands = json::array()) {
        Call("Input.dispatchKeyEvent", {{"type", text.empty() ? "rawKeyDown" : "keyDown"}, {"key", key}, {"code", key},
                                        {"windowsVirtualKeyCode", keyCode}, {"text", text}, {"commands", commands}});
        Call("Input.dispatchKeyEvent", {{"type", "keyUp"}, {"key", key}, {"code", key}, {"windowsVirtualKeyCode", keyCode}});
    }
    // Into the address field: the old text selected and typed over, then Enter.
    bool TypeAddress(const std::string& text) {
        if (!Click(".address")) return false;
        Key("KeyA", 65, {}, json::array({"selectAll"}));
        Call("Input.insertText", {{"text", text}});
        Key("Enter", 13, "\r");
        return true;
    }
    // Into the address field as a person writes: the old text selected and written over, the last
    // letter (a to z) with its key; returns what the field holds then.
    std::string WriteAddress(const std::string& text) {
        if (!Click(".address")) return {};
        Key("KeyA", 65, {}, json::array({"selectAll"}));
        Call("Input.insertText", {{"text", text.substr(0, text.size() - 1)}});
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));
        Key(std::string("Key") + letter, letter, std::string(1, text.back()));
        const json bar = Bar();
        return bar.is_object() ? bar["address"].get<std::string>() : std::string();
    }
    // Runs a script in the page's own world.
    std::string Page(const std::string& script) { return FWindow.EdgeBrowser().ExecuteScript(script, true); }
    std::string Location() {
        const json bar = Bar();
        return bar.is_object() ? bar["location"].get<std::string>() : std::string();
    }

    json Call(const std::string& method, const json& params) {
        auto* view = FWindow.EdgeBrowser().DefaultInterface();
        if (view == nullptr) return json::object();
        auto answer = std::make_shared<std::optional<json>>();
        view->CallDevToolsProtocolMethod(method, params.dump(), [answer](HRESULT result, const std::string& text) {
            *answer = result >= 0 ? json::parse(text, nullptr, false) : json::object();
        });
        Pump([&] { return answer->has_value(); });
        return answer->value_or(json::object());
    }

    // Runs a script in the bar's world.
    json InBar(const std::string& expression) {
        const json tree = Call("Page.getFrameTree", json::object());
        if (!tree.contains("frameTree")) return nullptr;
        // The bar's script world by its name: the same world the bar runs in.
        const json world = Call("Page.createIsolatedWorld", {{"frameId", tree["frameTree"]["frame"]["id"]},
                                                             {"worldName", TSignInCommandBar::WorldName}});
        if (!world.contains("executionContextId")) return nullptr;
        const json value = Call("Runtime.evaluate", {{"expression", expression},
                                                     {"contextId", world["executionContextId"]},
                                                     {"returnByValue", true}});
        return value.contains("result") ? value["result"].value("value", json()) : json();
    }

private:
    TSimpleOAuthBrowser& FWindow;
};

class SignInWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        FX = new kv::test::TXSession();
        FEnvironment =
            new kv::test::TScopedEnvironment({{"DISPLAY", FX->Display()}, {"QT_QPA_PLATFORM", "xcb"}});
        static int argc = 1;
        static char name[] = "kv_host_test";
        static char* argv[] = {name, nullptr};
        FApp = new QApplication(argc, argv);
        FApp->setQuitOnLastWindowClosed(false);
        FLoop = new kv::base::TQtEventLoop();
    }
    static void TearDownTestSuite() {
        delete FLoop;
        delete FApp;
        delete FEnvironment;
        delete FX;
    }

    void SetUp() override {
        ASSERT_FALSE(FX->Display().empty()) << "no virtual screen (its error output says why)";
        kv::net::SetSecretStore(std::make_shared<kv::net::TSecretFileStore>(FDir / "secrets.json"));
        InstallOAuth2SignInWindow();
        // The default browser must never be asked: the sign-in runs in the window.
        kv::base::SetDocumentOpener("/bin/false");
        kv::base::SetMsgBoxPresenter([this](const kv::base::TMsgBoxRequest& request) {
            FMessages.push_back(request.PlainText);
            return kv::base::idOK;
        });
    }
    void TearDown() override {
        kv::net::SetOAuth2SignInWindow(nullptr);
        kv::net::SetSecretStore(nullptr);
        kv::base::SetDocumentOpener("xdg-open");
        kv::base::SetMsgBoxPresenter(nullptr);
    }

    // An app of the test provider that signs in in the embedded window; its redirect goes to the
    // loopback server FRedirect, which would see any request the browser made there.
    kv::net::TOAuth2AppID AddApp(const std::string& clientId, const std::string& authorizationPath,
                                 const std::string& extraParams) {
        nlohmann::json app{{"AppAuthName", "Testanbieter " + clientId + authorizationPath},
                           {"AuthorizationEndpoint", FMock.URL(authorizationPath)},
                           {"AccessTokenEndpoint", FMock.URL("/token")},
                           {"GetUserEMailEndPoint", FMock.URL("/userinfo")},
                           {"AppAccessData_ClientID", clientId},
                           {"AppAccessData_ClientSecret", "geheim"},
                           {"Scopes", "openid email"},
                           {"InternalBrowserSupport", true},
                           {"redirect_url", "http://127.0.0.1"},
                           {"redirect_port", FRedirect.Port()},
                           {"AdditionalAuthorizationURLParams", extraParams}};
        TSASLOAuthDM manager(true, FArea);
        kv::net::TOAuth2App* added = manager.AddOAuth2Provider(app.dump());
        if (added == nullptr) throw std::runtime_error("app not added");
        return added->ProviderInfo.ID;
    }

    static kv::test::TXSession* FX;
    static kv::test::TScopedEnvironment* FEnvironment;
    static QApplication* FApp;
    static kv::base::TQtEventLoop* FLoop;
    kv::test::TTempDir FDir;
    kv::test::TOAuth2MockProvider FMock;
    kv::test::TLoopbackHttpServer FRedirect{std::map<std::string, kv::test::TLoopbackHttpServer::TPage>{}};
    std::string FArea = "Software\\Harnwick Software\\OAuth2Test\\" + kv::net::NewOAuth2AppID();
    std::vector<std::string> FMessages;

    // Shows the window on the provider's page at path and lets user act once the page's bar is
    // there; the window is closed afterwards if the user left it open. Returns the window's result.
    std::string ShowWindowFor(const std::string& path, const std::function<void(TSimpleOAuthBrowser&)>& user) {
        TSimpleOAuthBrowser window(true, {FMock.URL("")});
        window.CheckForURL = FRedirect.Origin();
        window.URLToNavigate = FMock.URL(path);
        // The user starts once the page is there, inside the window's own wait.
        QTimer start;
        bool started = false;
        QObject::connect(&start, &QTimer::timeout, [&] {
            if (started || window.EdgeBrowser().LocationURL().find(path) == std::string::npos) return;
            started = true;
            user(window);
            if (window.Showing()) window.Close();
        });
        start.start(100);
        window.ShowModal();
        EXPECT_TRUE(started) << "the window closed before its page was there";
        return window.ResultURL;
    }
};

kv::test::TXSession* SignInWindow::FX = nullptr;
kv::test::TScopedEnvironment* SignInWindow::FEnvironment = nullptr;
QApplication* SignInWindow::FApp = nullptr;
kv::base::TQtEventLoop* SignInWindow::FLoop = nullptr;

TEST_F(SignInWindow, SignsInWithATokenAndReachesNoOutsideOriginButTheProviders) {
    // The sign-in page first tries to reach another origin in every way a page can, then goes on.
    kv::test::TLoopbackHttpServer elsewhere({{"/image", {"image/gif", "GIF89a"}}});
    const kv::net::TOAuth2AppID id = AddApp("kalvora-test", "/login", "probe=" + elsewhere.Origin());
    std::vector<std::string> log;
    TSASLOAuthDM manager(true, FArea);
    manager.SetOnLog([&](const std::string& text) { log.push_back(text); });
    ASSERT_TRUE(manager.SetOAuth2Provider(id));
    ASSERT_TRUE(manager.DoAuthentication(kAccount)) << manager.LastOAuth2Error_description();

    EXPECT_FALSE(manager.GetCurrentAccessToken(kAccount).empty());
    EXPECT_EQ(manager.GetSavedClientEMailAddressesForApp(manager.ProviderInfo().AppAuthName),
              std::vector<std::string>{kAccount});
    EXPECT_EQ(FMock.Calls("authorization_code"), 1);  // the provider checked the PKCE verifier
    EXPECT_NE(std::find(log.begin(), log.end(), "Authenticated via OAUTH2 browser change code to token"),
              log.end());
    EXPECT_TRUE(elsewhere.Requests().empty()) << elsewhere.Requests().front();
    EXPECT_TRUE(FRedirect.Requests().empty()) << "the browser went to the redirect address";
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
    EXPECT_EQ(ChildProcess("chromium"), 0) << "the window's browser outlived the sign-in";
}

TEST_F(SignInWindow, RedirectsWithoutAUsableCodeAreRefused) {
    struct TCase {
        const char* ClientId;
        const char* Message;
    } cases[] = {
        {"wrong-state", "OAUTH2 Authentication failed, state parameter incorrect."},
        {"no-state", "OAUTH2 Authentication failed no state parameter."},
        {"denied", "OAUTH2 Authentication failed access_denied Zugriff verweigert"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.ClientId);
        FMessages.clear();
        const kv::net::TOAuth2AppID id = AddApp(c.ClientId, "/authorize", "");
        TSASLOAuthDM manager(true, FArea);
        ASSERT_TRUE(manager.SetOAuth2Provider(id));
        EXPECT_FALSE(manager.DoAuthentication(kAccount));
        EXPECT_EQ(FMessages, std::vector<std::string>{c.Message});
        EXPECT_TRUE(manager.GetSavedTokensForApp(manager.ProviderInfo().AppAuthName).empty());
    }
    EXPECT_EQ(FMock.Calls("authorization_code"), 0) << "a refused redirect's code was exchanged";
    EXPECT_TRUE(FRedirect.Requests().empty());
}

TEST_F(SignInWindow, ClosingTheWindowCancelsTheSignIn) {
    const kv::net::TOAuth2AppID id = AddApp("kalvora-test", "/login", "stay=1");
    std::vector<std::string> log;
    TSASLOAuthDM manager(true, FArea);
    manager.SetOnLog([&](const std::string& text) { log.push_back(text); });
    ASSERT_TRUE(manager.SetOAuth2Provider(id));
    // The user closes the window once the sign-in page is there and its "remember me" box hidden.
    QTimer user;
    bool closed = false;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (closed || FMock.Calls("remember_me_hidden") == 0) return;
        const pid_t browser = ChildProcess("chromium");
        const std::uint32_t window = browser != 0 ? FindClientWindowOfProcess(browser) : 0;
        if (window != 0) closed = RequestWindowClose(window);
    });
    user.start(200);

    EXPECT_FALSE(manager.DoAuthentication(kAccount));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(FMessages.empty()) << "a closed window is no error to report: " << FMessages.front();
    EXPECT_NE(std::find(log.begin(), log.end(), "OAUTH2 Authentication failed"), log.end());
    EXPECT_EQ(FMock.Calls("authorization_code"), 0);
    EXPECT_TRUE(manager.GetSavedTokensForApp(manager.ProviderInfo().AppAuthName).empty());
}

TEST_F(SignInWindow, CommandBarGoesOnlyWithinTheSignInOriginsAndEscClosesTheWindow) {
    kv::test::TLoopbackHttpServer elsewhere({{"/", {"text/html", "<title>Anderswo</title>"}}});
    const std::string second = FMock.URL("/login?stay=1&seite=2");
    std::string first;
    bool closedByEsc = false;
    const std::string result = ShowWindowFor("/login?stay=1", [&](TSimpleOAuthBrowser& window) {
        TBarUser user(window);
        ASSERT_TRUE(Pump([&] { return user.Bar().is_object() && user.Enabled("refresh"); })) << user.Bar().dump();
        json bar = user.Bar();
        first = bar["location"];
        EXPECT_EQ(bar["buttons"], json::parse(R"([
            ["close", "Schließen", "Schließt dieses Fenster", true], ["back", "Zurück", "Seite zurück", false],
            ["forward", "Vorwärts", "Seite vorwärts", false], ["stop", "Abbrechen", "Abbrechen", false],
            ["refresh", "Aktualisieren", "Aktualisieren", true], ["print", "Drucken", "Drucken", true],
            ["pdf", "Als PDF-Datei speichern...", "Als PDF-Datei speichern...", true]])"))
            << "nothing to go back to: the window's start page is no page of the sign-in";
        EXPECT_EQ(bar["status"], "");
        EXPECT_EQ(bar["address"], first);
        EXPECT_NE(first.find("vo_random="), std::string::npos);
        EXPECT_TRUE(Pump([&] { return WindowCaption(window) == "Versuche beendet - Kalvora - Browser"; }))
            << WindowCaption(window);

        // Addresses of other origins, also one written without "http://", lead nowhere.
        for (const std::string& typed : {elsewhere.Origin() + "/", std::string("www.example.org"), std::string("ftp://127.0.0.1/")}) {
            ASSERT_TRUE(user.TypeAddress(typed));
            ASSERT_TRUE(user.TypeAddress(second)) << "typed after " << typed;
            ASSERT_TRUE(Pump([&] { return user.Location() == second && user.Enabled("back"); }))
                << typed << "\n" << user.Bar().dump();
            ASSERT_TRUE(user.ClickCommand("back"));
            // The next address is typed once the page has come in whole, as the bar shows it: while
            // a page is still on its way in, its address field takes no keys.
            ASSERT_TRUE(Pump([&] { return user.Location() == first && user.Enabled("forward") && user.Enabled("refresh"); }))
                << user.Bar().dump();
        }
        EXPECT_TRUE(elsewhere.Requests().empty()) << elsewhere.Requests().front();
        EXPECT_EQ(user.Bar()["history"], json({second, first})) << "the list holds the addresses the window went to";
        ASSERT_TRUE(user.ClickCommand("forward"));
        ASSERT_TRUE(Pump([&] { return user.Location() == second && user.Enabled("back") && !user.Enabled("forward"); }));
        EXPECT_EQ(user.Bar()["address"], second);

        // Reloading loads the page anew: what the page's script had set is gone.
        user.Page("window.kvMarker = 'vorher'");
        ASSERT_TRUE(user.ClickCommand("refresh"));
        ASSERT_TRUE(Pump([&] { return user.Page("String(window.kvMarker)") == "undefined" && user.Enabled("refresh"); }))
            << user.Bar().dump();

        // A page that keeps loading says so, until it is stopped.
        ASSERT_TRUE(user.TypeAddress(FMock.URL("/slow")));
        ASSERT_TRUE(Pump([&] {
            const json now = user.Bar();
            return now.is_object() && now["location"] == FMock.URL("/slow") && now["status"] == "Webseite wird geladen." &&
                   user.Enabled("stop") && !user.Enabled("refresh");
        })) << user.Bar().dump();
        ASSERT_TRUE(user.ClickCommand("stop"));
        ASSERT_TRUE(Pump([&] { return !user.Enabled("stop") && user.Bar()["status"] == ""; })) << user.Bar().dump();

        // Esc closes the window, without a result.
        user.Key("Escape", 27);
        closedByEsc = Pump([&] { return !window.Showing(); });
    });
    EXPECT_TRUE(closedByEsc);
    EXPECT_EQ(result, "");
    EXPECT_TRUE(FRedirect.Requests().empty());
}

// Keys in the address field work as soon as a page's content has begun to come, while the page
// still loads: a letter is written, and Enter goes to the address, leaving the held page.
TEST_F(SignInWindow, KeysInTheAddressFieldWorkOnceThePageIsInteractive) {
    const std::string held = FMock.URL("/held");
    const std::string typed = FMock.URL("/login?stay=1&nachher=x");
    ShowWindowFor("/login?stay=1", [&](TSimpleOAuthBrowser& window) {
        TBarUser user(window);
        ASSERT_TRUE(Pump([&] { return user.Enabled("refresh"); })) << user.Bar().dump();
        ASSERT_TRUE(user.TypeAddress(held));
        ASSERT_TRUE(Pump([&] {
            const json bar = user.Bar();
            return bar.is_object() && bar["location"] == held && bar["status"] == "Webseite wird geladen.";
        })) << user.Bar().dump();

        // The field takes keys before the page's end has come; a person writes again what a key
        // that came before the window's word did not write.
        ASSERT_TRUE(Pump([&] { return user.WriteAddress(typed) == typed; })) << user.Bar().dump();
        EXPECT_EQ(user.Page("document.readyState"), "loading");
        EXPECT_TRUE(user.Enabled("stop"));
        EXPECT_FALSE(user.Enabled("refresh"));
        user.Key("Enter", 13, "\r");
        EXPECT_TRUE(Pump([&] { return user.Location() == typed && user.Enabled("refresh"); }))
            << user.Bar().dump();
        EXPECT_EQ(FMock.Calls("held"), 1);
    });
}

// Keys wait while the next page is being requested, the page before on show, complete itself. The
// browser's DevTools calls reach no page until the answer has come, so the field is read as it was
// when its page went.
TEST_F(SignInWindow, KeysInTheAddressFieldWaitWhileTheNextPageIsRequested) {
    const std::string waiting = FMock.URL("/waiting");
    const std::string typed = FMock.URL("/login?stay=1&nachher=x");
    ShowWindowFor("/login?stay=1", [&](TSimpleOAuthBrowser& window) {
        TBarUser user(window);
        ASSERT_TRUE(Pump([&] { return user.Enabled("refresh"); })) << user.Bar().dump();
        const std::string before = user.Location();
        ASSERT_EQ(user.InBar("addEventListener('pagehide', () => sessionStorage.setItem('fieldAtLeave', "
                             "kvSignInBarView.root.querySelector('.address').value)), true"),
                  json(true));
        ASSERT_TRUE(user.TypeAddress(waiting));
        ASSERT_TRUE(Pump([&] { return FMock.Calls("waiting") == 1; })) << "the page was not asked for";
        EXPECT_EQ(window.EdgeBrowser().LocationURL(), before) << "the page before is no longer on show";

        // Into the field, which still has the focus.
        user.Key("End", 35);
        user.Key("KeyX", 88, "x");
        user.Key("Enter", 13, "\r");

        FMock.ReleaseHeldPages();
        ASSERT_TRUE(Pump([&] {
            const json bar = user.Bar();
            return bar.is_object() && bar["location"] == waiting && bar["status"] == "" &&
                   user.Enabled("refresh");
        })) << user.Bar().dump();
        EXPECT_EQ(user.Page("sessionStorage.getItem('fieldAtLeave')"), waiting) << "a key changed the field";
        // Now the same keys work: a letter is written, Enter goes to the address.
        EXPECT_EQ(user.WriteAddress(typed), typed);
        user.Key("Enter", 13, "\r");
        EXPECT_TRUE(Pump([&] { return user.Location() == typed && user.Enabled("refresh"); }))
            << user.Bar().dump();
        // The Enter while waiting had gone nowhere: the page was asked for once, and no other address.
        EXPECT_EQ(FMock.Calls("waiting"), 1);
    });
}

// A click on an address in a mail's preview opens it with the desktop's opener, with the left
// button only.
TEST_F(SignInWindow, MailPreviewURLClickOpensTheAddressWithTheLeftButtonOnly) {
    const std::filesystem::path opener = FDir / "opener", log = FDir / "opener.log";
    kv::test::WriteWholeFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.log\"\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    kv::base::SetDocumentOpener(opener.string());
    TSimpleOAuthBrowser window(true, {});

    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton, Qt::BackButton})
        window.MailPreviewURLClick(nullptr, "https://example.org/falsch", button);
    // An opener that was started has written its line once it no longer runs.
    ASSERT_TRUE(Pump([] { return ChildProcess("opener") == 0; }));
    EXPECT_FALSE(std::filesystem::exists(log)) << kv::test::ReadWholeFile(log);

    window.MailPreviewURLClick(nullptr, "https://example.org/rechnung?nr=1&art=2", Qt::LeftButton);
    ASSERT_TRUE(Pump([&] { return ChildProcess("opener") == 0 && std::filesystem::exists(log); }));
    EXPECT_EQ(kv::test::ReadWholeFile(log), "https://example.org/rechnung?nr=1&art=2\n");
}

TEST_F(SignInWindow, CommandBarSavesThePageAsPDFPrintsAndCloses) {
    const std::filesystem::path pdf = FDir / "Anmeldung.pdf";
    bool closed = false;
    ShowWindowFor("/login?stay=1", [&](TSimpleOAuthBrowser& window) {
        TBarUser user(window);
        ASSERT_TRUE(Pump([&] { return user.Enabled("refresh"); }));
        // The user types the file name into the save dialog and confirms with Enter.
        QTimer dialogUser;
        bool answered = false;
        QObject::connect(&dialogUser, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (answered || dialog == nullptr || !dialog->isVisible()) return;
            answered = true;
            const std::string keys = "DISPLAY=" + FX->Display() + " xdotool windowactivate --sync " +
                                     std::to_string(dialog->winId()) + " type --delay 20 '" + pdf.string() +
                                     "' && DISPLAY=" + FX->Display() + " xdotool key Return";
            EXPECT_EQ(std::system(keys.c_str()), 0);
        });
        dialogUser.start(100);
        ASSERT_TRUE(user.ClickCommand("pdf"));
        ASSERT_TRUE(Pump([&] {
            std::ifstream file(pdf, std::ios::binary);
            std::string head(5, '\0');
            return file.read(head.data(), 5) && head == "%PDF-";
        }));
        EXPECT_TRUE(answered);

        // Printing opens the browser's print dialog, which the user leaves with Esc.
        user.Page("addEventListener('beforeprint', () => fetch('/report/printed', {method: 'POST', keepalive: true}));"
                  "addEventListener('afterprint', () => { globalThis.printEnded = true; })");
        ASSERT_TRUE(user.ClickCommand("print"));
        EXPECT_TRUE(Pump([&] { return FMock.Calls("printed") == 1; }));
        const std::uint32_t browserWindow =
            FindClientWindowOfProcess(window.EdgeBrowser().EnvironmentInterface()->BrowserProcessId());
        ASSERT_NE(browserWindow, 0u);
        const std::string escape = "DISPLAY=" + FX->Display() + " xdotool windowactivate --sync " +
                                   std::to_string(browserWindow) + " key Escape";
        ASSERT_EQ(std::system(escape.c_str()), 0);
        // The page takes input again once its printing has ended: a click while the dialog is still
        // closing is not the page's.
        ASSERT_TRUE(Pump([&] { return user.Page("globalThis.printEnded ? 'beendet' : ''") == "beendet"; }));
        EXPECT_TRUE(window.Showing()) << "the Esc was the print dialog's";

        ASSERT_TRUE(user.ClickCommand("close"));
        closed = Pump([&] { return !window.Showing(); });
    });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
}

// A stand-in for the program window: a plain window that counts the mouse presses it gets.
class TProgramWindowStandIn : public QWidget {
public:
    int Presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++Presses; }
};

// The window manager's view: the first value of a window's property, 0 when it has none.
std::uint32_t FirstValue(std::uint32_t window, const char* property, std::uint32_t type) {
    xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const auto values = CardinalProperty(c, window, InternAtom(c, property), type);
    return values.empty() ? 0 : values.front();
}
bool HasState(std::uint32_t window, const char* state) {
    xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    for (std::uint32_t value : CardinalProperty(c, window, InternAtom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM))
        if (value == InternAtom(c, state)) return true;
    return false;
}
std::uint32_t TopWindow() {
    xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const auto root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto stacking = CardinalProperty(c, root, InternAtom(c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    return stacking.empty() ? 0 : stacking.back();
}
std::uint32_t ActiveWindow() {
    xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    return FirstValue(xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
}

// The sign-in window stands over the program window as its modal window while it is open: the
// program window hears of the stand's beginning and end, and a click on the program window beside
// the sign-in window (xdotool, as the user's mouse) leaves the sign-in window on top and active.
TEST_F(SignInWindow, StandsOverTheProgramWindowWhileItIsOpen) {
    TProgramWindowStandIn program;
    program.setWindowTitle("Programmfenster");
    program.setGeometry(20, 60, 700, 500);
    program.show();
    const std::uint32_t programWindow = static_cast<std::uint32_t>(program.winId());
    ASSERT_TRUE(Pump([&] { return IsClientWindow(programWindow); }));
    std::vector<bool> standing;
    TModalWindowStand::SetProgramWindow({[&] { return programWindow; }, [&](bool now) { standing.push_back(now); }});
    std::uint32_t owner = 0;
    bool modal = false, inFrontAfterClick = false;
    std::vector<bool> standingWhileOpen;
    ShowWindowFor("/login?stay=1", [&](TSimpleOAuthBrowser& window) {
        standingWhileOpen = standing;
        std::uint32_t signIn = 0;
        auto inFront = [&] { return signIn != 0 && TopWindow() == signIn && ActiveWindow() == signIn; };
        ASSERT_TRUE(Pump([&] {
            auto* environment = window.EdgeBrowser().EnvironmentInterface();
            signIn = environment ? FindClientWindowOfProcess(environment->BrowserProcessId()) : 0;
            return signIn != 0 && FirstValue(signIn, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW) != 0 && inFront();
        })) << "the sign-in window came in front";
        owner = FirstValue(signIn, "WM_TRANSIENT_FOR", XCB_ATOM_WINDOW);
        modal = HasState(signIn, "_NET_WM_STATE_MODAL");
        const QPoint beside = program.mapToGlobal(QPoint(10, 250));
        const std::string click = "DISPLAY=" + FX->Display() + " xdotool mousemove " + std::to_string(beside.x()) +
                                  " " + std::to_string(beside.y()) + " click 1";
        ASSERT_EQ(std::system(click.c_str()), 0) << click;
        ASSERT_TRUE(Pump([&] { return program.Presses == 1; })) << "the click reached the program window";
        inFrontAfterClick = inFront();
    });
    TModalWindowStand::SetProgramWindow({});
    EXPECT_EQ(owner, programWindow) << "the sign-in window is the program window's";
    EXPECT_TRUE(modal);
    EXPECT_TRUE(inFrontAfterClick) << "the click beside the sign-in window put it behind the program window";
    EXPECT_EQ(standingWhileOpen, std::vector<bool>{true});
    EXPECT_EQ(standing, (std::vector<bool>{true, false}));
}

// The whole window as the user sees it, title bar and borders included: width and height; 0 × 0
// while the window manager has not decorated it.
std::pair<int, int> WholeSize(std::uint32_t window) {
    xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const auto extents = CardinalProperty(c, window, InternAtom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    std::pair<int, int> size{0, 0};
    if (geometry && extents.size() == 4)
        size = {geometry->width + static_cast<int>(extents[0] + extents[1]),
                geometry->height + static_cast<int>(extents[2] + extents[3])};
    std::free(geometry);
    return size;
}

// The sign-in window opens at least 640 × 480 with its title bar and borders (its first size, 784 ×
// 424 without them, is below that), and the user makes it as small as the window manager lets him:
// it stays 640 × 480.
TEST_F(SignInWindow, IsNeverSmallerThan640By480) {
    std::pair<int, int> opened, shrunk;
    ShowWindowFor("/login?stay=1", [&](TSimpleOAuthBrowser& window) {
        std::uint32_t signIn = 0;
        ASSERT_TRUE(Pump([&] {
            auto* environment = window.EdgeBrowser().EnvironmentInterface();
            signIn = environment ? FindClientWindowOfProcess(environment->BrowserProcessId()) : 0;
            return signIn != 0 && WindowCaption(window) == "Versuche beendet - Kalvora - Browser" &&
                   WholeSize(signIn).second >= 480;
        })) << "the sign-in window opened at " << WholeSize(signIn).first << " x " << WholeSize(signIn).second;
        opened = WholeSize(signIn);
        const std::string shrink =
            "DISPLAY=" + FX->Display() + " xdotool windowsize " + std::to_string(signIn) + " 300 200";
        ASSERT_EQ(std::system(shrink.c_str()), 0) << shrink;
        Pump([&] { return (shrunk = WholeSize(signIn)) == std::pair<int, int>{640, 480}; });
    });
    EXPECT_GE(opened.first, 640) << "opened " << opened.first << " x " << opened.second;
    EXPECT_GE(opened.second, 480) << "opened " << opened.first << " x " << opened.second;
    EXPECT_EQ(shrunk, (std::pair<int, int>{640, 480})) << "shrunk to " << shrunk.first << " x " << shrunk.second;
}

TEST(SimpleOAuthBrowser, AddressListAndTypedAddresses) {
    std::vector<std::string> history;
    for (int i = 1; i <= 51; ++i) AddToURLHistory(history, "https://p.example/" + std::to_string(i));
    AddToURLHistory(history, "https://p.example/30");
    AddToURLHistory(history, "about:blank");
    AddToURLHistory(history, "about:srcdoc");
    ASSERT_EQ(history.size(), MaxURLHistory);
    EXPECT_EQ(history.front(), "https://p.example/51");
    EXPECT_EQ(history.back(), "https://p.example/2") << "the oldest address went";

    struct TCase {
        const char* Typed;
        const char* Address;
    } cases[] = {
        {"www.p.example/login", "http://www.p.example/login"},
        {"https://p.example/", "https://p.example/"},
        {"HTTP://p.example/", "HTTP://p.example/"},
        {"p.example", ""},
        {"ftp://p.example/", ""},
        {"htt", ""},
        {"", ""},
    };
    for (const TCase& c : cases) EXPECT_EQ(TypedAddress(c.Typed), c.Address) << c.Typed;
}

TEST(SimpleOAuthBrowser, CatchesOnlyAddressesThatBeginWithTheRedirect) {
    struct TCase {
        const char* CheckForURL;
        const char* URL;
        bool Caught;
    } cases[] = {
        {"http://localhost:8888", "http://localhost:8888/?code=1&state=2", true},
        {"http://localhost:8888", "HTTP://LocalHost:8888/?code=1", true},
        {"http://LOCALHOST:8888", "http://localhost:8888", true},
        {"http://localhost:8888", "https://provider.example/login?next=http://localhost:8888/", false},
        {"http://localhost:8888", "http://localhost:8889/?code=1", false},
        {"", "http://localhost:8888/?code=1", false},
        {"", "", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsRedirectAddress(c.CheckForURL, c.URL), c.Caught) << c.CheckForURL << " " << c.URL;

    EXPECT_EQ(WithRandomParameter("https://p.example/authorize?client_id=a", 42),
              "https://p.example/authorize?client_id=a&vo_random=42");
    EXPECT_EQ(WithRandomParameter("https://p.example/authorize", 2147483646),
              "https://p.example/authorize?vo_random=2147483646");
    EXPECT_FALSE(IsWebView2RuntimeUsable(false)) << "no other engine than Chromium exists";
}

}  // namespace
}  // namespace kv::host
