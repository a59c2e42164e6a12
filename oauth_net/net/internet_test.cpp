// Tests of the program's web requests: contents by the proxy settings, addresses opened in the browser.
#include "oauth_net/net/internet.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "base/message_box.h"
#include "oauth_net/net/credential_prompt.h"
#include "oauth_net/net/http_transfer.h"
#include "oauth_net/net/wininet_wrapper.h"
#include "tests/support/environment.h"
#include "tests/support/free_port.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace kv::net {
namespace {

using kv::base::TProxySetting;
using kv::base::TProxySettings;
using kv::test::FreeLoopbackPort;

// A program started for one test and ended with it; its standard input stays open until then.
class TPeerProcess {
public:
    TPeerProcess(const std::vector<std::string>& argv, bool readPort) {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawnp(&FPid, args[0], &actions, nullptr, args.data(), environ) != 0)
            throw std::runtime_error("cannot start " + argv[0]);
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        FInput = toChild[1];
        FOutput = fromChild[0];
        if (readPort) {
            std::string line;
            char c;
            while (read(FOutput, &c, 1) == 1 && c != '\n') line += c;
            Port = std::stoi(line);
        }
    }
    ~TPeerProcess() {
        close(FInput);
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
        close(FOutput);
    }
    int Port = 0;

private:
    pid_t FPid = -1;
    int FInput = -1, FOutput = -1;
};

std::string PeerScript() { return std::string(KV_SOURCE_DIR) + "/oauth_net/net/testdata/http_peer.py"; }

// Records the error boxes a test causes.
class TRecordedBoxes {
public:
    TRecordedBoxes() {
        kv::base::SetMsgBoxPresenter([this](const kv::base::TMsgBoxRequest& request) {
            Texts.push_back(request.PlainText);
            return kv::base::idOK;
        });
    }
    ~TRecordedBoxes() { kv::base::SetMsgBoxPresenter({}); }
    std::vector<std::string> Texts;
};

// Answers the credential prompt as a user would, counting the questions.
class TScriptedPrompt {
public:
    TScriptedPrompt(std::string user, std::string password, bool ok = true) {
        SetCredentialPrompt([this, user, password, ok](std::string& u, std::string& p) {
            ++Asked;
            u = user;
            p = password;
            return ok;
        });
    }
    ~TScriptedPrompt() { SetCredentialPrompt({}); }
    int Asked = 0;
};

class WebFetching : public ::testing::Test {
protected:
    WebFetching() : FPeer({"/usr/bin/python3", PeerScript()}, true) {}
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(FPeer.Port) + path; }
    TPeerProcess FPeer;
    TProxySettings FDirect;
};

TEST_F(WebFetching, ReadsTextAndBytes) {
    TInternetRequestClass request;
    kv::base::TStringList lines;
    ASSERT_TRUE(request.GetWebsiteContent(Url("/utf8"), FDirect, lines, true));
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines[0], "Grüße");

    std::string content;
    ASSERT_TRUE(GetURLContent(Url("/latin1"), FDirect, content, true, false, "", ""));
    EXPECT_EQ(content, "Grüße");  // not UTF-8: read in the ANSI code page

    kv::base::TMemoryStream stream;
    ASSERT_TRUE(request.GetWebsiteContent(Url("/latin1"), FDirect, stream, true));
    EXPECT_EQ(stream.Bytes(), "Gr\xfc\xdf" "e");
}

TEST_F(WebFetching, OnlyTheStreamFormFollowsRedirects) {
    TInternetRequestClass request;
    kv::base::TMemoryStream stream;
    ASSERT_TRUE(request.GetWebsiteContent(Url("/redirect"), FDirect, stream, true));
    EXPECT_EQ(stream.Bytes(), "Grüße\r\nzweite Zeile");

    TRecordedBoxes boxes;
    kv::base::TStringList lines;
    EXPECT_FALSE(request.GetWebsiteContent(Url("/redirect"), FDirect, lines, false));
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_NE(boxes.Texts[0].find("302"), std::string::npos) << boxes.Texts[0];
}

