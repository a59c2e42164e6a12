#include "base/show_message.h"

#include <iostream>
#include <mutex>

namespace kv::base {

namespace {

std::mutex handlerLock;
TShowMessageHandler installedHandler;

}  // namespace

void ShowMessage(const std::string& text) {
    TShowMessageHandler handler;
    {
        std::lock_guard guard(handlerLock);
        handler = installedHandler;
    }
    if (handler) {
        handler(text);
    } else {
        std::cerr << text << '\n';
    }
}

void SetShowMessageHandler(TShowMessageHandler handler) {
    std::lock_guard guard(handlerLock);
    installedHandler = std::move(handler);
}

}  // namespace kv::base
