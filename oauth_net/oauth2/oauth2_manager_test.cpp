// Tests of the OAuth2 manager: apps, accounts, their tokens, logout and revocation.
#include "oauth_net/oauth2/oauth2_manager.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <nlohmann/json.hpp>

#include "base/message_box.h"
#include "base/shell_execute.h"
#include "oauth_net/oauth2/oauth2_form.h"
#include "oauth_net/oauth2/oauth2_secret_store.h"
#include "oauth_net/oauth2/oauth2_token_provider.h"
#include "oauth_net/net/http_transfer.h"
#include "tests/support/free_port.h"
#include "tests/support/main_thread_loop.h"
#include "tests/support/oauth2_mock_provider.h"
#include "tests/support/python_peer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_limit.h"

namespace kv::net {
namespace {

using kv::base::TMailSendReceiveAuthVariants;
using kv::test::FreeLoopbackPort;
using kv::test::SourcePath;

using TMockProvider = kv::test::TOAuth2MockProvider;

constexpr char kAccount[] = "anna@example.org";

// Gives each test its own redirect port, store area, mock provider and temporary directory. Apps
// and tokens get from helper to test only through the store under FArea, because AddApp and
// StoreTokens keep no manager alive. The browser is a script steered by environment variables, and
// it leaves the page it received and the address it was given as files in FDir.
class OAuth2ManagerTest : public ::testing::Test {
protected:
    // Environment variables belong to the whole process, so each one is written with overwrite on:
    // a mode such as "deny" left by an earlier test is back to "follow" here.
    // KV_TEST_BROWSER_WAIT_FOR is not among them, so a test that sets it has to unset it itself.
    void SetUp() override {
        SetSecretStore(std::make_shared<TSecretFileStore>(FDir / "secrets.json"));
        kv::base::SetDocumentOpener(SourcePath("oauth_net/testdata/play-browser.sh").string());
        ::setenv("KV_TEST_BROWSER_PAGE", (FDir / "page.html").c_str(), 1);
        ::setenv("KV_TEST_BROWSER_MODE", "follow", 1);
        ::setenv("KV_TEST_REDIRECT", ("http://127.0.0.1:" + std::to_string(FRedirectPort)).c_str(), 1);
        ::setenv("KV_TEST_BROWSER_URL", (FDir / "url.txt").c_str(), 1);
    }
    // The secret store and the document opener are process-wide and would outlive the fixture.
    // TearDown runs before the members are destroyed, so FDir still exists while the file store is
    // being let go.
    void TearDown() override {
        SetSecretStore(nullptr);
        kv::base::SetDocumentOpener("xdg-open");
    }

    // The provider's description in the form AddOAuth2Provider takes. Without logout or revoke the
    // endpoint is present but empty, which is how a provider lacking that service is modelled. The
    // port is read from FRedirectPort at the moment of the call, so a test that wants another port
    // must change the member first.
    std::string AppJSON(const std::string& name, const std::string& clientId = "kalvora-test", bool withLogout = true,
                        bool withRevoke = true) const {
        nlohmann::json app{{"AppAuthName", name},
                           {"AuthorizationEndpoint", FMock.URL("/authorize")},
                           {"AccessTokenEndpoint", FMock.URL("/token")},
                           {"LogoutEndpoint", withLogout ? FMock.URL("/logout") : ""},
                           {"RevokeEndpoint", withRevoke ? FMock.URL("/revoke") : ""},
                           {"GetUserEMailEndPoint", FMock.URL("/userinfo")},
                           {"AppAccessData_ClientID", clientId},
                           {"AppAccessData_ClientSecret", "geheim"},
                           {"Scopes", "openid email"},
                           {"redirect_url", "http://127.0.0.1"},
                           {"redirect_port", FRedirectPort}};
        return app.dump();
    }
    // Adds the app through a manager that is gone on return, so whatever a test sees of the app
    // was loaded from the store. The name must be new within FArea, as a taken name gives nullptr.
    TOAuth2AppID AddApp(const std::string& name, const std::string& clientId = "kalvora-test", bool withLogout = true,
                        bool withRevoke = true) {
        TSASLOAuthDM manager(true, FArea);
        TOAuth2App* app = manager.AddOAuth2Provider(AppJSON(name, clientId, withLogout, withRevoke));
        // An exception rather than ASSERT_NE, because the fatal gtest assertions work only in
        // functions returning void.
        if (app == nullptr) throw std::runtime_error("app not added");
        return app->ProviderInfo.ID;
    }
    // Writes a token set for kAccount past any manager. Expiry times count in days, hence the
    // division: 600 seconds become 600 / 86400 = 0.0069 days from now. A negative number gives a
    // token that has already run out.
    void StoreTokens(const TOAuth2AppID& id, double expiresInSeconds, const std::string& access = "old-access") {
        TOAuth2Store(FArea).SaveToken(OAuth2TokenName(id, kAccount),
                                      {access, "old-refresh", kv::base::Now() + expiresInSeconds / 86400.0, 0, "openid"});
    }
    // The page the browser got. The sign-in may end before the browser has stored it, so this waits
    // for the browser, up to its own time limit.
    std::string Page() const {
        const auto file = FDir / "page.html";
        // 600 tries of 100 ms each, so a browser that never stores a page costs a minute and gives
        // an empty string.
        for (int i = 0; i < 600 && !std::filesystem::exists(file); ++i) ::usleep(100000);
        std::string page = std::filesystem::exists(file) ? kv::test::ReadWholeFile(file) : "";
        // Removed after reading, so that the next call waits for the page of the next sign-in
        // instead of returning this one again.
        std::filesystem::remove(file);
        return page;
    }

    // The query fields (decoded) of the address the browser was given; empty when it was not started.
    std::map<std::string, std::string> BrowserURLFields() const {
        // Only the values are decoded, the names are taken as they stand, and of a repeated name
        // the last value wins. The file stays in place, so a test with a second sign-in removes it
        // in between to tell the two apart.
        std::map<std::string, std::string> fields;
        if (!std::filesystem::exists(FDir / "url.txt")) return fields;
        const std::string url = kv::test::ReadWholeFile(FDir / "url.txt");
        const auto query = url.find('?');
        if (query == std::string::npos) return fields;
        for (const auto& [name, value] : SplitQuery(url.substr(query + 1))) fields[name] = FormDecode(value);
        return fields;
    }

