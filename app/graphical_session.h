#pragma once

#include <string>

namespace kv::app {

// Empty when the program can show windows here (an X display it can connect to, or a Wayland
// session); otherwise the German message that tells the user why it cannot start and how to try it
// without a screen.
std::string MissingGraphicalSessionMessage();

}  // namespace kv::app
