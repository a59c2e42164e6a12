#pragma once

#include "base/message_box.h"

namespace kv::base {

// Shows one message box with Qt and returns ShowMsgBox's result code; main thread only.
int ShowQtMessageBox(const TMsgBoxRequest& request);

}  // namespace kv::base