    kv::test::TTempDir FDir;
    TMockProvider FMock;
    // Chosen once for each test and then shared by the stored app, the browser script and the
    // local clients. The port is only known to be free at this moment, nothing holds it until the
    // listener opens it.
    std::uint16_t FRedirectPort = FreeLoopbackPort();
    // A fresh id in the path keeps the apps and tokens of one test out of the lists of another.
    std::string FArea = "Software\\Harnwick Software\\OAuth2Test\\" + NewOAuth2AppID();
};

// Follows one token set through its life: the sign-in stores it, a second request for the account
// finds it, and a new manager on the same area reads it back. The call counters of the mock show
// which of these steps went to the provider.
TEST_F(OAuth2ManagerTest, SignsInThroughTheBrowserStoresAndReloadsAfterARestart) {
    const TOAuth2AppID id = AddApp("Testanbieter");
    std::vector<std::string> log;
    std::string accessToken;
    {
        // This manager ends with the block, so the later checks cannot be answered from its
        // memory.
        TSASLOAuthDM manager(true, FArea);
        manager.SetOnLog([&](const std::string& text) { log.push_back(text); });
        ASSERT_TRUE(manager.SetOAuth2Provider(id));
        ASSERT_TRUE(manager.DoAuthentication(kAccount)) << manager.LastOAuth2Error_description();
        accessToken = manager.GetCurrentAccessToken(kAccount);
        EXPECT_FALSE(accessToken.empty());
        EXPECT_EQ(manager.UserEMail(), kAccount);
    }
    EXPECT_NE(Page().find("OAUTH2 Authentication done. You can close this window now."), std::string::npos);
    EXPECT_EQ(FMock.Calls("authorization_code"), 1);  // the mock checks the PKCE verifier
    ASSERT_FALSE(log.empty());
    for (const std::string& line : log) {
        // The log may show that a redirect came in, but neither the access token nor the
        // authorization code, which has to appear masked as code=***.
        EXPECT_EQ(line.find(accessToken), std::string::npos) << line;
        if (line.find("HTTP GET") != std::string::npos) {
            EXPECT_NE(line.find("code=***"), std::string::npos) << line;
        }
    }

    std::string error;
    EXPECT_TRUE(SignInOAuth2Account(id, kAccount, error, FArea)) << error;  // stored: no second sign-in
    EXPECT_EQ(FMock.Calls("authorization_code"), 1);

    TSASLOAuthDM restarted(true, FArea);
    ASSERT_TRUE(restarted.SetOAuth2Provider(id));
    EXPECT_EQ(restarted.GetCurrentAccessToken(kAccount), accessToken);
    // The app is called "Testanbieter"; the lower-case spelling checks that the lookup by app name
    // ignores case.
    EXPECT_EQ(restarted.GetSavedClientEMailAddressesForApp("testanbieter"), std::vector<std::string>{kAccount});
    EXPECT_EQ(FMock.Calls("refresh_token"), 0);
}

// A local client that connects to the redirect port as soon as it is open and sends a request one
// byte at a time, one every pauseMs, until its request is out, the listener closes the connection,
// or the test stops it.
class TTricklingClient {
public:
    // The thread starts inside the initializer list and uses the mutex and the flags at once. That
    // works only because FThread is the last member declared, so the others are already
    // constructed.
    TTricklingClient(std::uint16_t port, int pauseMs, std::filesystem::path connectedMarker = {})
        : FThread([this, port, pauseMs, connectedMarker] { Run(port, pauseMs, connectedMarker); }) {}
    // Stop comes first so that a pause of several seconds ends at once instead of delaying the
    // join. After Join the thread is no longer joinable, and joining it a second time would throw.
    ~TTricklingClient() {
        Stop();
        if (FThread.joinable()) FThread.join();
    }
    void Stop() {
        // The flag changes under the mutex. Otherwise the client could test it, find it false, and
        // begin to wait just after the notification, sleeping through its whole pause.
        std::lock_guard lock(FMutex);
        FStopped = true;
        FChange.notify_all();
    }
    bool Connected() const { return FConnected; }
    bool RequestSent() const { return FRequestSent; }
    bool ClosedByListener() const { return FClosedByListener; }
    // Waits until the client has ended its trickle.
    void Join() { FThread.join(); }

private:
    void Run(std::uint16_t port, int pauseMs, const std::filesystem::path& connectedMarker) {
        // 46 bytes, the first sent without a pause, so 45 pauses lie between the first and the
        // last: about 135 seconds at 3000 ms and 22.5 seconds at 500 ms.
        const std::string request = "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        int fd = -1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // 1200 tries 50 ms apart give the listener about a minute to open the port. A fresh socket
        // is made for each try, since one whose connect failed is not reused.
        for (int tries = 0; tries < 1200 && !Stopped(); ++tries) {  // the listener starts with the sign-in
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
            ::close(fd);
            fd = -1;
            Pause(50);
        }
        if (fd < 0) return;
        FConnected = true;
        // The file is written only after the connection stands, so its existence tells a waiting
        // process that this client came first.
        if (!connectedMarker.empty()) kv::test::WriteWholeFile(connectedMarker, "");
        for (std::size_t sent = 0; sent < request.size(); ++sent) {
            if (sent > 0 && !Pause(pauseMs)) break;
            char answer;
            // A recv of 0 means the listener has closed the connection; -1 with nothing to read is
            // the normal case and leads on to the send. The failing send catches a connection that
            // was reset, and MSG_NOSIGNAL turns that into a return value where SIGPIPE would end
            // the test program.
            if (::recv(fd, &answer, 1, MSG_DONTWAIT) == 0 ||
                ::send(fd, request.data() + sent, 1, MSG_NOSIGNAL) != 1) {
                FClosedByListener = true;
                break;
            }
            if (sent + 1 == request.size()) FRequestSent = true;
        }
        ::close(fd);
    }
    bool Stopped() {
        std::lock_guard lock(FMutex);
        return FStopped;
    }
    // False when the test stopped the client meanwhile.
    bool Pause(int ms) {
        std::unique_lock lock(FMutex);
        // wait_for with a predicate returns the predicate's last value, so this is true when the
        // full time passed and false when Stop was called. Wake-ups without a cause do not shorten
        // the pause.
        return !FChange.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FStopped; });
    }

    std::mutex FMutex;
    std::condition_variable FChange;
    bool FStopped = false;
    std::atomic<bool> FConnected{false}, FRequestSent{false}, FClosedByListener{false};
    // Must stay the last member: the thread uses all of the above from its first moment on.
    std::thread FThread;
};

// A local process that opens the redirect port first and sends its request a byte every few
// seconds does not hold the sign-in: the browser's redirect is answered while it still trickles.
TEST_F(OAuth2ManagerTest, TheRedirectIsAnsweredWhileAnotherLocalClientTricklesItsRequest) {
    const TOAuth2AppID id = AddApp("Testanbieter");
    const std::filesystem::path connected = FDir / "trickling";
    ::setenv("KV_TEST_BROWSER_WAIT_FOR", connected.c_str(), 1);
    // The client gives the browser its start signal through the marker file, and its request needs
    // over two minutes at this pace. The redirect therefore reaches a listener that still has this
    // older, unfinished connection open.
    TTricklingClient trickling(FRedirectPort, 3000, connected);
    TSASLOAuthDM manager(true, FArea);
    ASSERT_TRUE(manager.SetOAuth2Provider(id));
    const bool signedIn = manager.DoAuthentication(kAccount);
    ::unsetenv("KV_TEST_BROWSER_WAIT_FOR");
    EXPECT_TRUE(trickling.Connected());
    // Shows that the sign-in did not simply wait for this client to finish: its request was still
    // incomplete when DoAuthentication returned.
    EXPECT_FALSE(trickling.RequestSent());
    trickling.Stop();
    EXPECT_TRUE(signedIn) << manager.LastOAuth2Error_description();
    EXPECT_NE(Page().find("OAUTH2 Authentication done. You can close this window now."), std::string::npos);
}