TEST_F(WebFetching, FailuresShowTheSpecifiedTextUnlessSilent) {
    TRecordedBoxes boxes;
    TInternetRequestClass request;
    kv::base::TMemoryStream stream;
    EXPECT_FALSE(request.GetWebsiteContent(Url("/missing"), FDirect, stream, true));
    EXPECT_TRUE(boxes.Texts.empty());
    EXPECT_FALSE(request.GetWebsiteContent(Url("/missing"), FDirect, stream, false));
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_EQ(boxes.Texts[0], "Beim Aufruf der Seite " + Url("/missing") +
                                  " ist ein Fehler aufgetreten.\r\n\r\nFehler: HTTP/1.1 404 Not Found");
    // nothing listens: an error without answer
    EXPECT_FALSE(request.GetWebsiteContent("http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/", FDirect, stream,
                                           false));
    EXPECT_EQ(boxes.Texts.size(), 2u);
}

TEST_F(WebFetching, CredentialsInTheAddressTravelAsBasicAuthentication) {
    TScriptedPrompt prompt("falsch", "falsch");
    const std::string withBoth = "http://anna:geheim@127.0.0.1:" + std::to_string(FPeer.Port) + "/protected";
    TInternetRequestClass request;
    kv::base::TMemoryStream stream;
    ASSERT_TRUE(request.GetWebsiteContent(withBoth, FDirect, stream, true));
    EXPECT_EQ(stream.Bytes(), "drin");
    EXPECT_EQ(prompt.Asked, 0);
    EXPECT_EQ(request.BasicUserName, "anna");  // kept for the next fetches

    // a user without password is no credential: the address goes as it is, and the user is asked
    const std::string userOnly = "http://anna@127.0.0.1:" + std::to_string(FPeer.Port) + "/protected";
    TInternetRequestClass other;
    EXPECT_FALSE(other.GetWebsiteContent(userOnly, FDirect, stream, true));
    EXPECT_TRUE(other.BasicUserName.empty());
    EXPECT_EQ(prompt.Asked, 3);
}

TEST_F(WebFetching, AsksForCredentialsOnTheMainThreadOnly) {
    TScriptedPrompt prompt("anna", "geheim");
    TInternetRequestClass request;
    kv::base::TMemoryStream stream;
    ASSERT_TRUE(request.GetWebsiteContent(Url("/protected"), FDirect, stream, true));
    EXPECT_EQ(stream.Bytes(), "drin");
    EXPECT_EQ(prompt.Asked, 1);

    bool fetched = true;
    std::thread worker([&] {
        TInternetRequestClass onWorker;
        kv::base::TMemoryStream workerStream;
        fetched = onWorker.GetWebsiteContent(Url("/protected"), FDirect, workerStream, true);
    });
    worker.join();
    EXPECT_FALSE(fetched);
    EXPECT_EQ(prompt.Asked, 1);

    TInternetRequestClass noPrompt;
    noPrompt.SupportBasicAuthorisation = false;
    EXPECT_FALSE(noPrompt.GetWebsiteContent(Url("/protected"), FDirect, stream, true));
    EXPECT_EQ(prompt.Asked, 1);
}

TEST_F(WebFetching, DirectFetchIgnoresTheEnvironmentProxy) {
    // a proxy that does not exist: the direct road must not try it
    kv::test::TScopedEnvironment env({{"http_proxy", "http://127.0.0.1:" + std::to_string(FreeLoopbackPort())},
                                      {"no_proxy", std::nullopt},
                                      {"NO_PROXY", std::nullopt}});
    TInternetRequestClass request;
    kv::base::TMemoryStream stream;
    EXPECT_TRUE(request.GetWebsiteContent(Url("/utf8"), FDirect, stream, true));
}

