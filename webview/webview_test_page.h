#pragma once

// The fixture of the browser layer's tests: a real off-screen browser whose page is served from a
// map of paths to HTML under a made-up app origin.
#include "webview/user_data_folder.h"
#include "webview/webview.h"
#include "webview/webview_controller.h"
#include "webview/webview_runtime.h"

#include "base/manual_event_loop.h"
#include "tests/support/wait_limit.h"

#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

namespace kv::platform::test {

using namespace std::chrono_literals;

constexpr const char* kOrigin = "https://app.kvtest.invalid";


class WebViewPage : public ::testing::Test {
protected:
    void SetUp() override {
        kv::base::SetEventLoop(&FLoop);
        FLoop.SetMainThread(std::this_thread::get_id());
        // Short: a visible browser's socket path inside the profile must stay below 108 bytes.
        static int count = 0;
        FFolder = UserDataFolders::Create("p" + std::to_string(++count));
        ASSERT_FALSE(FFolder.empty());
    }
    void TearDown() override {
        FController.reset();
        if (FEnvironment) FEnvironment->CloseBrowser(2000);
        FEnvironment.reset();
        UserDataFolders::Remove(FFolder);
        kv::base::SetEventLoop(nullptr);
    }

    // A cap for a stuck test, not a speed check: a loaded machine may take long to start a browser.
    bool Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = kv::test::WaitLimit) {
        return FLoop.ProcessUntil(done, timeout);
    }

    void Start() {
        TEnvironmentOptions options = FOptions;
        options.OffScreen = true;
        options.AppOrigin = kOrigin;
        HRESULT created = E_UNEXPECTED;
        ASSERT_EQ(WebViewRuntime::CreateEnvironmentWithOptions(
                      "", FFolder, options,
                      [&](HRESULT hr, std::shared_ptr<TWebViewEnvironment> environment) {
                          created = hr;
                          FEnvironment = environment;
                      }),
                  S_OK);
        ASSERT_TRUE(Pump([&] { return created != E_UNEXPECTED; }));
        ASSERT_EQ(created, S_OK);
        HRESULT controlled = E_UNEXPECTED;
        ASSERT_EQ(FEnvironment->CreateController([&](HRESULT hr, std::shared_ptr<TWebViewController> controller) {
            controlled = hr;
            FController = controller;
        }),
                  S_OK);
        ASSERT_TRUE(Pump([&] { return controlled != E_UNEXPECTED; }));
        ASSERT_EQ(controlled, S_OK);
        ServeFixturePages();
    }

    void ServeFixturePages() {
        View().AddWebResourceRequestedFilter(std::string(kOrigin) + "/*", TWebResourceContext::All);
        View().WebResourceRequested.Add([this](TWebResourceRequestedArgs& args) {
            FRequests.push_back(args.Request);
            auto page = FPages.find(args.Request.Uri.substr(std::string(kOrigin).size()));
            if (page == FPages.end()) {
                args.Response = TWebResourceResponse{404, "Not Found", "", std::nullopt};
                return;
            }
            args.Response = TWebResourceResponse{200, "OK", "Content-Type: text/html; charset=utf-8", page->second};
        });
        View().NavigationCompleted.Add([this](const TNavigationCompletedArgs& args) { FCompleted.push_back(args); });
    }

    // Navigates and waits for that navigation's completion (an earlier one may still end first).
    void Load(const std::string& path) {
        const std::string uri = kOrigin + path;
        std::uint64_t id = 0;
        TEventToken token = View().NavigationStarting.Add([&](TNavigationStartingArgs& args) {
            if (args.Uri == uri) id = args.NavigationId;
        });
        ASSERT_EQ(View().Navigate(uri), S_OK);
        EXPECT_TRUE(Pump([&] { return id != 0 && !FCompleted.empty() && FCompleted.back().NavigationId == id; }));
        View().NavigationStarting.Remove(token);
    }

    std::string Evaluate(const std::string& script) {
        std::string result;
        bool done = false;
        EXPECT_EQ(View().ExecuteScript(script, [&](HRESULT, const std::string& json) {
            result = json;
            done = true;
        }),
                  S_OK);
        EXPECT_TRUE(Pump([&] { return done; }));
        return result;
    }

    // A click of the mouse on the middle of the element that selector names, and text typed where
    // the focus is: the browser's own input events, as a person gives them.
    void MouseClick(const std::string& selector) {
        const std::string box = Evaluate("(function(){ var r = document.querySelector('" + selector +
                                         "').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2].join(','); })()");
        const std::string point = box.substr(1, box.size() - 2);  // the script's string, without its quotes
        const std::string x = point.substr(0, point.find(',')), y = point.substr(point.find(',') + 1);
        for (const char* type : {"mouseMoved", "mousePressed", "mouseReleased"})
            DevTools("Input.dispatchMouseEvent", std::string("{\"type\":\"") + type + "\",\"x\":" + x + ",\"y\":" + y +
                                                     ",\"button\":\"left\",\"clickCount\":1}");
    }
    void TypeInto(const std::string& selector, const std::string& text) {
        MouseClick(selector);
        DevTools("Input.insertText", "{\"text\":\"" + text + "\"}");
    }
    void DevTools(const std::string& method, const std::string& parameters) {
        bool done = false;
        EXPECT_EQ(View().CallDevToolsProtocolMethod(method, parameters, [&](HRESULT, const std::string&) { done = true; }),
                  S_OK);
        EXPECT_TRUE(Pump([&] { return done; })) << method;
    }

    void LoadString(const std::string& html) {
        std::uint64_t id = 0;
        TEventToken token = View().NavigationStarting.Add([&](TNavigationStartingArgs& args) {
            if (View().IsStringContentUri(args.Uri)) id = args.NavigationId;
        });
        ASSERT_EQ(View().NavigateToString(html), S_OK);
        EXPECT_TRUE(Pump([&] { return id != 0 && !FCompleted.empty() && FCompleted.back().NavigationId == id; }));
        View().NavigationStarting.Remove(token);
    }

    // Gives the page's requests every chance to arrive (a round trip through the page and a pause).
    void Settle() {
        Evaluate("1");
        FLoop.ProcessUntil([] { return false; }, 500ms);
    }

    // True when any request the program saw has path in its address.
    bool Reached(const std::string& path) const {
        for (const auto& request : FRequests)
            if (request.Uri.find(path) != std::string::npos) return true;
        return false;
    }

    TWebView& View() { return *FController->CoreWebView2(); }

    TEnvironmentOptions FOptions;
    kv::base::TManualEventLoop FLoop;
    std::filesystem::path FFolder;
    std::shared_ptr<TWebViewEnvironment> FEnvironment;
    std::shared_ptr<TWebViewController> FController;
    std::map<std::string, std::string> FPages;
    std::vector<TWebResourceRequest> FRequests;
    std::vector<TNavigationCompletedArgs> FCompleted;
};

}  // namespace kv::platform::test