// Many local clients that connect to the port, send their requests a byte every pauseMs each and
// connect again whenever the listener closes them (unless told not to), until the crowd is
// stopped. Marks the file connectedMarker (when given) once all are connected.
class TTricklingCrowd {
public:
    TTricklingCrowd(std::uint16_t port, std::size_t count, int pauseMs, std::filesystem::path connectedMarker,
                    bool reconnect = true)
        : FThread([=, this] { Run(port, count, pauseMs, connectedMarker, reconnect); }) {}
    // The byte in the pipe makes the poll in Run return at once, however long the pause. The pipe
    // may be closed only after the join, because until then the thread still polls its read end.
    ~TTricklingCrowd() {
        (void)!::write(FStop[1], "x", 1);
        FThread.join();
        ::close(FStop[0]);
        ::close(FStop[1]);
    }
    // How often the listener closed one of them.
    int Closes() const { return FCloses; }
    bool AllConnected() const { return FAllConnected; }
    // When all were connected first; valid once AllConnected.
    std::chrono::steady_clock::time_point ConnectedAt() const { return FConnectedAt; }
    std::size_t RequestsSent() const { return FRequestsSent; }
    // How many are connected now.
    int Open() const { return FOpen; }

private:
    // One thread serves the whole crowd. Each round opens missing connections, publishes the
    // counts, sends one byte per client if the pause is over, then sleeps in poll until the next
    // byte is due, a connection changes or the destructor writes to the pipe.
    void Run(std::uint16_t port, std::size_t count, int pauseMs, const std::filesystem::path& connectedMarker,
             bool reconnect) {
        const std::string request = "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::vector<int> sockets(count, -1);
        std::vector<std::size_t> sent(count, 0);
        std::vector<bool> closed(count, false);
        // The first round is due immediately, so clients that connect in the first pass send their
        // first byte right away.
        auto next = std::chrono::steady_clock::now();
        while (true) {
            for (std::size_t i = 0; i < count; ++i) {
                int& fd = sockets[i];
                // Without reconnect only a client that was once connected and then closed stays
                // away. One whose connect failed is tried again in each pass, since the listener
                // may not be open yet.
                if (fd >= 0 || (closed[i] && !reconnect)) continue;
                // SOCK_CLOEXEC keeps the sockets out of processes started meanwhile, such as the
                // browser. A child holding a copy would keep the connection open after the close
                // here.
                fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                    ::close(fd);
                    fd = -1;
                }
            }
            FOpen = static_cast<int>(std::ranges::count_if(sockets, [](int fd) { return fd >= 0; }));
            if (!FAllConnected && std::ranges::all_of(sockets, [](int fd) { return fd >= 0; })) {
                // The time is written before the atomic flag is set. A thread that sees
                // AllConnected as true therefore also sees the finished time, although the time
                // itself is not atomic.
                FConnectedAt = std::chrono::steady_clock::now();
                FAllConnected = true;
                if (!connectedMarker.empty()) kv::test::WriteWholeFile(connectedMarker, "");
            }
            if (std::chrono::steady_clock::now() >= next) {
                // Counted from now and not from the previous due time, so a late round is not
                // followed by a burst of rounds catching up.
                next = std::chrono::steady_clock::now() + std::chrono::milliseconds(pauseMs);
                for (std::size_t i = 0; i < count; ++i) {
                    if (sockets[i] < 0 || sent[i] == request.size()) continue;
                    // The position moves on only when the byte was really sent, and the sum grows
                    // only with the last byte. Since a finished request is skipped above, it is
                    // counted once for its connection.
                    if (::send(sockets[i], request.data() + sent[i], 1, MSG_NOSIGNAL) == 1 &&
                        ++sent[i] == request.size())
                        ++FRequestsSent;
                }
            }
            // A close by the listener is seen at once.
            std::vector<pollfd> waits{{FStop[0], POLLIN, 0}};
            // Clients without a connection are passed on as -1. poll ignores negative descriptors
            // and leaves their revents at 0, so entry i + 1 belongs to client i throughout.
            for (int fd : sockets) waits.push_back({fd, POLLIN, 0});
            // The cast cuts off fractions of a millisecond, so one is added below; otherwise poll
            // would be called with 0 repeatedly just before the time is due. A due time already
            // past gives a negative rest, which is raised to 0 because a negative timeout would
            // wait forever.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
            ::poll(waits.data(), waits.size(), std::max<int>(0, static_cast<int>(left.count()) + 1));
            if (waits[0].revents != 0) break;
            for (std::size_t i = 0; i < count; ++i) {
                char answer[256];
                // Received bytes are an answer and leave the client connected. An end of stream or
                // an error counts as a close by the listener.
                if (waits[i + 1].revents == 0 || ::recv(sockets[i], answer, sizeof answer, MSG_DONTWAIT) > 0) continue;
                ::close(sockets[i]);
                sockets[i] = -1;
                // A new connection has to begin its request again from the first byte.
                sent[i] = 0;
                closed[i] = true;
                ++FCloses;
            }
        }
        for (int fd : sockets)
            if (fd >= 0) ::close(fd);
    }

    int FStop[2] = {-1, -1};
    // The pipe is opened by this member's initializer, so the order of declaration matters: after
    // FStop, which it fills, and before FThread, which polls it.
    bool FStopReady = ::pipe2(FStop, O_CLOEXEC) == 0;
    std::chrono::steady_clock::time_point FConnectedAt;
    std::atomic<int> FCloses{0};
    std::atomic<int> FOpen{0};
    std::atomic<bool> FAllConnected{false};
    std::atomic<std::size_t> FRequestsSent{0};
    std::thread FThread;
};

// Many local processes that open the redirect port before the browser, send their requests a byte
// every few seconds and connect again whenever they are closed, do not hold the sign-in: the
// browser's redirect is answered before the listener closes any of them at its deadline.
TEST_F(OAuth2ManagerTest, TheRedirectIsAnsweredBeforeTheDeadlineOfAnyOfManyTricklingLocalClients) {
    for (const std::size_t count : {64, 256}) {
        SCOPED_TRACE(std::to_string(count) + " clients");
        // Both rounds share one area. A name used twice would be refused, and an account that
        // already has a token would be signed in without any browser.
        const TOAuth2AppID id = AddApp("Testanbieter " + std::to_string(count));  // an app without a token
        const std::filesystem::path connected = FDir / ("trickling-" + std::to_string(count));
        ::setenv("KV_TEST_BROWSER_WAIT_FOR", connected.c_str(), 1);
        TTricklingCrowd crowd(FRedirectPort, count, 3000, connected);
        TSASLOAuthDM manager(true, FArea);
        ASSERT_TRUE(manager.SetOAuth2Provider(id));
        // -1 stands for "no redirect seen yet". The check for 0 further down therefore also fails
        // when the redirect never shows up in the log.
        int closesAtRedirect = -1;
        bool allConnectedAtRedirect = false;
        std::chrono::steady_clock::duration answerTime{};
        // The figures are taken at the moment the redirect is logged, and only for the first such
        // line. Closes that follow, such as those when the listener ends with the sign-in, must
        // not count.
        manager.SetOnLog([&](const std::string& line) {
            if (line.starts_with("OAUTH2 Authentication HTTP GET: ") && closesAtRedirect < 0) {
                closesAtRedirect = crowd.Closes();
                allConnectedAtRedirect = crowd.AllConnected();
                answerTime = std::chrono::steady_clock::now() - crowd.ConnectedAt();
            }
        });
        const bool signedIn = manager.DoAuthentication(kAccount);
        ::unsetenv("KV_TEST_BROWSER_WAIT_FOR");
        EXPECT_TRUE(signedIn) << manager.LastOAuth2Error_description();
        EXPECT_TRUE(allConnectedAtRedirect);
        EXPECT_EQ(closesAtRedirect, 0) << "clients closed at their deadline before the redirect was answered";
        // At one byte every three seconds no client can finish its 46 bytes before the redirect
        // comes, so none of them was served in its place.
        EXPECT_EQ(crowd.RequestsSent(), 0u);
        EXPECT_NE(Page().find("OAUTH2 Authentication done. You can close this window now."), std::string::npos);
        // A figure for the reader, not a bound.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(answerTime).count();
        std::cout << "the redirect was answered " << ms << " ms after " << count << " trickling clients had connected\n";
        RecordProperty("answer_ms_" + std::to_string(count), static_cast<int>(ms));
    }
}

