#pragma once

#include "webview/webview_types.h"

#include <map>
#include <set>
#include <string>

namespace kv::platform {

// One request as the interception sees it, before any answer.
struct TPausedRequest {
    std::string Id;
    // The id of the request this one was redirected from; empty for a first request.
    std::string RedirectedFromId;
    std::string FrameId;
    std::string Uri;
    bool Document = false;
    bool MainFrame = false;
    THttpHeaders Headers;
};

// Decides whether a request for the program's own origin comes from the program's own pages, so
// that outside HTML shown in a window (a report, a preview, a received invoice) can never drive the
// request handler. The rule is the browser's fetch metadata: a request is served when it is
// same-origin or a navigation the host itself started; cross-site, same-site and opaque ("Origin:
// null") requests are refused.
//
// The interception sees requests before the browser adds its Sec-Fetch-Site header, so the guard
// works the answer out from what it can trust: an Origin or Referer header (a page can suppress
// them but never forge another origin's), the navigations the host started, and the origin of the
// document in the requesting frame. Frames are tracked from the page's events; a document request
// that is let through marks its frame with the origin it is about to show, so the new document's
// first requests are judged by it even when its commit is reported late.
class TAppRequestGuard {
public:
    explicit TAppRequestGuard(std::string appOrigin) : FAppOrigin(std::move(appOrigin)) {}

    // The host is about to navigate the main frame to uri (navigate, reload, history step).
    void HostNavigationStarting(const std::string& mainFrameId, const std::string& uri);
    // The host's navigation to uri failed before its request; a later one of the host stays pending.
    void HostNavigationEnded(const std::string& uri);

    void FrameDetached(const std::string& frameId);
    // A document committed in the frame (Page.frameNavigated).
    void FrameCommitted(const std::string& frameId, const std::string& parentId, const std::string& uri,
                        const std::string& origin);
    // A document request of the frame is let through: until its commit the frame counts with both origins.
    void DocumentAllowed(const std::string& frameId, const std::string& uri);
    // A document request of the frame was refused or cancelled: it will show nothing new.
    void DocumentDropped(const std::string& frameId);

    // True when request (for the app origin) may reach the program's request handler.
    bool Allows(const TPausedRequest& request);

private:
    struct TFrame {
        std::string Committed;  // origin of the current document; empty before the first commit
        std::string Pending;    // origin of a document on its way; empty when none
    };

    bool IsApp(const std::string& origin) const;
    bool FrameIsApp(const std::string& frameId) const;
    bool Decide(const TPausedRequest& request);

    std::string FAppOrigin;
    std::string FHostNavigation;  // "origin + path" the host navigates the main frame to; empty when none
    std::map<std::string, TFrame> FFrames;
    std::set<std::string> FAllowedIds;  // requests let through, so their same-origin redirects follow
};

}  // namespace kv::platform
