// The class library's plain message box, through the program's message box.
#include "base/show_message.h"

#include <mutex>

#include "base/message_box.h"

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
        ShowMsgBox(text, "Kalvora", mtInformation, mbOK);
    }
}

void SetShowMessageHandler(TShowMessageHandler handler) {
    std::lock_guard guard(handlerLock);
    installedHandler = std::move(handler);
}

}  // namespace kv::base