// A connection must bring its whole request within the listener's deadline, however it paces its
// bytes; the listener then closes it.
TEST(OAuth2RedirectListener, ClosesAConnectionWhoseRequestTakesLongerThanTheDeadline) {
    const std::uint16_t port = FreeLoopbackPort();
    TOAuth2RedirectListener listener([](const std::string&, const std::string&) { return std::string("page"); });
    // Two seconds against a request of more than twenty, with a byte every 500 ms: no single gap
    // between bytes comes near the deadline, so only a limit on the whole request can close the
    // connection.
    listener.RequestDeadlineMs = 2000;
    listener.Activate(port);
    TTricklingClient trickling(port, 500);  // its request takes 25 seconds
    // The test thread blocks here, so the listener has to close the connection without any help
    // from the thread that activated it.
    trickling.Join();
    EXPECT_TRUE(trickling.Connected());
    EXPECT_TRUE(trickling.ClosedByListener());
    EXPECT_FALSE(trickling.RequestSent());
}

// More clients than the listener keeps open: each new one makes room by closing the oldest that
// has not sent its request line, never one that has, and the redirect gets in and is answered
// though no deadline ever comes.
TEST(OAuth2RedirectListener, ANewConnectionGetsInByClosingTheOldestWithoutARequestLine) {
    kv::test::TMainThreadLoop loop;
    const std::uint16_t port = FreeLoopbackPort();
    TOAuth2RedirectListener listener([](const std::string&, const std::string& query) { return "Seite " + query; });
    // An hour, so that within this test a connection can be closed only to make room for another.
    listener.RequestDeadlineMs = 3600 * 1000;
    listener.MaxOpenConnections = 16;
    listener.Activate(port);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto connect = [&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    };
    // The oldest connection of all, but with a complete request line. Its headers are never
    // finished, so it is neither answered nor done and keeps one of the 16 places to the end.
    const int withLine = connect();
    const std::string line = "GET /favicon.ico HTTP/1.1\r\n";
    ASSERT_EQ(::send(withLine, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));

    // 40 more clients, one after the other: the 15 places left, then each the place of the oldest.
    const auto limit = std::chrono::steady_clock::now() + kv::test::WaitLimit;
    // With a pause of an hour each client sends at most its first byte and so never has a request
    // line. Reconnecting is off because the crowd would otherwise push itself out without end and
    // the counts would never settle.
    TTricklingCrowd crowd(port, 40, 3600 * 1000, {}, false);
    // Of 40 clients 15 find a free place, so the other 25 each cost an older one its connection.
    // Both counts are awaited because Closes rises at the close itself, while Open is set only in
    // the crowd's next pass.
    while ((crowd.Closes() < 25 || crowd.Open() > 15) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(crowd.Closes(), 25) << "the clients beyond the places were not let in";
    EXPECT_LE(crowd.Open(), 15);

    const int redirect = connect();
    const std::string request = "GET /?code=abc HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(::send(redirect, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    std::string answer;
    while (std::chrono::steady_clock::now() < limit) {
        // The messages of the main thread are processed between short polls of 10 ms, so that work
        // waiting for this thread goes on while the answer is awaited.
        loop.ProcessMessages();
        pollfd wait{redirect, POLLIN, 0};
        if (::poll(&wait, 1, 10) <= 0) continue;
        char buffer[1024];
        const ssize_t n = ::recv(redirect, buffer, sizeof buffer, 0);
        // The listener ends its answer by closing the connection, so the end of the stream marks
        // the answer as complete.
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
    // The handler gets the query without the question mark, and its text is the whole body,
    // directly after the blank line.
    EXPECT_TRUE(answer.ends_with("\r\n\r\nSeite code=abc")) << answer;

    char none;
    // On an open connection with nothing to read a non-blocking recv gives -1. A result of 0 would
    // mean that the listener had closed it.
    EXPECT_EQ(::recv(withLine, &none, 1, MSG_DONTWAIT), -1) << "the client with its request line was closed";
    ::close(redirect);
    ::close(withLine);
}

TEST_F(OAuth2ManagerTest, FailedSignInsEndTheWaitWithAnErrorPage) {
    // The mode steers the browser script and the client id steers the mock. In the first three
    // cases the redirect itself is bad; in the last it is good and only the exchange of the code
    // is refused. The page is searched for a fragment, while the log must hold exactly the given
    // line.
    struct Case {
        const char* mode;
        const char* clientId;
        const char* page;
        const char* log;
    } cases[] = {
        {"deny", "kalvora-test", "access_denied Zugriff verweigert",
         "OAUTH2 Authentication failed access_denied Zugriff verweigert"},
        {"wrong-state", "kalvora-test", "state not correct", "OAUTH2 Authentication failed, state not correct."},
        {"no-state", "kalvora-test", "state not correct", "OAUTH2 Authentication failed, state not correct."},
        {"follow", "refused", "Code abgelaufen",
         "OAUTH2 Authentication failed error_description: Code abgelaufen; error: invalid_grant"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ::setenv("KV_TEST_BROWSER_MODE", c.mode, 1);
        // Mode and client id together make the name unique, because the apps of all cases collect
        // in the same area.
        const TOAuth2AppID id = AddApp(std::string("App ") + c.mode + c.clientId, c.clientId);
        TSASLOAuthDM manager(true, FArea);
        std::vector<std::string> log;
        manager.SetOnLog([&](const std::string& text) { log.push_back(text); });
        ASSERT_TRUE(manager.SetOAuth2Provider(id));
        // Each of these ends the wait at once; a wait for the time limit would let the test time out.
        EXPECT_FALSE(manager.DoAuthentication(kAccount));
        const std::string page = Page();
        EXPECT_NE(page.find(c.page), std::string::npos) << page;
        EXPECT_NE(std::find(log.begin(), log.end(), c.log), log.end()) << c.log;
        EXPECT_TRUE(manager.GetSavedTokensForApp(manager.ProviderInfo().AppAuthName).empty());
    }
}

TEST_F(OAuth2ManagerTest, BusyRedirectPortFailsTheSignIn) {
    const TOAuth2AppID id = AddApp("Testanbieter");
    TOAuth2RedirectListener occupant([](const std::string&, const std::string&) { return std::string(); });
    // Held for the whole test, so the app's own port cannot be opened. A first sign-in does not
    // look for another port but raises an exception, unlike a sign-in for added scopes.
    occupant.Activate(FRedirectPort);
    TSASLOAuthDM manager(true, FArea);
    ASSERT_TRUE(manager.SetOAuth2Provider(id));
    try {
        manager.DoAuthentication(kAccount);
        FAIL() << "signed in on a busy port";
    } catch (const EOAuth2Exception& e) {
        // rfind with start position 0 can only match at the very beginning, which makes this a
        // test of the prefix. What follows the comma is left open.
        EXPECT_EQ(std::string(e.what()).rfind("OAUTH2 Authentication failed, HTTP server not executabe, ", 0), 0u);
    }
}

TEST_F(OAuth2ManagerTest, IncludeScopeSignInMovesPastTakenPortsAndAsksForTheAddedScopes) {
    const TOAuth2AppID id = AddApp("Testanbieter");
    // The stored token makes the account authenticated, and that selects the road for added
    // scopes, where a taken port is passed over.
    StoreTokens(id, 600);
    TOAuth2RedirectListener occupant([](const std::string&, const std::string&) { return std::string(); });
    occupant.Activate(FRedirectPort);
    std::vector<std::string> log;
    TSASLOAuthDM manager(true, FArea);
    manager.SetOnLog([&](const std::string& text) { log.push_back(text); });
    ASSERT_TRUE(manager.SetOAuth2Provider(id));
    ASSERT_TRUE(manager.DoIncludeNewScopeAuthentication("https://mail.example/send", kAccount))
        << manager.LastOAuth2Error_description();

    EXPECT_NE(Page().find("OAUTH2 Authentication done."), std::string::npos);
    EXPECT_EQ(FMock.Calls("authorization_code"), 1);
    EXPECT_NE(manager.GetCurrentAccessToken(kAccount), "old-access");
    std::map<std::string, std::string> fields = BrowserURLFields();
    EXPECT_EQ(fields["response_type"], "code");
    EXPECT_EQ(fields["client_id"], "kalvora-test");
    // Only the added scope is asked for; include_granted_scopes tells the provider to keep those
    // granted before.
    EXPECT_EQ(fields["scope"], "https://mail.example/send");
    EXPECT_EQ(fields["include_granted_scopes"], "true");
    EXPECT_EQ(fields["login_hint"], kAccount);
    EXPECT_FALSE(fields["state"].empty());
    const std::string taken = "http://127.0.0.1:" + std::to_string(FRedirectPort);
    EXPECT_EQ(fields["redirect_uri"].rfind("http://127.0.0.1:", 0), 0u) << fields["redirect_uri"];
    EXPECT_NE(fields["redirect_uri"], taken) << "the redirect address follows the port that was free";

    // The app itself still redirects to its own port.
    std::filesystem::remove(FDir / "url.txt");
    TSASLOAuthDM fresh(true, FArea);
    ASSERT_TRUE(fresh.SetOAuth2Provider(id));
    // This account has no token, so the call is a first sign-in. The occupant still holds the
    // app's port, and the exception also shows that the move to another port was not saved with
    // the app.
    EXPECT_THROW(fresh.DoIncludeNewScopeAuthentication("x", "bert@example.org"), EOAuth2Exception)
        << "a first sign-in keeps to the app's port, which is taken";
}

TEST_F(OAuth2ManagerTest, IncludeScopeForAnAccountWithoutTokenSignsInWithAllScopes) {
    const TOAuth2AppID id = AddApp("Testanbieter");
    TSASLOAuthDM manager(true, FArea);
    ASSERT_TRUE(manager.SetOAuth2Provider(id));
    ASSERT_TRUE(manager.DoIncludeNewScopeAuthentication("https://mail.example/send", kAccount));
    std::map<std::string, std::string> fields = BrowserURLFields();
    // The app's own scopes come first and the added one follows after a space. As nothing was
    // granted before, include_granted_scopes is absent altogether and not merely false.
    EXPECT_EQ(fields["scope"], "openid email https://mail.example/send");
    EXPECT_EQ(fields.count("include_granted_scopes"), 0u);
    EXPECT_EQ(fields["redirect_uri"], "http://127.0.0.1:" + std::to_string(FRedirectPort));
    EXPECT_EQ(FMock.Calls("authorization_code"), 1);
    // Only this manager's copy of the app asks for more; the stored app keeps its scopes.
    EXPECT_EQ(TSASLOAuthDM(true, FArea).OAuth2Apps().back()->ProviderInfo.Scopes, "openid email");
}

TEST_F(OAuth2ManagerTest, IncludeScopeSignInEndsWhenNoPortIsLeft) {
    // Set before AddApp, which copies the port into the app. With 65534 taken the manager is
    // expected to give up, although the test leaves 65535 alone.
    FRedirectPort = 65534;
    const TOAuth2AppID id = AddApp("Testanbieter");
    StoreTokens(id, 600);
    TOAuth2RedirectListener occupant([](const std::string&, const std::string&) { return std::string(); });
    try {
        occupant.Activate(65534);
    } catch (const EOAuth2ListenerError&) {
        // taken by someone else: just as good
    }
    std::vector<std::string> log;
    TSASLOAuthDM manager(true, FArea);
    manager.SetOnLog([&](const std::string& text) { log.push_back(text); });
    ASSERT_TRUE(manager.SetOAuth2Provider(id));
    // The answer is whether the account is authenticated afterwards, not whether this sign-in
    // worked. The failure shows only in the log, and the old token stays in use.
    EXPECT_TRUE(manager.DoIncludeNewScopeAuthentication("https://mail.example/send", kAccount))
        << "the account stays signed in with its token";
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("OAUTH2 Authentication failed, HTTP server not startable, ", 0), 0u) << log.back();
    EXPECT_TRUE(BrowserURLFields().empty()) << "no browser was started";
    EXPECT_EQ(manager.GetCurrentAccessToken(kAccount), "old-access");
}

TEST_F(OAuth2ManagerTest, AnAppForTheEmbeddedWindowSignsInThroughTheBrowserWhileNoWindowCanRun) {
    nlohmann::json app = nlohmann::json::parse(AppJSON("Eingebettet"));
    // The app asks for the embedded window, but the test installs none. The manager then has to
    // take the default browser, which shows in the address file the script writes.
    app["InternalBrowserSupport"] = true;
    TOAuth2AppID id;
    {
        TSASLOAuthDM manager(true, FArea);
        id = manager.AddOAuth2Provider(app.dump())->ProviderInfo.ID;
    }
    TSASLOAuthDM manager(true, FArea);
    ASSERT_TRUE(manager.SetOAuth2Provider(id));
    ASSERT_TRUE(manager.DoAuthentication(kAccount)) << manager.LastOAuth2Error_description();
    EXPECT_FALSE(BrowserURLFields().empty());
    // The manager turns the setting off in its own current app only. Adding another app afterwards
    // saves the list, and that must not carry the changed setting into the store.
    EXPECT_FALSE(manager.ProviderInfo().InternalBrowserSupport);
    // Saving the list afterwards keeps the user's choice for a later start.
    ASSERT_NE(manager.AddOAuth2Provider(AppJSON("Noch eine")), nullptr);
    TSASLOAuthDM reloaded(true, FArea);
    ASSERT_TRUE(reloaded.SetOAuth2Provider(id));
    EXPECT_TRUE(reloaded.ProviderInfo().InternalBrowserSupport);
}

// Looks at tokens the way a mail client without a user does: a set that is due gets refreshed and
// saved, and a missing one leads to an error text instead of a sign-in.
TEST_F(OAuth2ManagerTest, TokenProviderRefreshesWhatIsDueAndNeverSignsIn) {
    const TOAuth2AppID id = AddApp("Testanbieter");
    TOAuth2TokenProvider provider(FArea);
    EXPECT_TRUE(provider.HasApp(id));
    EXPECT_FALSE(provider.HasApp("{00000000-0000-0000-0000-000000000000}"));
    std::string token, error;

    EXPECT_FALSE(provider.AccessToken(id, kAccount, token, error));
    EXPECT_EQ(error, kOAuth2SignInNeededHint);
    TSASLOAuthDM manager(true, FArea);
    ASSERT_TRUE(manager.SetOAuth2Provider(id));
    // AutoCallAuthenticate is false here, so the missing token may only be reported.
    EXPECT_FALSE(manager.PrepareMessageClient(TMailSendReceiveAuthVariants::msrAuthXOAUTH2, kAccount, false, error));
    EXPECT_EQ(error, "Can't get access token in a service application, use console to retrieve an access token.");
    EXPECT_FALSE(provider.AccessToken(id, "  ", token, error));
    EXPECT_EQ(error, "Der Benutzername/E-Mail-Adresse ist notwendig.");

    // Expired, inside the last minute, and good for ten minutes. The first two each cost one
    // refresh and the third none, so the running count goes 1, 2, 2.
    struct Case {
        double expiresIn;
        bool refreshed;
    } cases[] = {{-1, true}, {30, true}, {600, false}};
    int refreshes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expiresIn);
        StoreTokens(id, c.expiresIn);
        ASSERT_TRUE(provider.AccessToken(id, kAccount, token, error)) << error;
        EXPECT_EQ(token != "old-access", c.refreshed);
        refreshes += c.refreshed ? 1 : 0;
        EXPECT_EQ(FMock.Calls("refresh_token"), refreshes);
        // The refreshed set was saved: the next call finds it fresh.
        std::string again;
        // Had the new set not been saved, this call would refresh again, and the count checked in
        // the next case would be one too high.
        ASSERT_TRUE(provider.AccessToken(id, kAccount, again, error));
        EXPECT_EQ(again, token);
    }
}