// tinyproxy on loopback, optionally demanding basic authentication.
class TTinyProxy {
public:
    explicit TTinyProxy(bool withAuthentication) : Port(FreeLoopbackPort()) {
        std::string config = "Port " + std::to_string(Port) + "\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\n" +
                             "LogLevel Critical\nLogFile \"" + (FDir / "log").string() + "\"\nPidFile \"" +
                             (FDir / "pid").string() + "\"\n";
        if (geteuid() == 0) config += "User nobody\nGroup nogroup\n";
        if (withAuthentication) config += "BasicAuth proxyuser proxypass\n";
        kv::test::WriteWholeFile(FDir / "tinyproxy.conf", config);
        FProcess = std::make_unique<TPeerProcess>(
            std::vector<std::string>{"tinyproxy", "-d", "-c", (FDir / "tinyproxy.conf").string()}, false);
        // wait until it listens
        for (int i = 0; i < 200; ++i) {
            int s = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<uint16_t>(Port));
            const bool up = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            close(s);
            if (up) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        throw std::runtime_error("tinyproxy did not start");
    }
    int Port;

private:
    kv::test::TTempDir FDir;
    std::unique_ptr<TPeerProcess> FProcess;
};

TEST_F(WebFetching, GoesThroughAManualProxyWithItsCredentials) {
    if (access("/usr/bin/tinyproxy", X_OK) != 0) GTEST_SKIP() << "tinyproxy is not installed";
    TTinyProxy proxy(true);
    TProxySettings manual;
    manual.ProxySetting = TProxySetting::proxyManual;
    manual.ProxyServer = "127.0.0.1";
    manual.ProxyPort = proxy.Port;
    manual.ProxyUserName = "proxyuser";
    manual.ProxyPassword = "proxypass";

    TInternetRequestClass request;
    kv::base::TMemoryStream stream;
    ASSERT_TRUE(request.GetWebsiteContent(Url("/echo"), manual, stream, true));
    const auto echo = nlohmann::json::parse(stream.Bytes());
    EXPECT_TRUE(echo["headers"].contains("via")) << stream.Bytes();
    EXPECT_EQ(echo["headers"]["user-agent"], "Mozilla/5.0 (compatible; Kalvora)");

    manual.ProxyPassword = "falsch";
    kv::base::TMemoryStream refused;
    EXPECT_FALSE(request.GetWebsiteContent(Url("/echo"), manual, refused, true));
}

TEST_F(WebFetching, TheSystemProxyRoadUsesTheEnvironment) {
    if (access("/usr/bin/tinyproxy", X_OK) != 0) GTEST_SKIP() << "tinyproxy is not installed";
    TTinyProxy proxy(false);
    kv::test::TScopedEnvironment env({{"http_proxy", "http://127.0.0.1:" + std::to_string(proxy.Port)},
                                      {"no_proxy", std::nullopt},
                                      {"NO_PROXY", std::nullopt}});
    TProxySettings system;
    system.ProxySetting = TProxySetting::proxyWinINet;
    TInternetRequestClass request;
    kv::base::TMemoryStream stream;
    ASSERT_TRUE(request.GetWebsiteContent(Url("/echo"), system, stream, true));
    const auto echo = nlohmann::json::parse(stream.Bytes());
    EXPECT_TRUE(echo["headers"].contains("via")) << stream.Bytes();
    EXPECT_EQ(echo["headers"]["user-agent"], "Mozilla/5.0 (compatible; Kalvora)");
}

class WinInetWrapper : public WebFetching {};

