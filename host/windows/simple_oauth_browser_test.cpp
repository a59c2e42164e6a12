// The OAuth2 sign-in in the program's own browser window: a real Chromium window on a virtual
// screen, the OAuth2 test provider on loopback, and the sign-in flow of the OAuth2 manager.
#include "host/windows/simple_oauth_browser.h"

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
#include "tests/support/x_session.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTimer>
#include <nlohmann/json.hpp>

#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace kv::host {
namespace {

using kv::net::TSASLOAuthDM;

constexpr char kAccount[] = "anna@example.org";

// The visible browser this test process started (its direct child "chromium"); 0 when none.
pid_t BrowserChild() {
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
        if (parent == ::getpid() && line.substr(open + 1, close - open - 1) == "chromium")
            return static_cast<pid_t>(std::stoi(line.substr(0, open)));
    }
    return 0;
}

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
    EXPECT_EQ(BrowserChild(), 0) << "the window's browser outlived the sign-in";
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
        const pid_t browser = BrowserChild();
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
