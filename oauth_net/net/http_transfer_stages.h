#pragma once

#include <curl/curl.h>

#include <functional>

#include "oauth_net/net/http_transfer.h"

namespace kv::net {

// Passes the stages libcurl makes known for one handle to a request's OnStage. It must live until
// the handle is cleaned up: the last sockets are closed then.
class THttpStageReporter {
public:
    explicit THttpStageReporter(std::function<void(THttpTransferStage)> onStage)
        : FOnStage(std::move(onStage)) {}
    THttpStageReporter(const THttpStageReporter&) = delete;
    THttpStageReporter& operator=(const THttpStageReporter&) = delete;

    // Installs the callbacks on the handle; nothing without an OnStage.
    void Attach(CURL* curl);

private:
    static int OnResolverStart(void* resolverState, void* reserved, void* self);
    static int OnSocketOpened(void* self, curl_socket_t socket, curlsocktype purpose);
    static int OnConnected(void* self, char* primaryIP, char* localIP, int primaryPort, int localPort);
    static int OnDebug(CURL* curl, curl_infotype type, char* data, std::size_t size, void* self);
    static int OnSocketClosing(void* self, curl_socket_t socket);
    void Report(THttpTransferStage stage) noexcept;

    std::function<void(THttpTransferStage)> FOnStage;
    THttpTransferStage FLast = THttpTransferStage::Closing;
};

}  // namespace kv::net
