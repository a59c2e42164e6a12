#pragma once

#include <curl/curl.h>

#include <string>

namespace kv::net {

// What a transfer's request waited for: the two time limits, for the texts of a time-out.
struct THttpWaits {
    long ConnectTimeoutMs = 0;
    long TransferTimeoutMs = 0;
};

// The German text of a transfer that libcurl ended with code, naming the server; what the handle
// knows (the system's error number, the certificate check, whether the connection stood) makes it
// precise. A code without a text of its own keeps the library's words after a German lead.
std::string HttpFailureText(CURL* curl, CURLcode code, const std::string& server, const THttpWaits& waits,
                            const char* libraryText);

}  // namespace kv::net
