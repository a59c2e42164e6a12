// HTTP and HTTPS transfers with libcurl, their limits and their failures.
#include "oauth_net/net/http_transfer.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "oauth_net/net/http_failure_text.h"
#include "oauth_net/net/http_transfer_stages.h"

namespace kv::net {

namespace {

// Runs one HTTP or HTTPS request on a fresh libcurl handle and returns the last answer, or raises
// an exception with a German text. The request is turned into handle options first; during the
// transfer two callbacks fill the reply and stop it when the body or the header grows too large.
// Afterwards the callbacks' own flags are looked at before libcurl's result code, since a stop
// they caused appears there only as a general write error. The path of the trusted certificates is
// the one setting shared between transfers, and this mutex guards it.
std::mutex trustMutex;
std::string trustedCertificatesFile;

// TLS 1.2 and below: every cipher but the weak and unauthenticated ones; TLS 1.3: the three
// standard suites in the client's order.
constexpr const char* CipherList = "ALL:!COMPLEMENTOFDEFAULT:!eNULL:!aNULL";
constexpr const char* Tls13CipherSuites = "TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256:TLS_AES_128_GCM_SHA256";

// Lets a unique_ptr own the handle, so it is cleaned up on every exit, including the exceptions
// thrown halfway through the setup.
struct TCurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
// Frees the whole chain from its first node, so the owner must hold the head of the list.
struct TSlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The state of the body callback. Body refers to the reply's string, so data lands there directly;
// its size never passes Limit.
struct TBodyCollector {
    std::string& Body;
    std::size_t Limit;
    bool Exceeded = false;
};

std::size_t CollectBody(char* data, std::size_t size, std::size_t count, void* target) {
    auto& collector = *static_cast<TBodyCollector*>(target);
    const std::size_t bytes = size * count;
    // Comparing with the remaining room avoids a sum that could overflow. With a limit of 10 and 8
    // bytes held, 2 more are accepted and 3 are refused, so a body of exactly the limit passes.
    if (bytes > collector.Limit - collector.Body.size()) {
        collector.Exceeded = true;
        return 0;  // ends the transfer
    }
    collector.Body.append(data, bytes);
    return bytes;
}

// The host of the address the transfer ended at (after redirects).
std::string ServerOf(CURL* curl, const std::string& requestURL) {
    const char* effective = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
    std::string host = effective ? effective : requestURL;
    // Only the host goes into the messages; if the address cannot be parsed, the whole of it is
    // used instead.
    if (CURLU* url = curl_url()) {
        char* part = nullptr;
        if (curl_url_set(url, CURLUPART_URL, host.c_str(), 0) == CURLUE_OK &&
            curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK && part != nullptr)
            host = part;
        // The host was copied into the string above, so the part can be freed; curl_free accepts
        // null when no part was returned.
        curl_free(part);
        curl_url_cleanup(url);
    }
    return host;
}

// Only whole multiples are shown as MB: 33554432 gives "32 MB", while 1500 gives "1500 Bytes", so
// the limit is never rounded.
std::string MegabytesText(std::size_t bytes) {
    return bytes % OneMiB == 0 ? std::to_string(bytes / OneMiB) + " MB" : std::to_string(bytes) + " Bytes";
}

// The header of one answer may hold this much; a server that sends more is cut off with a text of
// its own (the client library's limit lies a little higher and would say it in English).
constexpr std::size_t HeaderLimit = 256 * 1024;

// The state of the header callback; StatusLine refers to the reply's field. Bytes starts again
// with each answer, while Exceeded stays set.
struct THeaderCollector {
    std::string& StatusLine;
    std::size_t Bytes = 0;  // of the current answer's header
    bool Exceeded = false;
};

// Keeps the status line of the last answer: with redirects followed, every answer's header passes.
std::size_t CollectStatusLine(char* data, std::size_t size, std::size_t count, void* target) {
    auto& collector = *static_cast<THeaderCollector*>(target);
    // libcurl hands over one header line per call and does not end it with a zero byte, so the
    // length must come from the arguments.
    const std::string_view line(data, size * count);
    // A status line marks the start of a new answer. For a redirect, "HTTP/1.1 302 Found" is
    // stored first and replaced by the final answer's line, and the count restarts so that the
    // headers of several answers do not add up.
    if (line.starts_with("HTTP/")) {
        collector.StatusLine = line.substr(0, line.find_first_of("\r\n"));
        collector.Bytes = 0;
    }
    collector.Bytes += line.size();
    if (collector.Bytes > HeaderLimit) {
        collector.Exceeded = true;
        return 0;  // ends the transfer
    }
    return size * count;
}

// The global setup must be finished before a handle is made; call_once makes other threads wait
// until the first one is through.
void InitialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void ApplyProxy(CURL* curl, const THttpRequest& request) {
    switch (request.ProxyRoad) {
    case THttpProxyRoad::Environment:
        break;  // libcurl reads the proxy variables when no proxy is set
    case THttpProxyRoad::Direct:
        // An empty string switches proxies off explicitly; leaving the option unset would let
        // libcurl read the environment.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        break;
    case THttpProxyRoad::Manual: {
        const kv::base::TProxySettings& proxy = request.Proxy;
        // An empty server name has the same effect as Direct, and port and credentials are then
        // left out.
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.ProxyServer.c_str());
        if (!proxy.ProxyServer.empty()) curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(proxy.ProxyPort));
        if (!proxy.ProxyServer.empty() && !proxy.ProxyUserName.empty() && !proxy.ProxyPassword.empty()) {
            curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.ProxyUserName.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.ProxyPassword.c_str());
        }
        break;
    }
    }
}

}  // namespace

