#pragma once

// The program's layer for everything that reaches past this machine: web pages over HTTP(S)
// (internet.h, http_transfer.h, uri_support.h), the online update's launcher and channel to the
// updater (online_update_helper.h, ipc_class.h), and for mail, TCP connections that speak TLS at
// once or after a STARTTLS command (tls_io_handler.h), the DNS servers of the machine and the MX
// records of a mail domain (dns_servers.h, dns_query.h). The OAuth2 apps, tokens and sign-in of the
// mail accounts belong to it too (oauth2_manager.h); the sign-in runs in the default browser with a
// loopback listener, or in a browser window of the program that the host installs
// (oauth2_signin_window.h), since browser windows are the host's.
//
// It assumes base (text, settings records, streams) and platform/ipc below it, libcurl for HTTP, OpenSSL 3
// for the mail connections' TLS and glibc's resolver library for DNS. Every call blocks the calling thread
// until it is done or its time-out passes. Server certificates are always verified. Mail connection failures
// are raised as ENetError with a German text that names the peer.

#include "oauth_net/net/dns_query.h"
#include "oauth_net/net/dns_servers.h"
#include "oauth_net/net/internet.h"
#include "oauth_net/net/net_errors.h"
#include "oauth_net/net/tls_io_handler.h"