// What a send is told when the account has no usable token: each cause in words of its own.
TEST_F(OAuth2ManagerTest, TokenFailuresSayWhatHappened) {
    std::string token, error;
    {
        SCOPED_TRACE("another account of the app has a token, this one has none");
        const TOAuth2AppID id = AddApp("Geteilt");
        // Valid for a day, since expiry counts in days. A search that went by the app alone would
        // hand this token to kAccount.
        TOAuth2Store(FArea).SaveToken(OAuth2TokenName(id, "b_c@example.org"),
                                      {"other-access", "other-refresh", kv::base::Now() + 1, 0, "openid"});
        EXPECT_FALSE(TOAuth2TokenProvider(FArea).AccessToken(id, kAccount, token, error));
        EXPECT_EQ(error, kOAuth2SignInNeededHint);
    }
    {
        SCOPED_TRACE("the provider refuses the refresh (a revoked grant)");
        const TOAuth2AppID id = AddApp("Widerrufen", "refused");
        // Already expired, so the call must go to the provider. There the client id "refused"
        // brings the refusal, whose reason has to follow in brackets after the general text.
        StoreTokens(id, -1);
        EXPECT_FALSE(TOAuth2TokenProvider(FArea).AccessToken(id, kAccount, token, error));
        EXPECT_EQ(error.rfind("Token is expired or not set. Authenticate again to get a access token. "
                              "(invalid_grant: Code abgelaufen",
                              0),
                  0u)
            << error;
    }
    {
        SCOPED_TRACE("a token the mail server refused is refreshed before its time");
        const TOAuth2AppID id = AddApp("Vorzeitig");
        StoreTokens(id, 600);
        // The counters of the mock run on through the whole test, so only the difference to this
        // value says anything.
        const int before = FMock.Calls("refresh_token");
        ASSERT_TRUE(TOAuth2TokenProvider(FArea).RefreshedAccessToken(id, kAccount, token, error)) << error;
        EXPECT_NE(token, "old-access");
        EXPECT_EQ(FMock.Calls("refresh_token"), before + 1);
        std::string stored;
        ASSERT_TRUE(TOAuth2TokenProvider(FArea).AccessToken(id, kAccount, stored, error));
        EXPECT_EQ(stored, token);
    }
    {
        SCOPED_TRACE("the user denies the consent at the sign-in");
        ::setenv("KV_TEST_BROWSER_MODE", "deny", 1);
        // This block comes last in the test because the "deny" mode set for it stays in force
        // until the next SetUp.
        const TOAuth2AppID id = AddApp("Verweigert");
        EXPECT_FALSE(SignInOAuth2Account(id, kAccount, error, FArea));
        EXPECT_EQ(error,
                  "Die Anmeldung beim OAuth2-Anbieter wurde verweigert (access_denied Zugriff verweigert). Ohne "
                  "Ihre Zustimmung beim Anbieter kann über dieses Konto keine E-Mail versendet werden.");
    }
}

