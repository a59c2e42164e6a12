#pragma once

#include "webview/webview_types.h"

#include <string>
#include <vector>

namespace kv::platform {

// The features of a page's window.open as the browser reports them ("left=100", "width=400",
// "menubar", ...): position and size where both of their values are whole numbers. Names are
// compared without regard to case; other features are left out.
TWindowFeatures WindowFeaturesOf(const std::vector<std::string>& features);

// The features text a page hands to window.open ("left=30,top=40,width=520"), read as the browser
// reads it: names and values split at blanks, "=" and ",", the names of either spelling
// ("screenX" for "left", "innerWidth" for "width"), a name without a value counted as 1, a value
// read as far as it is a whole number and 0 when it is none.
TWindowFeatures WindowFeaturesOfText(const std::string& features);

}  // namespace kv::platform
