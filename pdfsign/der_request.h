#pragma once

#include <string>

#include "oauth_net/net/http_transfer.h"

namespace kv::pdfsign {

// Posts a DER request to a time-stamp server or an OCSP responder and returns its reply, whatever
// its status; raises what the transfer raises when the server cannot be reached or its reply
// passes maxReplyBytes.
net::THttpReply PostDerRequest(const std::string& url, const std::string& contentType, const std::string& der,
                               int connectTimeoutMs, int transferTimeoutMs, std::size_t maxReplyBytes);

}  // namespace kv::pdfsign