// Tokens in an answer the program cannot use, or in its warning about a token it cannot refresh,
// reach neither a box, nor the page the browser shows after the sign-in, nor the error text the
// caller shows and keeps. The provider's answers: a token answer without access token but with the
// others, one that is not JSON, a refused refresh that carries tokens and the refresh token sent.
TEST_F(OAuth2ManagerTest, TokensInAnswersTheProgramCannotUseReachNoBoxPageOrErrorText) {
    std::vector<std::string> boxes;
    // The presenter takes the place of real message boxes: it keeps the text and answers OK at
    // once, so no box can hold up the test.
    kv::base::SetMsgBoxPresenter([&](const kv::base::TMsgBoxRequest& request) {
        boxes.push_back(request.PlainText);
        return kv::base::idOK;
    });
    // Takes the presenter away again on each way out, including the early return of a failed
    // ASSERT. It is declared after boxes and so destroyed before it, which matters because the
    // presenter writes to that vector.
    struct TRestore {
        ~TRestore() { kv::base::SetMsgBoxPresenter({}); }
    } restore;
    // The provider's own tokens (server.js) and those stored before a refresh.
    const std::vector<std::string> secrets = {"geheimes-access-token", "geheimes-refresh-token", "geheimes-id-token",
                                              "old-access", "old-refresh"};
    const auto expectNoSecret = [&](const std::string& where, const std::string& text) {
        for (const std::string& secret : secrets)
            EXPECT_EQ(text.find(secret), std::string::npos) << where << " shows " << secret << ":\n" << text;
    };
    // Reached is text that must be present. It proves that the provider's answer really got as far
    // as the page or the error text, without which the search for secrets would succeed on an
    // empty string. The page is HTML, so a quotation mark of the answer appears there as &quot;.
    struct TCase {
        const char* What;
        const char* ClientId;
        const char* TokenPath;
        bool SignIn;          // else a refresh of stored tokens
        const char* Reached;  // what the page (sign-in) or the error text (refresh) says
    } cases[] = {
        {"sign-in, answer without access token", "no-access", "/token", true,
         "ChangeAuthCodeToAccessToken: access_token empty, response {&quot;"},
        {"sign-in, answer that is no JSON", "kalvora-test", "/token-text", true,
         "ChangeAuthCodeToAccessToken: access_token empty, response (no JSON object, "},
        {"refresh, refused with tokens", "refused-with-tokens", "/token", false,
         "Token is expired or not set. Authenticate again to get a access token. (invalid_grant: Code abgelaufen {"},
        {"refresh, answer that is no JSON", "kalvora-test", "/token-text", false,
         "Token is expired or not set. Authenticate again to get a access token."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        nlohmann::json app = nlohmann::json::parse(AppJSON(c.What, c.ClientId));
        // Changed before the app is added, because the endpoint decides which kind of answer the
        // mock gives for this case.
        app["AccessTokenEndpoint"] = FMock.URL(c.TokenPath);
        TOAuth2AppID id;
        {
            TSASLOAuthDM manager(true, FArea);
            TOAuth2App* added = manager.AddOAuth2Provider(app.dump());
            ASSERT_NE(added, nullptr);
            id = added->ProviderInfo.ID;
        }
        boxes.clear();
        std::string error, token;
        if (c.SignIn) {
            EXPECT_FALSE(SignInOAuth2Account(id, kAccount, error, FArea));
            const std::string page = Page();
            EXPECT_NE(page.find(c.Reached), std::string::npos) << page;
            expectNoSecret("the browser's page", page);
        } else {
            // Expired on purpose: a token that was still good would be returned without asking the
            // provider.
            StoreTokens(id, -1);
            EXPECT_FALSE(TOAuth2TokenProvider(FArea).AccessToken(id, kAccount, token, error));
            EXPECT_EQ(error.rfind(c.Reached, 0), 0u) << error;
        }
        // The caller's text, the manager's kept error text within it.
        expectNoSecret("the error text", error);
        // The part after << is evaluated only when the check fails, so front() is never called on
        // an empty list.
        EXPECT_TRUE(boxes.empty()) << boxes.front();
    }

    // A token answer without refresh token is taken, with a warning box that names no token.
    const TOAuth2AppID id = AddApp("Ohne Erneuerung", "no-refresh");
    std::string error, token;
    boxes.clear();
    ASSERT_TRUE(SignInOAuth2Account(id, kAccount, error, FArea)) << error;
    // Fetches the token that the warning must not contain. Exactly one box afterwards means that
    // the sign-in warned once and this second use of the token did not repeat it.
    ASSERT_TRUE(TOAuth2TokenProvider(FArea).AccessToken(id, kAccount, token, error)) << error;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("OAUTH2 warning: refresh_token is empty, access_token will expire in ", 0), 0u) << boxes[0];
    EXPECT_EQ(boxes[0].find(token), std::string::npos) << boxes[0];
}