TEST_F(WinInetWrapper, Repeats401OnceWithStoredOrPromptedCredentials) {
    TWinInetWrapper wrapper;
    wrapper.BasicAuthentication = true;
    wrapper.BasicAuthenticationUsername = "anna";
    wrapper.BasicAuthenticationPassword = "geheim";
    EXPECT_EQ(wrapper.Get(Url("/protected")), "drin");
    EXPECT_EQ(wrapper.ResponseCode(), 200);

    wrapper.BasicAuthentication = false;
    {
        TScriptedPrompt cancelled("anna", "geheim", false);
        try {
            wrapper.Get(Url("/protected"));
            FAIL() << "no exception";
        } catch (const EWinInetError& e) {
            EXPECT_STREQ(e.what(), "HTTP/1.1 401 Unauthorized");
        }
        EXPECT_EQ(wrapper.ResponseCode(), 401);
    }
    {
        TScriptedPrompt emptyPassword("anna", "");
        EXPECT_THROW(wrapper.Get(Url("/protected")), EWinInetError);
        EXPECT_EQ(emptyPassword.Asked, 1);  // asked once, not repeated
    }
    {
        TScriptedPrompt right("anna", "geheim");
        EXPECT_EQ(wrapper.Get(Url("/protected")), "drin");
        // the credentials served that one request only
        EXPECT_EQ(wrapper.Get(Url("/protected")), "drin");
        EXPECT_EQ(right.Asked, 2);
    }
}

TEST_F(WinInetWrapper, StatusChangeFollowsEveryRequestThroughItsStages) {
    constexpr std::uint32_t resolving = 10, connecting = 20, connected = 21, sending = 30, receiving = 40,
                            closing = 50;
    using Statuses = std::vector<std::uint32_t>;
    const Statuses oneRequest{resolving, connecting, connected, sending, receiving, closing};
    struct Case {
        const char* what;
        std::string url;
        bool fails;
        Statuses expected;
    } cases[] = {
        {"one request", Url("/utf8"), false, oneRequest},
        {"a failure answer", Url("/missing"), true, oneRequest},
        // The redirect goes over the same connection: taken up again, with a second request.
        {"redirect",
         Url("/redirect"),
         false,
         {resolving, connecting, connected, sending, receiving, connected, sending, receiving, closing}},
        // Stored credentials after a 401: a second transfer from the start.
        {"401 repeated",
         Url("/protected"),
         false,
         {resolving, connecting, connected, sending, receiving, closing, resolving, connecting, connected,
          sending, receiving, closing}},
        {"nobody listening",
         "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/",
         true,
         {resolving, connecting, closing}},
    };
    TWinInetWrapper wrapper;
    wrapper.BasicAuthentication = true;
    wrapper.BasicAuthenticationUsername = "anna";
    wrapper.BasicAuthenticationPassword = "geheim";
    Statuses seen;
    wrapper.StatusChange = [&](TWinInetWrapper& sender, std::uint32_t status) {
        EXPECT_EQ(&sender, &wrapper);
        seen.push_back(status);
    };
    for (const Case& c : cases) {
        seen.clear();
        if (c.fails)
            EXPECT_THROW(wrapper.Get(c.url), EWinInetError) << c.what;
        else
            EXPECT_NO_THROW(wrapper.Get(c.url)) << c.what;
        EXPECT_EQ(seen, c.expected) << c.what;
    }

    // A handler that raises leaves the request alone.
    wrapper.StatusChange = [](TWinInetWrapper&, std::uint32_t) { throw std::runtime_error("Handler"); };
    EXPECT_EQ(wrapper.Get(Url("/utf8")), "Grüße\r\nzweite Zeile");
}

