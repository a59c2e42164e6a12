// The action areas of other parts of the program, and what the program says where one is missing.
#include "host/commands/action_areas.h"

#include "host/commands/command_host.h"
#include "host/commands/reply_scripts.h"

#include "base/message_box.h"

namespace kv::host {

void TNotAvailableActions::Tell(TWebMessageContext& context) {
    if (context.Main) context.Main->ReplyScript(context, ErrorPopupScript(SFunctionNotAvailable));
}

void TNotAvailableActions::RunOnlineUpdate() {
    kv::base::ShowMsgBox(SNoUpdaterInstalled, "Kalvora", kv::base::mtInformation, kv::base::mbOK);
}

}  // namespace kv::host
