#pragma once

// The window of oauth_net/net/: the dialog that asks for the user name and password a web server
// demands (internet_authorization_dlg.h), installed as the credential prompt of web fetches.
//
// It assumes oauth_net/net/ (credential_prompt.h) and base/ui below it, on Qt 6 Widgets; the
// prompt runs on the main thread only.

#include "oauth_net/net/ui/internet_authorization_dlg.h"