TEST_F(WinInetWrapper, PostsFormsAndJsonWithTheirHeaders) {
    TWinInetWrapper wrapper("Prüfagent");
    TURLEncodedFormStream form;
    form.AddFormField("name", "Müller & Co.");
    const auto posted = nlohmann::json::parse(wrapper.Post(Url("/echo"), &form));
    EXPECT_EQ(posted["method"], "POST");
    EXPECT_EQ(posted["headers"]["content-type"], "application/x-www-form-urlencoded");
    EXPECT_EQ(posted["body"], "name=M%C3%BCller+%26+Co.");

    TMultiPartFormDataStream multipart;
    multipart.AddFile("datei", "rechnung.xml", "text/xml", "<a/>");
    kv::base::TMemoryStream answer("alt");
    ASSERT_TRUE(wrapper.Post(Url("/echo"), &multipart, answer));
    const auto multipartEcho = nlohmann::json::parse(answer.Bytes());
    EXPECT_EQ(multipartEcho["headers"]["content-type"], multipart.ContentType());
    EXPECT_NE(multipartEcho["body"].get<std::string>().find("filename=\"rechnung.xml\""), std::string::npos);

    kv::base::TStringList headers;
    headers.Add("X-Extra=eins");
    headers.Add("Accept=NIL");
    const auto json = nlohmann::json::parse(wrapper.PostJSON(Url("/echo"), R"({"a":1})", &headers));
    EXPECT_EQ(json["headers"]["content-type"], "application/json");
    EXPECT_EQ(json["headers"]["x-extra"], "eins");
    EXPECT_FALSE(json["headers"].contains("accept"));
    EXPECT_EQ(json["body"], R"({"a":1})");

    EXPECT_THROW(wrapper.PostJSON(Url("/missing"), "{}", nullptr), EWinInetError);
    EXPECT_EQ(wrapper.ResponseCode(), 404);
}

// A server that sends more than a fetched page may hold, with its length announced or without
// (sending until it closes): the transfer ends with the server named; a page within the limit
// still arrives whole.
TEST_F(WebFetching, AnAnswerLargerThanItsLimitEndsTheTransferNamingTheServer) {
    const std::string tooLarge =
        "Die Antwort des Servers 127.0.0.1 ist größer als 32 MB; die Übertragung wurde abgebrochen.";
    const std::string over = std::to_string(WebFetchBodyLimit + 1);
    for (const std::string announce : {"0", "1"}) {
        SCOPED_TRACE("announce=" + announce);
        const std::string url = Url("/flood?bytes=" + over + "&announce=" + announce);
        {
            TRecordedBoxes boxes;
            TInternetRequestClass request;
            kv::base::TMemoryStream stream;
            EXPECT_FALSE(request.GetWebsiteContent(url, FDirect, stream, false));
            ASSERT_EQ(boxes.Texts.size(), 1u);
            EXPECT_EQ(boxes.Texts[0],
                      "Beim Aufruf der Seite " + url + " ist ein Fehler aufgetreten.\r\n\r\nFehler: " + tooLarge);
        }
        TWinInetWrapper wrapper;
        try {
            wrapper.Get(url);
            ADD_FAILURE() << "the whole answer was taken";
        } catch (const EWinInetError& e) {
            EXPECT_EQ(e.what(), tooLarge);
        }
    }
    kv::base::TMemoryStream whole;
    TInternetRequestClass request;
    ASSERT_TRUE(request.GetWebsiteContent(Url("/flood?bytes=" + std::to_string(WebFetchBodyLimit)), FDirect,
                                          whole, true));
    EXPECT_EQ(whole.Bytes().size(), WebFetchBodyLimit);
}

