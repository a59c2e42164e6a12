// DER requests posted to time-stamp servers and OCSP responders.
#include "pdfsign/der_request.h"

namespace kv::pdfsign {

// Puts the DER bytes into one HTTP POST with the caller's content type, timeouts and reply limit,
// and returns the transfer's reply unexamined, so the caller has to check the status and parse the
// body itself.
net::THttpReply PostDerRequest(const std::string& url, const std::string& contentType, const std::string& der,
                               int connectTimeoutMs, int transferTimeoutMs, std::size_t maxReplyBytes) {
    net::THttpRequest http;
    http.Method = "POST";
    http.URL = url;
    http.HasBody = true;
    http.Body = der;
    http.Headers = {{"Content-Type", contentType}};
    http.UserAgent = "Kalvora";
    http.ConnectTimeoutMs = connectTimeoutMs;
    http.TransferTimeoutMs = transferTimeoutMs;
    http.MaxBodyBytes = maxReplyBytes;
    return net::PerformHttpTransfer(http);
}

}  // namespace kv::pdfsign
