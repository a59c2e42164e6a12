// The stages of an HTTP transfer, from libcurl's callbacks.
#include "oauth_net/net/http_transfer_stages.h"

#include <unistd.h>

namespace kv::net {

void THttpStageReporter::Attach(CURL* curl) {
    if (!FOnStage) return;
    curl_easy_setopt(curl, CURLOPT_RESOLVER_START_FUNCTION, &THttpStageReporter::OnResolverStart);
    curl_easy_setopt(curl, CURLOPT_RESOLVER_START_DATA, this);
    // Called after a socket is made and before it connects.
    curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, &THttpStageReporter::OnSocketOpened);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, this);
    // Called once a connection stands (new or reused), before the request goes out.
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &THttpStageReporter::OnConnected);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &THttpStageReporter::OnSocketClosing);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, this);
    // The header going out and coming in is seen only through the debug callback, which libcurl
    // calls in verbose mode; nothing is printed then.
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &THttpStageReporter::OnDebug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
}

void THttpStageReporter::Report(THttpTransferStage stage) noexcept {
    FLast = stage;
    try {
        FOnStage(stage);
    } catch (...) {
        // Nothing may be thrown through libcurl; the transfer goes on.
    }
}

int THttpStageReporter::OnResolverStart(void*, void*, void* self) {
    static_cast<THttpStageReporter*>(self)->Report(THttpTransferStage::Resolving);
    return 0;
}

int THttpStageReporter::OnSocketOpened(void* self, curl_socket_t, curlsocktype purpose) {
    if (purpose == CURLSOCKTYPE_IPCXN)
        static_cast<THttpStageReporter*>(self)->Report(THttpTransferStage::Connecting);
    return CURL_SOCKOPT_OK;
}

int THttpStageReporter::OnConnected(void* self, char*, char*, int, int) {
    static_cast<THttpStageReporter*>(self)->Report(THttpTransferStage::Connected);
    return CURL_PREREQFUNC_OK;
}

int THttpStageReporter::OnDebug(CURL*, curl_infotype type, char*, std::size_t, void* self) {
    auto* reporter = static_cast<THttpStageReporter*>(self);
    // A header comes in several pieces (every received line is one): only its first one counts.
    if (type == CURLINFO_HEADER_OUT && reporter->FLast != THttpTransferStage::Sending)
        reporter->Report(THttpTransferStage::Sending);
    if (type == CURLINFO_HEADER_IN && reporter->FLast != THttpTransferStage::Receiving)
        reporter->Report(THttpTransferStage::Receiving);
    return 0;
}

int THttpStageReporter::OnSocketClosing(void* self, curl_socket_t socket) {
    static_cast<THttpStageReporter*>(self)->Report(THttpTransferStage::Closing);
    return ::close(socket);
}

}  // namespace kv::net
