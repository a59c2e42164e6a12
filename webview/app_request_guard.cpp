// Which documents and requests of a page the interception lets through.
#include "webview/app_request_guard.h"

#include "webview/url_parts.h"

namespace kv::platform {

namespace {

// Where a URL leads, as compared for the host's own navigations: the browser may spell the path
// with other escapes and drops the fragment, so both sides are decoded and the query is left out.
std::string PlaceOf(const std::string& uri) {
    TUrlParts parts = SplitUrl(uri);
    return parts.Scheme + "://" + parts.Host + PercentDecode(parts.Path);
}

}  // namespace

void TAppRequestGuard::HostNavigationStarting(const std::string& mainFrameId, const std::string& uri) {
    FHostNavigation = PlaceOf(uri);
    FFrames[mainFrameId];  // the main frame is known from the start
}

void TAppRequestGuard::HostNavigationEnded(const std::string& uri) {
    if (PlaceOf(uri) == FHostNavigation) FHostNavigation.clear();
}

void TAppRequestGuard::FrameDetached(const std::string& frameId) { FFrames.erase(frameId); }

void TAppRequestGuard::FrameCommitted(const std::string& frameId, const std::string& parentId,
                                      const std::string& uri, const std::string& origin) {
    TFrame& frame = FFrames[frameId];
    frame.Committed = origin.empty() ? std::string("null") : origin;
    frame.Pending.clear();
    // The host's page came without a request (from the cache). Any other commit may be a late report
    // of an earlier document and leaves the host's navigation pending.
    if (parentId.empty() && PlaceOf(uri) == FHostNavigation) FHostNavigation.clear();
}

void TAppRequestGuard::DocumentAllowed(const std::string& frameId, const std::string& uri) {
    std::string origin = OriginOf(uri);
    FFrames[frameId].Pending = origin.empty() ? std::string("null") : origin;
}

void TAppRequestGuard::DocumentDropped(const std::string& frameId) {
    auto frame = FFrames.find(frameId);
    if (frame != FFrames.end()) frame->second.Pending.clear();
}

bool TAppRequestGuard::IsApp(const std::string& origin) const { return SameOrigin(origin, FAppOrigin); }

// A frame counts as the app's own when its document and the one on its way (if any) are of the app
// origin. A frame whose document came without a request (srcdoc, data:, about:blank) and whose
// commit is not reported yet shows something unknown: it may be sandboxed, so it does not borrow its
// parent's origin. The app's own such frames send a Referer and are judged by it.
bool TAppRequestGuard::FrameIsApp(const std::string& frameId) const {
    auto found = FFrames.find(frameId);
    if (found == FFrames.end()) return false;
    const TFrame& frame = found->second;
    if (!frame.Pending.empty() && !IsApp(frame.Pending)) return false;
    if (!frame.Committed.empty()) return IsApp(frame.Committed);
    return !frame.Pending.empty();
}

bool TAppRequestGuard::Decide(const TPausedRequest& request) {
    // A redirect of a request that was let through keeps its standing.
    if (!request.RedirectedFromId.empty()) return FAllowedIds.count(request.RedirectedFromId) > 0;

    // The browser's own verdict, where the interception gets to see it.
    const std::string fetchSite = LowerAscii(HeaderValue(request.Headers, "Sec-Fetch-Site"));
    const std::string origin = HeaderValue(request.Headers, "Origin");
    if (!origin.empty() && !IsApp(origin)) return false;  // another origin, or "null"
    if (!fetchSite.empty()) return fetchSite == "same-origin" || fetchSite == "none";

    // A Referer names the document that made the request; a page may leave it out but cannot forge it.
    const std::string referer = HeaderValue(request.Headers, "Referer");
    if (!referer.empty()) return IsApp(OriginOf(referer));

    if (request.Document && request.MainFrame && !FHostNavigation.empty() && PlaceOf(request.Uri) == FHostNavigation) {
        FHostNavigation.clear();
        return true;
    }
    return FrameIsApp(request.FrameId);
}

bool TAppRequestGuard::Allows(const TPausedRequest& request) {
    bool allowed = Decide(request);
    if (FAllowedIds.size() > 4096) FAllowedIds.clear();  // ids of long finished requests
    if (allowed) FAllowedIds.insert(request.Id);
    return allowed;
}

}  // namespace kv::platform
