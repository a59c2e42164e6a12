#pragma once

#include "webview/webview_types.h"

#include <string>
#include <vector>

namespace kv::platform {

// The features of a page's window.open as the browser reports them ("left=100", "width=400",
// "menubar", ...): position and size where both of their values are whole numbers. Names are
// compared without regard to case; other features are left out.
TWindowFeatures WindowFeaturesOf(const std::vector<std::string>& features);

}  // namespace kv::platform
