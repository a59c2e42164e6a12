#pragma once

// The instance layer of the host: one running program per user (the lock, single_instance.h), the
// hand-over server that a second start reaches (kalvora_dde_server.h), and the start and install
// switches. It needs no other layer of the host; what it may assume below: the platform's DDE
// stand-in (platform/dde) and base/.
//
// This header gathers the headers the layers above use.

#include "host/instance/install_switches.h"
#include "host/instance/kalvora_dde_server.h"
#include "host/instance/single_instance.h"
#include "host/instance/startup_switches.h"
