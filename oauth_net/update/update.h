#pragma once

// The online update: its launcher (online_update_helper.h: checks the updater beside the program,
// starts it and waits for its end) and the channel through which the updater asks for its
// configuration and reports the result (ipc_class.h: the program's end; pipe_server.h: one
// channel socket served by a thread; ipc_message.h: the frames on the wire).
//
// It assumes base below it (dates, folders, processes, the event loop and message box) and platform/ipc
// for the private local sockets that stand in for named pipes; nothing else of oauth_net. The
// channel's handlers run on its threads; the launcher runs on the main thread.

#include "oauth_net/update/ipc_class.h"
#include "oauth_net/update/ipc_message.h"
#include "oauth_net/update/online_update_helper.h"
#include "oauth_net/update/pipe_server.h"
