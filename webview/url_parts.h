#pragma once

#include "webview/webview_types.h"

#include <string>
#include <string_view>

namespace kv::platform {

// The pieces of an absolute URL the browser layer routes by.
struct TUrlParts {
    std::string Scheme;  // lower case
    std::string Host;    // lower case, with ":port" when one is given
    std::string Path;    // from the first "/" after the host, without query and fragment
};

TUrlParts SplitUrl(std::string_view url);
// "scheme://host[:port]" in lower case; empty for URLs without a host (data:, about:).
std::string OriginOf(std::string_view url);
// Compares two origins without regard to case or a trailing slash; empty origins never match.
bool SameOrigin(std::string_view a, std::string_view b);
std::string LowerAscii(std::string_view text);
// Replaces every "%XX" by the byte it stands for; other text stays as it is.
std::string PercentDecode(std::string_view text);
// Header lines "Name: value" separated by CR LF, as the runtime takes them; lines without a name
// are skipped.
THttpHeaders ParseHeaderLines(std::string_view text);
// The value of the first header of that name (any case); empty when there is none.
std::string HeaderValue(const THttpHeaders& headers, std::string_view name);

}  // namespace kv::platform
