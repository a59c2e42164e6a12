// The one https origin the program's pages come from.
#include "host/browser/ui_origin.h"

#include "webview/url_parts.h"

namespace kv::host {

bool IsStringContentURL(const std::string& url) {
    return kv::platform::SameOrigin(kv::platform::OriginOf(url), UIStringContentOrigin);
}

}  // namespace kv::host
