#pragma once

// The program's layer for everything that reaches past this machine, one folder (and library) per
// concern, each pointing only down:
// - oauth_net/net/ (net.h): HTTP(S) transfers and web page fetching, URI support, and for mail the
//   TLS connections, the machine's DNS servers and MX look-ups; its login dialog in net/ui/.
// - oauth_net/update/ (update.h): the online update's launcher and its channel to the updater.
// - oauth_net/oauth2/ (oauth2.h): OAuth2 for mail accounts: apps, store, sign-in and tokens, on
//   net/ for the token requests; its dialogs in oauth2/ui/.
// net/ and update/ know nothing of each other or of oauth2/. The library kv_oauth_net links the
// three, kv_oauth_net_ui adds the dialogs.
//
// It assumes base and platform/ipc below it, libcurl, OpenSSL 3, glibc's resolver library and
// libsecret. Every call blocks the calling thread until it is done or its time-out passes; server
// certificates are always verified.

#include "oauth_net/net/net.h"
#include "oauth_net/oauth2/oauth2.h"
#include "oauth_net/update/update.h"
