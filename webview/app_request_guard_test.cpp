// The guard's verdict on requests for the program's origin whose page sends neither Origin nor
// Referer, judged by what the frame is known to show. The page's events reach the guard by another
// road than its requests, so a frame's commit may be reported after its first requests.
#include "webview/app_request_guard.h"

#include <gtest/gtest.h>

#include <functional>

namespace kv::platform {
namespace {

constexpr const char* kApp = "https://app.kvtest.invalid";

TPausedRequest ImageOf(const std::string& frameId) {
    TPausedRequest request;
    request.Id = "r-" + frameId;
    request.FrameId = frameId;
    request.Uri = std::string(kApp) + "/ajaxremovedata.php";
    return request;
}

TEST(AppRequestGuard, AFrameIsJudgedOnlyByWhatItIsKnownToShow) {
    struct TCase {
        const char* Name;
        std::function<void(TAppRequestGuard&)> Events;
        bool Allowed;
    };
    const std::vector<TCase> cases = {
        // A sandboxed srcdoc or a data: frame of an app page, its commit not reported yet: it may
        // be opaque, so it does not borrow the app page's standing.
        {"commit not reported", [](TAppRequestGuard&) {}, false},
        {"committed with an opaque origin",
         [](TAppRequestGuard& guard) { guard.FrameCommitted("child", "main", "about:srcdoc", "://"); }, false},
        {"committed with the app origin",
         [](TAppRequestGuard& guard) { guard.FrameCommitted("child", "main", "about:blank", kApp); }, true},
        // Its document request went through the interception: its origin is known before the commit.
        {"app document on its way",
         [](TAppRequestGuard& guard) { guard.DocumentAllowed("child", std::string(kApp) + "/own.php"); }, true},
        {"outside document on its way after an app one",
         [](TAppRequestGuard& guard) {
             guard.FrameCommitted("child", "main", std::string(kApp) + "/own.php", kApp);
             guard.DocumentAllowed("child", "https://files.kvtest.invalid/invoice.html");
         },
         false},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TAppRequestGuard guard(kApp);
        guard.HostNavigationStarting("main", std::string(kApp) + "/index.html");
        guard.FrameCommitted("main", "", std::string(kApp) + "/index.html", kApp);
        test.Events(guard);
        EXPECT_EQ(guard.Allows(ImageOf("child")), test.Allowed);
    }
}

}  // namespace
}  // namespace kv::platform
