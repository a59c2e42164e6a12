#pragma once

#include <chrono>
#include <string>

namespace kv::host {

// An HTTP date in the form of RFC 1123: "Sun, 06 Nov 1994 08:49:37 GMT".
std::string HttpDate(std::chrono::system_clock::time_point time);

}  // namespace kv::host
