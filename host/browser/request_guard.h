#pragma once

#include "host/browser/edge_browser_wrapper.h"

namespace kv::host {

// The request handler of a browser wrapped so that a failing request cannot leave its page stuck:
// the request is answered 500, the page's block overlay is removed and the error shown in it.
TEdgeWrapperWebRequest GuardedRequestHandler(TEdgeWrapperWebRequest serve);

}  // namespace kv::host
