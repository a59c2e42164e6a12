#pragma once

#include <stdexcept>
#include <string>

namespace kv::pdfsign {

struct ETimeStampError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Asks the time-stamp server at url (http or https, RFC 3161 over HTTP POST) for a token over the
// SHA-256 of data, with a nonce and the server's certificate requested. Returns the token (DER);
// raises ETimeStampError when the server cannot be reached, refuses, or answers for other data.
std::string RequestTimeStampToken(const std::string& url, const std::string& data);

}  // namespace kv::pdfsign
