#pragma once

#include <string>

#include "base/stream.h"
#include "base/string_list.h"

namespace kv::appdata {

// The single entry of the pages' ".php" requests. url is the whole request URL (origin, path, query).
// body receives the reply; an empty body means the handler does not answer (the host then serves the
// file of that path). In parse-only mode the parsed parameters are appended to responseHeaders and
// nothing is dispatched. A URL or form body that cannot be decoded is answered with a failure text.
void ProcessRequest(std::string& body, const std::string& url, const std::string& method,
                    const base::TStringList* requestHeaders, base::TStream* bodyStream,
                    base::TStringList& responseHeaders, bool parseOnly = false);

// Marker entry that every POST carries, so routes tell a submitted form from a page request.
inline constexpr const char* kPostMarkerName = "Kalvora";
inline constexpr const char* kPostMarkerValue = "Kalvora 1.21";

}  // namespace kv::appdata