TEST_F(OAuth2ManagerTest, LogoutAndRevokeForgetTheTokens) {
    const TOAuth2AppID full = AddApp("Mit Abmeldung");
    const TOAuth2AppID bare = AddApp("Ohne Abmeldung", "kalvora-test", false, false);
    TSASLOAuthDM manager(true, FArea);
    int code = 0;
    std::string text;

    StoreTokens(full, 600);
    ASSERT_TRUE(manager.SetOAuth2Provider(full));
    // Logout and revocation take no address, they work on the account set here.
    manager.SetAccount(kAccount);
    EXPECT_TRUE(manager.LogoutAuthentication(code, text));
    EXPECT_EQ(code, 200);
    EXPECT_EQ(FMock.Calls("logout"), 1);
    EXPECT_TRUE(manager.GetSavedTokensForApp("Mit Abmeldung").empty());

    // The logout above has removed the set, so the revocation needs a new one. It ends with a
    // logout of its own, which is why the logout count rises to 2.
    StoreTokens(full, 600);
    EXPECT_TRUE(manager.RevokeAuthentication(code, text));
    EXPECT_EQ(FMock.Calls("revoke"), 1);
    EXPECT_EQ(FMock.Calls("logout"), 2);
    EXPECT_TRUE(manager.GetCurrentAccessToken(kAccount).empty());

    StoreTokens(bare, 600);
    ASSERT_TRUE(manager.SetOAuth2Provider(bare));
    manager.SetAccount(kAccount);
    // Reset because it still holds the status of an earlier request; only then does the 0 below
    // prove that none was sent.
    code = 0;
    EXPECT_TRUE(manager.LogoutAuthentication(code, text));
    EXPECT_EQ(code, 0);  // no request without an endpoint
    EXPECT_TRUE(manager.GetSavedTokensForApp("Ohne Abmeldung").empty());
    StoreTokens(bare, 600);
    // Without an endpoint the provider cannot be told, so the answer is false, whereas the logout
    // above counts as done. The local tokens are forgotten in both cases.
    EXPECT_FALSE(manager.RevokeAuthentication(code, text));
    EXPECT_TRUE(manager.GetSavedTokensForApp("Ohne Abmeldung").empty());
}

TEST_F(OAuth2ManagerTest, DeletingAnAppDeletesItsTokensAndSecret) {
    const TOAuth2AppID gone = AddApp("Weg");
    const TOAuth2AppID kept = AddApp("Bleibt");
    StoreTokens(gone, 600);
    // A second account of the same app, with an underscore in its address. The list below must
    // give the address back whole, so the underscore must not be mistaken for part of the token's
    // name.
    TOAuth2Store(FArea).SaveToken(OAuth2TokenName(gone, "b_c@example.org"), {"a", "r", 0, 0, ""});
    StoreTokens(kept, 600);

    TSASLOAuthDM manager(true, FArea);
    EXPECT_EQ(manager.GetSavedClientEMailAddressesForApp("Weg"),
              (std::vector<std::string>{kAccount, "b_c@example.org"}));
    EXPECT_TRUE(manager.DeleteOAuth2ProviderByID(gone));
    EXPECT_FALSE(manager.DeleteOAuth2ProviderByID(gone));
    EXPECT_FALSE(SecretStore().Lookup(OAuth2TokenName(gone, kAccount)));
    // The app's own secret is kept apart from the tokens, under its id with a suffix, and has to
    // go with the app as well.
    EXPECT_FALSE(SecretStore().Lookup(gone + "_ClientSecret"));
    EXPECT_TRUE(SecretStore().Lookup(OAuth2TokenName(kept, kAccount)));

    TSASLOAuthDM reloaded(true, FArea);
    EXPECT_FALSE(reloaded.OAuth2ProviderExists(gone));
    EXPECT_EQ(reloaded.GetOAuth2AppFromOAuth2AppID(kept), "Bleibt");
    EXPECT_TRUE(reloaded.GetSavedTokensForApp("Weg").empty());
}