// Transfers that end without an answer the program could use: each says in German what happened
// and names the server, also where the client library would blame this machine's memory.
TEST_F(WebFetching, TransfersWithoutAUsableAnswerSayWhyAndNameTheServer) {
    struct TCase {
        const char* name;
        std::string url;
        long transferTimeoutMs;
        std::string text;
    } cases[] = {
        {"one header line of 2 MB", Url("/longheader?bytes=2000000"), 60000,
         "Der Server 127.0.0.1 hat eine Kopfzeile gesendet, die länger ist, als ein Client annimmt; die "
         "Übertragung wurde abgebrochen."},
        {"400 KB of header lines", Url("/manyheaders?bytes=400000"), 60000,
         "Die Kopfzeilen der Antwort des Servers 127.0.0.1 sind größer als 256 KB; die Übertragung wurde "
         "abgebrochen."},
        {"an answer without a status line (HTTP/0.9)", Url("/http09"), 60000,
         "Der Server 127.0.0.1 hat keine gültige HTTP-Antwort gesendet."},
        {"no answer within the time", Url("/silent"), 1000,
         "Die Übertragung vom Server 127.0.0.1 dauerte länger als 1 Sekunde und wurde abgebrochen."},
        {"nobody listening", "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/", 60000,
         "Verbindung zum Server 127.0.0.1 fehlgeschlagen: Verbindung abgelehnt (an diesem Port nimmt kein "
         "Server Verbindungen an)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        THttpRequest request;
        request.URL = c.url;
        request.TransferTimeoutMs = c.transferTimeoutMs;
        try {
            PerformHttpTransfer(request);
            ADD_FAILURE() << "the transfer succeeded";
        } catch (const EHttpTransferError& failure) {
            EXPECT_EQ(std::string(failure.what()), c.text);
        }
    }
    // The way a fetched page reports it.
    TRecordedBoxes boxes;
    TInternetRequestClass request;
    kv::base::TMemoryStream stream;
    EXPECT_FALSE(request.GetWebsiteContent(cases[0].url, FDirect, stream, false));
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_EQ(boxes.Texts[0],
              "Beim Aufruf der Seite " + cases[0].url + " ist ein Fehler aufgetreten.\r\n\r\nFehler: " + cases[0].text);
}

TEST_F(WinInetWrapper, SecureOnlyByScheme) {
    // "https://" inside the query of a plain address changes nothing: the request goes out as HTTP
    TWinInetWrapper wrapper;
    const auto echo = nlohmann::json::parse(wrapper.Post(Url("/echo?next=https://example.test/"), nullptr));
    EXPECT_EQ(echo["method"], "POST");
}

// A TLS server with a certificate made for the test: refused as untrusted, accepted once trusted,
// refused again for a name it was not made for.
TEST(HttpsFetching, VerifiesChainAndHostName) {
    kv::test::TTempDir dir;
    const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                                "-addext subjectAltName=IP:127.0.0.1 -keyout " +
                                key + " -out " + cert + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    TPeerProcess peer({"/usr/bin/python3", PeerScript(), "--tls", cert, key}, true);
    const std::string url = "https://127.0.0.1:" + std::to_string(peer.Port) + "/utf8";
    TProxySettings direct;

    TRecordedBoxes boxes;
    TInternetRequestClass request;
    kv::base::TMemoryStream stream;
    EXPECT_FALSE(request.GetWebsiteContent(url, direct, stream, false));
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_EQ(boxes.Texts[0], "Beim Aufruf der Seite " + url +
                                  " ist ein Fehler aufgetreten.\r\n\r\nFehler: Das Zertifikat des Servers 127.0.0.1 "
                                  "stammt nicht von einer vertrauenswürdigen Zertifizierungsstelle; die Verbindung "
                                  "wurde abgebrochen.");

    SetHttpTrustedCertificatesFile(cert);
    EXPECT_TRUE(request.GetWebsiteContent(url, direct, stream, true));
    EXPECT_EQ(stream.Bytes(), "Grüße\r\nzweite Zeile");
    // the same server under a name its certificate does not carry
    kv::base::TMemoryStream wrongName;
    const std::string otherName = "https://localhost:" + std::to_string(peer.Port) + "/utf8";
    EXPECT_FALSE(request.GetWebsiteContent(otherName, direct, wrongName, false));
    ASSERT_EQ(boxes.Texts.size(), 2u);
    EXPECT_EQ(boxes.Texts[1], "Beim Aufruf der Seite " + otherName +
                                  " ist ein Fehler aufgetreten.\r\n\r\nFehler: Das Zertifikat des Servers localhost "
                                  "ist nicht für diesen Namen ausgestellt; die Verbindung wurde abgebrochen.");
    SetHttpTrustedCertificatesFile("");
}

TEST(OpenURLInBrowser, EmptyAddressDoesNothing) {
    TRecordedBoxes boxes;
    OpenURLInBrowser("");
    EXPECT_TRUE(boxes.Texts.empty());
}

}  // namespace
}  // namespace kv::net
