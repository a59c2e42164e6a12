#pragma once

#include <functional>
#include <string>

namespace kv::base {

// The class library's plain message box: the text with an OK button at the default position, for
// the few places that use it instead of ShowMsgBox. It is shown through the program's message box
// unless a handler is installed (tests record with one).
void ShowMessage(const std::string& text);

using TShowMessageHandler = std::function<void(const std::string& text)>;
// Installs how ShowMessage shows its text; an empty handler goes back to the message box.
void SetShowMessageHandler(TShowMessageHandler handler);

}  // namespace kv::base