// Runs without the fixture, as no provider is contacted, and therefore sets up its own secret
// store and area.
TEST(OAuth2Manager, AppListRules) {
    SetSecretStore(std::make_shared<TSecretFileStore>(kv::test::TTempDir().Path() / "s.json"));
    const std::string area = "Software\\Harnwick Software\\OAuth2Test\\" + NewOAuth2AppID();
    TSASLOAuthDM manager(true, area);
    const std::vector<TOAuth2AppID> builtIn = GetBuiltInAppIds();
    // Two built-in apps stand in front, so the first user app gets index 2 and index 3 is already
    // out of range.
    ASSERT_EQ(manager.GetOAuth2Providers().size(), 2u);
    EXPECT_EQ(manager.OAuth2Apps()[0]->ProviderInfo.ID, builtIn[0]);

    TOAuth2App* mine = manager.AddOAuth2Provider(R"({"AppAuthName":"Meine App","AppAccessData_ClientSecret":"x"})");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(manager.AddOAuth2Provider(R"({"AppAuthName":"meine APP"})"), nullptr);
    EXPECT_EQ(manager.AddOAuth2Provider(R"({"AppAuthName":""})"), nullptr);
    // The same spelling goes to both lookups: the one for provider names ignores case and finds
    // the app, the other compares exactly and gives an empty id.
    EXPECT_EQ(manager.GetOAuth2ProviderIdFromName("MEINE app"), mine->ProviderInfo.ID);
    EXPECT_EQ(manager.GetIDForOAuth2App("MEINE app"), "");
    EXPECT_FALSE(manager.SetOAuth2ProviderByName("meine app"));
    EXPECT_TRUE(manager.SetOAuth2ProviderByListIndex(2));
    EXPECT_FALSE(manager.SetOAuth2ProviderByListIndex(3));
    EXPECT_FALSE(manager.SetOAuth2Provider("{nope}"));
    // The failed selections before this line must leave the current app as it was.
    EXPECT_EQ(manager.ProviderInfo().AppAuthName, "Meine App");

    EXPECT_FALSE(manager.EditOAuth2Provider(builtIn[0], R"({"AppAuthName":"X"})"));
    EXPECT_FALSE(manager.DeleteOAuth2ProviderByID(builtIn[1]));
    const TOAuth2AppID id = mine->ProviderInfo.ID;
    EXPECT_TRUE(manager.EditOAuth2Provider(id, R"({"AppAuthName":"Meine App","defaultSmtpHost":"SMTP.Example.org"})"));
    // Host names compare ignoring case, but each kind of server has its own: the address set for
    // SMTP is not accepted for IMAP.
    EXPECT_TRUE(manager.IsKnownAppServer("smtp.example.ORG", TServerType::stSMTP));
    EXPECT_FALSE(manager.IsKnownAppServer("smtp.example.org", TServerType::stIMAP4));
    EXPECT_TRUE(TSASLOAuthDM::OAuth2ProviderAppAuthNameExists("meine app", true, area));

    // Starts with old text, because a successful call has to clear the error and not merely leave
    // it untouched.
    std::string error = "alt";
    EXPECT_TRUE(manager.PrepareMessageClient(TMailSendReceiveAuthVariants::msrAuthDefault, "", false, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(manager.LastOAuth2Error_description(),
              "No OAuth2 error description, possibly access_token, refresh_token empty or settings not complete.");
    SetSecretStore(nullptr);
}

TEST(OAuth2Authenticator, ExpiryKeepsAMinuteInHand) {
    // With 30 seconds left a token counts as expired even though earlier is only 1, while 120
    // seconds are enough. A larger value for earlier widens the margin: at 300, a token with 120
    // seconds left is due and one with 400 is not.
    struct Case {
        double expiresIn;  // seconds from now; 0 means no expiry at all
        int earlier;
        bool expired;
    } cases[] = {{0, 1, true}, {-1, 1, true}, {30, 1, true}, {120, 1, false}, {120, 300, true}, {400, 300, false}};
    for (const Case& c : cases) {
        TEnhancedOAuth2Authenticator a;
        // An expiry of 0 means that none is known, and such a token is treated as expired.
        a.AccessTokenExpiry = c.expiresIn == 0 ? 0 : kv::base::Now() + c.expiresIn / 86400.0;
        EXPECT_EQ(a.IsCurrentAccessTokenExpired(c.earlier), c.expired) << c.expiresIn << " " << c.earlier;
    }
    // RFC 7636 appendix B.
    EXPECT_EQ(PKCEChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    EXPECT_EQ(RedactedResponse(R"({"access_token":"A","error":"e"})"), R"({"access_token":"***","error":"e"})");
    // An answer that is not a JSON object cannot be masked field by field, so only its length is
    // shown; the text passed in has 32 bytes.
    EXPECT_EQ(RedactedResponse("access_token=A&token_type=bearer"), "(no JSON object, 32 bytes)");
}

// A token endpoint that sends more than any token answer holds, announced or not: the call ends
// with the server named instead of taking whatever comes.
TEST(OAuth2Authenticator, ATokenAnswerLargerThanItsLimitEndsTheCall) {
    kv::test::TPythonPeer server(std::string(KV_SOURCE_DIR) + "/oauth_net/net/testdata/http_peer.py", {"--ready"});
    // Both ways of overrunning the limit: with the size announced beforehand, and without, where
    // it can only be noticed while the answer is being read.
    for (const std::string announce : {"0", "1"}) {
        SCOPED_TRACE("announce=" + announce);
        TEnhancedOAuth2Authenticator a;
        a.ClientID = "kalvora";
        a.RefreshToken = "refresh";
        // One byte more than the limit, the smallest answer that has to be refused.
        a.AccessTokenEndpoint = "http://127.0.0.1:" + std::to_string(server.Port()) +
                                "/flood?announce=" + announce + "&bytes=" + std::to_string(OAuth2ReplyBodyLimit + 1);
        try {
            // No expiry is set in this authenticator, so the token counts as due and the request
            // is really made.
            a.RefreshAccessTokenIfRequired(0);
            // Unlike FAIL this does not return, so the second way is still tried when the first
            // one goes wrong.
            ADD_FAILURE() << "the whole answer was taken";
        } catch (const EHttpBodyTooLarge& e) {
            EXPECT_STREQ(e.what(),
                         "Die Antwort des Servers 127.0.0.1 ist größer als 1 MB; die Übertragung wurde abgebrochen.");
        }
        EXPECT_EQ(a.AccessToken, "");
    }
}

}  // namespace
}  // namespace kv::net
