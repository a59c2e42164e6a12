#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/exceptions.h"
#include "base/shared_records.h"

namespace kv::net {

// A transfer that got no answer at all (no connection, TLS or certificate failure, time-out, a
// header too large); its German message names the server. EHttpBodyTooLarge: the answer grew past
// the request's MaxBodyBytes and was broken off; its German message names the server.
using kv::base::Exception;
KV_DECLARE_EXCEPTION(EHttpTransferError, Exception);
KV_DECLARE_EXCEPTION(EHttpBodyTooLarge, EHttpTransferError);

// How large the body of an answer may grow, by use: an answer is held in memory whole, and a
// server that keeps sending would otherwise take all of it.
inline constexpr std::size_t OneMiB = 1024 * 1024;
// A page or file fetched by address (TInternetRequestClass, TWinInetWrapper).
inline constexpr std::size_t WebFetchBodyLimit = 32 * OneMiB;
// The OAuth2 token, refresh, logout, revoke and user-mail calls: a JSON object of a few KB.
inline constexpr std::size_t OAuth2ReplyBodyLimit = 1 * OneMiB;
// A time-stamp reply: the token with the authority's certificates, a few KB.
inline constexpr std::size_t TimeStampReplyBodyLimit = 1 * OneMiB;
// An OCSP answer: one signed status with the responder's certificate, a few KB.
inline constexpr std::size_t OCSPReplyBodyLimit = 1 * OneMiB;
// Any other transfer.
inline constexpr std::size_t DefaultHttpBodyLimit = 16 * OneMiB;

// Which proxy a transfer uses: none (a direct connection, whatever the environment says), the one
// the desktop session names in its proxy variables (http_proxy, https_proxy, no_proxy), or the
// program's manual setting.
enum class THttpProxyRoad : std::uint8_t { Direct, Environment, Manual };

// The stages of a transfer that libcurl makes known: a name look-up starting, a connection attempt,
// a connection made (or an open one taken up again), a request going out, an answer coming in,
// and a socket being closed.
enum class THttpTransferStage : std::uint8_t {
    Resolving,
    Connecting,
    Connected,
    Sending,
    Receiving,
    Closing
};

struct THttpRequest {
    std::string Method = "GET";  // GET, HEAD or POST
    std::string URL;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::vector<std::string> SuppressedHeaders;  // headers the client would add on its own
    bool HasBody = false;
    std::string Body;
    std::string UserAgent;
    bool FollowRedirects = false;
    // Basic authentication sent with the first request when both are non-empty.
    std::string UserName, Password;
    THttpProxyRoad ProxyRoad = THttpProxyRoad::Direct;
    kv::base::TProxySettings Proxy;  // for THttpProxyRoad::Manual
    long ConnectTimeoutMs = 60000;
    long TransferTimeoutMs = 240000;
    std::size_t MaxBodyBytes = DefaultHttpBodyLimit;  // a larger answer raises EHttpBodyTooLarge
    // Told each stage as it happens, on the transfer's thread and inside libcurl: whatever it
    // raises is dropped. Sending and Receiving come once per request and answer (a redirect or a
    // repeated request brings them again); Closing may also come after the answer.
    std::function<void(THttpTransferStage stage)> OnStage;
};

struct THttpReply {
    long StatusCode = 0;
    std::string StatusLine;  // the first line of the last answer's header, without CR LF
    std::string Body;
};

// One HTTP(S) transfer over libcurl, on the calling thread. The server's certificate is verified
// (chain against the system's trust store, and host name), TLS 1.2 at least; the scheme of the
// address alone decides whether TLS is used. An answer of any status is returned; a transfer
// without answer raises EHttpTransferError, one whose body passes MaxBodyBytes EHttpBodyTooLarge.
THttpReply PerformHttpTransfer(const THttpRequest& request);

// For tests: a PEM file of certificates trusted instead of the system's store ("" restores it).
void SetHttpTrustedCertificatesFile(std::string pemFile);

}  // namespace kv::net