// Takes effect for transfers that start later; one already set up works with its own copy of the
// path.
void SetHttpTrustedCertificatesFile(std::string pemFile) {
    std::lock_guard lock(trustMutex);
    trustedCertificatesFile = std::move(pemFile);
}

// Sets up the handle, runs the transfer and sorts its outcome. The collectors, the header list and
// the request's body are used by pointer, so they must stay in place until curl_easy_perform
// returns.
THttpReply PerformHttpTransfer(const THttpRequest& request) {
    InitialiseCurlOnce();
    // Made before the handle, so it still reports the sockets closed when the handle goes.
    THttpStageReporter stages(request.OnStage);
    std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
    if (!curl) throw EHttpTransferError("Die HTTP-Verbindung konnte nicht angelegt werden.");
    CURL* c = curl.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    THttpReply reply;

    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_URL, request.URL.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // The same restriction for redirects, so a server cannot lead the transfer to another scheme
    // such as file.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for time-outs, which would disturb a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, request.UserAgent.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, request.ConnectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request.TransferTimeoutMs);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.FollowRedirects ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 20L);

    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate matches the host name.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_CIPHER_LIST, CipherList);
    curl_easy_setopt(c, CURLOPT_TLS13_CIPHERS, Tls13CipherSuites);
    std::string trustFile;
    {
        // Copies the path under the lock and releases it at once, so a long transfer does not
        // block other threads.
        std::lock_guard lock(trustMutex);
        trustFile = trustedCertificatesFile;
    }
    if (!trustFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, trustFile.c_str());

    ApplyProxy(c, request);
    stages.Attach(c);

    if (!request.UserName.empty() && !request.Password.empty()) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(c, CURLOPT_USERNAME, request.UserName.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, request.Password.c_str());
    }

    std::unique_ptr<curl_slist, TSlistDeleter> headers;
    // Appends one line to the list. A line break inside it is refused, because it would end the
    // header and start another one in the request.
    auto addHeaderLine = [&headers](const std::string& line) {
        if (line.find_first_of("\r\n") != std::string::npos)
            throw EHttpTransferError("Eine Kopfzeile der Anfrage enthält einen Zeilenumbruch.");
        curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
        // On failure the old list is unchanged and still owned by headers, so the exception frees
        // it.
        if (extended == nullptr) throw EHttpTransferError("Kein Speicher für die Kopfzeilen der Anfrage.");
        (void)headers.release();
        // Appending to a non-empty list returns the same head. Without the release before it, this
        // reset would free the very list it has just taken over.
        headers.reset(extended);
    };
    // This is libcurl's notation: "Name;" sends a header with an empty value, while "Name:"
    // without a value, as in the next loop, removes one the library would add itself.
    for (const auto& [name, value] : request.Headers) addHeaderLine(value.empty() ? name + ";" : name + ": " + value);
    for (const std::string& name : request.SuppressedHeaders) addHeaderLine(name + ":");
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    if (request.Method == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (request.Method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // The data is not copied. An empty string stands for a missing body, because a null
        // pointer would make libcurl read the body from its read callback. The explicit size below
        // allows zero bytes in the data.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.HasBody ? request.Body.data() : "");
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.HasBody ? request.Body.size() : 0));
    } else {
        // Any method other than HEAD and POST is sent as GET.
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }

    TBodyCollector body{reply.Body, request.MaxBodyBytes};
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    // An answer that announces more is refused before its body comes.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.MaxBodyBytes));
    THeaderCollector header{reply.StatusLine};
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, CollectStatusLine);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &header);

    const CURLcode result = curl_easy_perform(c);
    // Covers both ways past the limit: an answer that grew too large in the callback, and one
    // whose announced length was refused at the start.
    if (body.Exceeded || result == CURLE_FILESIZE_EXCEEDED)
        throw EHttpBodyTooLarge("Die Antwort des Servers " + ServerOf(c, request.URL) + " ist größer als " +
                                MegabytesText(request.MaxBodyBytes) +
                                "; die Übertragung wurde abgebrochen.");
    if (header.Exceeded)
        throw EHttpTransferError("Die Kopfzeilen der Antwort des Servers " + ServerOf(c, request.URL) +
                                 " sind größer als " + std::to_string(HeaderLimit / 1024) +
                                 " KB; die Übertragung wurde abgebrochen.");
    // The texts are built while the handle still exists, since the host and the failure details
    // are read from it.
    if (result != CURLE_OK)
        throw EHttpTransferError(HttpFailureText(c, result, ServerOf(c, request.URL),
                                                 {request.ConnectTimeoutMs, request.TransferTimeoutMs},
                                                 errorBuffer));
    // Reached for every status, so a 404 or 401 is a normal reply here and the caller must judge
    // it.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.StatusCode);
    return reply;
}

}  // namespace kv::net
